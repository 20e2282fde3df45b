/*
 * Lays out the detail pages: a letterhead with column titles, one band per voucher line, and a
 * footer with the sum, the VAT and the total over a double rule. qlblSide starts at forsteSide on
 * each print run and counts up at each page end.
 */
#include "faktura/invoicing/Utskrift.h"

#include "platform/ui/handler_guard.h"

using report::mm;

TfrmGiroUtskrift::TfrmGiroUtskrift(const GiroKilde& kilde)
    : TGiroSkjema(kilde, Variant::Detalj, QStringLiteral("TfrmGiroUtskrift")) {
  // The column titles are placed on what lagSidehode returns.
  lagKolonnetitler(lagSidehode(77.52));
  report::Band& linjer = lagLinjer(4.23);
  // The print flag is left untouched, so every line is printed.
  linjer.beforePrint = [this](bool&) { QRSubDetail1BeforePrint(); };

  report::Band& sum = linjer.addGroupFooter(QStringLiteral("GroupFooterBand1"), mm(17.46));
  strek(sum, QStringLiteral("QRShape2"), 0, 0, 189.97);
  hoyreLabel(sum, QStringLiteral("qrlSum"), 151.34, 0.79, QStringLiteral("Sum"));
  sumBelop(sum, QStringLiteral("qrdbSumUMva"), 0.79, &sum_, QStringLiteral("SumUMva"));
  sum.addLabel(QStringLiteral("qrlMva"), report::mmRect(143.93, 5.56, 15, 4.50), QStringLiteral("+ Mva")).autoSize =
      true;
  // The VAT goes into mvaSum_, while both the sum and the total go into sum_.
  sumBelop(sum, QStringLiteral("qrdbSumMva"), 5.56, &mvaSum_, QStringLiteral("SumMva"));
  strek(sum, QStringLiteral("QRShape3"), 148.17, 10.05, 42.60);
  sum.addLabel(QStringLiteral("qrlTotalt"), report::mmRect(143.93, 10.58, 15, 4.50), QStringLiteral("Totalt"))
      .autoSize = true;
  sumBelop(sum, QStringLiteral("qrdbTotal"), 10.58, &sum_, QStringLiteral("Total"));
  // These two rules, 0.79 mm apart under Totalt, make a double underline.
  strek(sum, QStringLiteral("QRShape4"), 148.17, 14.82, 42.60);
  strek(sum, QStringLiteral("QRShape5"), 148.17, 15.61, 42.60);

  QuickRep1.beforePrint = [this] { QuickRep1BeforePrint(); };
  QuickRep1.endPage = [this](int) { QuickRep1EndPage(); };
}

void TfrmGiroUtskrift::QuickRep1BeforePrint() {
  ui::guardReport(prefiks(QStringLiteral("QuickRep1BeforePrint")), [this] {
    // The caption is reset at every print start, so a second run counts from forsteSide again.
    QuickRep1.find<report::Label>(QStringLiteral("qlblSide")).caption = QString::number(forsteSide);
    registerlinje();
    typeTekster();
  });
}

void TfrmGiroUtskrift::QuickRep1EndPage() {
  auto& side = QuickRep1.find<report::Label>(QStringLiteral("qlblSide"));
  // Each page end adds one to the caption: with forsteSide 3, the pages read 3, 4 and 5.
  side.caption = QString::number(side.caption.toInt() + 1);
}

// Text lines print across the row here too, without the "-1" and the zero amounts.
void TfrmGiroUtskrift::QRSubDetail1BeforePrint() { linjeregel(20.11, 65.88); }
