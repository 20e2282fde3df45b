/*
 * Lays out the feedback form's printout in millimetres on a portrait page: a header band with an
 * empty title label and a rule, a detail band of bold captions beside empty value labels, a framed
 * box label and a memo for the message, and a footer with two centred lines and the print date.
 * The constructor only builds the layout. The value labels and the memo are kept as member
 * pointers so that the owner can fill them before the report runs. Each element gets its own
 * object name.
 */
#include "faktura/links/reportTilbakemeling.h"

using report::Align;
using report::BandType;
using report::mmRect;

namespace {

// Every caption and heading uses this font: bold at the given size, 10 when no size is passed.
report::Font bold(double size = 10) {
  report::Font f;
  f.size = size;
  f.bold = true;
  return f;
}

}  // namespace

TrepTilbakemelding::TrepTilbakemelding() {
  QuickRep1.title = QStringLiteral("Tilbakemeldingsskjema");
  QuickRep1.orientation = report::Orientation::Portrait;
  QuickRep1.printIfEmpty = true;
  QuickRep1.firstPageHeader = true;
  QuickRep1.lastPageFooter = true;
  // With 15 mm margins on each side of A4's 210 mm, 210 − 30 = 180 mm is left, which is the width
  // used below.
  QuickRep1.setMargins(report::mm(15));
  constexpr double width = 180;  // A4 less the margins

  report::Band& header = QuickRep1.addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(14));
  QRLabel2 = &header.addLabel(QStringLiteral("QRLabel2"), mmRect(0, 2, width, 8), QString());
  QRLabel2->font = bold(14);
  header.addShape(QStringLiteral("QRShape1"), mmRect(0, 12, width, 0), report::Shape::Kind::HorizontalLine);

  report::Band& detail = QuickRep1.addBand(BandType::Detail, QStringLiteral("DetailBand1"), report::mm(110));
  // Captions are 30 mm wide and values start at 32 mm, which leaves a 2 mm gap. The second column
  // repeats the pattern, with captions at 80 mm and values at 112 mm.
  auto caption = [&](const char* name, double x, double y, const char* text) {
    detail.addLabel(QString::fromLatin1(name), mmRect(x, y, 30, 6), QString::fromUtf8(text)).font = bold();
  };
  // Returns the added label's address so that the caller can keep it in a member and set its text
  // later.
  auto value = [&](const char* name, double x, double y, double w) {
    return &detail.addLabel(QString::fromLatin1(name), mmRect(x, y, w, 6), QString());
  };
  caption("QRLabel3", 0, 4, "Navn / Firma:");
  lblNavn = value("lblNavn", 32, 4, 148);
  caption("QRLabel4", 0, 12, "Adresse:");
  lblAdresse = value("lblAdresse", 32, 12, 148);
  caption("QRLabel5", 0, 20, "Postnr:");
  lblPosnr = value("lblPosnr", 32, 20, 40);
  caption("QRLabel6", 80, 20, "Sted:");
  lblSted = value("lblSted", 112, 20, 68);
  caption("QRLabel7", 0, 28, "Telefon:");
  lblTelefon = value("lblTelefon", 32, 28, 40);
  caption("QRLabel8", 80, 28, "Telefaks:");
  lblTelefaks = value("lblTelefaks", 112, 28, 68);
  caption("QRLabel9", 0, 36, "E-post:");
  lblEpost = value("lblEpost", 32, 36, 148);
  detail.addLabel(QStringLiteral("QRLabel10"), mmRect(0, 46, 160, 6),
                  QStringLiteral("Ønsker informasjon om Grenvik Tavlund produkter og oppdateringer på epost."));
  // A 7 mm framed box with its text centred, placed half a millimetre above the 160 mm sentence
  // and just right of where it ends.
  lblChk = value("lblChk", 162, 45.5, 7);
  lblChk->frame = report::Frame::all();
  lblChk->align = Align::Center;
  detail
      .addLabel(QStringLiteral("QRLabel11"), mmRect(0, 58, width, 7),
                QStringLiteral("Tilbakemelding for Tavlund Devared v3.1"))
      .font = bold(12);
  // The message fills the rest of the band and grows downwards with a longer text.
  memMelding = &detail.addMemo(QStringLiteral("memMelding"), mmRect(0, 67, width, 43));

  // The footer's 18 mm hold a rule at 1 mm, two 5 mm lines at 3 and 8 mm, and the date at 13 mm,
  // which ends exactly at 13 + 5 = 18.
  report::Band& footer = QuickRep1.addBand(BandType::PageFooter, QStringLiteral("PageFooterBand1"), report::mm(18));
  footer.addShape(QStringLiteral("QRShape2"), mmRect(0, 1, width, 0), report::Shape::Kind::HorizontalLine);
  // A full-width footer line with its text centred.
  auto centred = [&](const char* name, double y, const char* text) {
    report::Label& l = footer.addLabel(QString::fromLatin1(name), mmRect(0, y, width, 5), QString::fromUtf8(text));
    l.align = Align::Center;
  };
  centred("QRLabel12", 3, kTilbakemeldingFaks);
  centred("QRLabel13", 8, kTilbakemeldingFirma);
  footer.addSysData(QStringLiteral("QRSysData1"), mmRect(0, 13, 40, 5), report::SysData::Kind::Date);
}
