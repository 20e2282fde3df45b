/*
 * Lays out the one-page giro form: a letterhead with column titles, one band per line, a thin
 * footer with the sum, the VAT, total and text bands from lagMvaTotaltTekst, and the giro.
 */
#include "faktura/invoicing/Utskrift1side.h"

#include "platform/ui/handler_guard.h"

using report::mm;

TfrmGiroUtskrift1side::TfrmGiroUtskrift1side(const GiroKilde& kilde)
    : TGiroSkjema(kilde, Variant::EnSide, QStringLiteral("TfrmGiroUtskrift1side")) {
  lagKolonnetitler(lagSidehode(77.79));
  report::Band& linjer = lagLinjer(4.23);
  linjer.beforePrint = [this](bool&) { QRSubDetail1BeforePrint(); };

  // The footer holds only the sum; the VAT, the total and the fixed text follow in the child bands
  // made below.
  report::Band& sum = linjer.addGroupFooter(QStringLiteral("GroupFooterBand1"), mm(5.56));
  strek(sum, QStringLiteral("QRShape2"), 0, 0, 189.97);
  hoyreLabel(sum, QStringLiteral("qrlSum"), 151.34, 0.79, QStringLiteral("Sum"));
  sumBelop(sum, QStringLiteral("qrdbSumUMva"), 0.79, &sum_, QStringLiteral("SumUMva"));

  lagMvaTotaltTekst(sum, QStringLiteral("ChildBand4"), 5.56, QStringLiteral("QRLabel10"), QStringLiteral("ChildBand5"),
                    7.41, QStringLiteral("ChildBand6"), 7.67);
  lagGiro();

  QuickRep1.beforePrint = [this] { QuickRep1BeforePrint(); };
}

void TfrmGiroUtskrift1side::QuickRep1BeforePrint() {
  ui::guardReport(prefiks(QStringLiteral("QuickRep1BeforePrint")), [this] {
    // This form fills in its own page count, which is always 1.
    QuickRep1.find<report::Label>(QStringLiteral("qelblSider")).caption = QStringLiteral("1");
    registerlinje();
    belopsregel();
    typeTekster();
    // QRLabel10 is the label created by the lagMvaTotaltTekst call in the constructor.
    mvaTekst(QStringLiteral("QRLabel10"));
    utskriftsjustering();
  });
}

// This uses the detail pages' line layout except for the second value, which is 60.59 instead of
// 65.88.
void TfrmGiroUtskrift1side::QRSubDetail1BeforePrint() { linjeregel(20.11, 60.59); }
