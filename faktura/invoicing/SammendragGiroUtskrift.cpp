/*
 * Lays out the summary form: a letterhead, one detail band with the "Sammendrag" heading and the
 * sum excluding VAT, the VAT, total and fixed-text bands, then the giro. It also tracks the page
 * being laid out so the page footer prints on the first page only.
 */
#include "faktura/invoicing/SammendragGiroUtskrift.h"

#include "platform/ui/handler_guard.h"

using report::mm;

TfrmSammendragGiroUtskrift::TfrmSammendragGiroUtskrift(const GiroKilde& kilde)
    : TGiroSkjema(kilde, Variant::Sammendrag, QStringLiteral("TfrmSammendragGiroUtskrift")) {
  lagSidehode(77.79);

  report::Band& detalj = QuickRep1.addBand(report::BandType::Detail, QStringLiteral("DetailBand1"), mm(19.05));
  report::Label& overskrift =
      detalj.addLabel(QStringLiteral("qrlSammendrag"), report::mmRect(0, 6.35, 40, 5.29), QStringLiteral("Sammendrag"));
  // Verdana has no metric twin on Linux; DejaVu Sans is its nearest relative.
  overskrift.font.family = QStringLiteral("DejaVu Sans");
  overskrift.font.size = 12;
  overskrift.font.bold = true;
  overskrift.autoSize = true;
  // Both the "Sum" label and its amount sit 13.49 mm down the 19.05 mm detail band.
  hoyreLabel(detalj, QStringLiteral("qrlSum"), 151.34, 13.49, QStringLiteral("Sum"));
  sumBelop(detalj, QStringLiteral("qrdbSumUMva"), 13.49, &sum_, QStringLiteral("SumUMva"));

  lagMvaTotaltTekst(detalj, QStringLiteral("ChildBand3"), 5.56, QStringLiteral("QRLabel4"),
                    QStringLiteral("ChildBand4"), 8.73, QStringLiteral("ChildBand5"), 8.73);
  lagGiro();
  // side_ is 1 only while the first page is laid out, so this footer appears there and on no other
  // page.
  QuickRep1.band(QStringLiteral("PageFooterBand1")).beforePrint = [this](bool& print) { print = side_ == 1; };
  // Without a fixed text its band would only push a long summary onto a page of its own.
  QuickRep1.band(QStringLiteral("ChildBand5")).beforePrint = [this](bool& print) {
    print = !hovedBedrift_->value(QStringLiteral("FakturaTekst")).toString().trimmed().isEmpty();
  };

  QuickRep1.beforePrint = [this] {
    // Each print run starts again from page 1 before the texts are filled.
    side_ = 1;
    QuickRep1BeforePrint();
  };
  // When page 1 ends, side_ becomes 2, which keeps the footer off every later page.
  QuickRep1.endPage = [this](int side) { side_ = side + 1; };
}

void TfrmSammendragGiroUtskrift::QuickRep1BeforePrint() {
  ui::guardReport(prefiks(QStringLiteral("QuickRep1BeforePrint")), [this] {
    registerlinje();
    belopsregel();
    typeTekster();
    // QRLabel4 is the label created by the lagMvaTotaltTekst call in the constructor.
    mvaTekst(QStringLiteral("QRLabel4"));
    utskriftsjustering();
  });
}
