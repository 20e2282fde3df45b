/*
 * Builds the giro invoice report forms from static layout tables: the letterhead with its company
 * and voucher fields, the framed column titles, one sub-detail row per posting, the VAT, total and
 * text bands under the sums, and the giro page footer. The constructor binds the invoice window's
 * datasets as row sources and sets the page options. The lag* builders then add the bands, and the
 * before-print steps look items up in QuickRep1 by name to change captions, fields and boxes. The
 * names in the tables must therefore match those lookups, and utskriftsjustering relies on lagGiro
 * having recorded the giro fields' design boxes.
 */
#include "faktura/invoicing/Giroskjema.h"

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Linjebelop.h"
#include "faktura/invoicing/Utskriftsjustering.h"
#include "faktura/invoicing/okFakturaData.h"
#include "faktura/invoicing/okFakturaRegler.h"
#include "platform/data/dataset.h"

using report::Align;
using report::BandType;
using report::mm;
using report::mmRect;

namespace {

using Variant = TGiroSkjema::Variant;

// A text's box height by its size: one line of Liberation Sans fits.
double hoydeFor(double punkt) {
  // The brackets are tested in ascending order, so a size takes the first one it does not exceed:
  // 7.5 pt gives 3.44 mm, and anything above 10 pt gives 5.03 mm.
  if (punkt <= 6) return 2.65;
  if (punkt <= 7) return 3.17;
  if (punkt <= 8) return 3.44;
  if (punkt <= 9) return 3.97;
  if (punkt <= 10) return 4.50;
  return 5.03;
}

// The giro footer's fields; the summary form's differ where given. The fields of the printed form
// that are not sized to their text (the amounts, the KID, the account) have a box of their own on
// the paper, and a text longer than its box shrinks to fit it: the receipt's amount keeps its
// centre, the KID and the kroner their right edge.
struct GiroFelt {
  const char* navn;
  // Ingen makes a label whose caption is `felt`; Bilag and Bedrift make data texts on the voucher
  // row or the company row.
  enum Kilde { Bilag, Bedrift, Ingen } kilde;
  const char* felt;  // data field; for a label its caption
  double x, y, bredde, hoyde, punkt;
  Align align;
  // True lets the box size itself to the text; false keeps the given box and sets shrinkToFit
  // instead (see lagGiro), so a field uses exactly one of the two.
  bool auto_;
  // A negative value means the summary form uses x or y unchanged; only the rows that give a value
  // move.
  double xSammendrag = -1, ySammendrag = -1;
};

// The order here fixes the order of giroFelter() and of giroDesign_. belopsregel finds lblBelop,
// lblKroner and lblOre by these names, so renaming one breaks that lookup. On the summary form,
// QRDBText51 keeps x 103.72 but drops to y 67.47.
const GiroFelt kGiro[] = {
    {"qrdbKontonr", GiroFelt::Bedrift, "Kontonummer", 6.35, 14.02, 21.70, 4.50, 10, Align::Left, true},
    {"lblBelop", GiroFelt::Ingen, "", 71.015, 13.49, 40.00, 5.03, 12, Align::Center, false},
    {"QRDBText41", GiroFelt::Bilag, "Forfall", 156.63, 24.61, 27.78, 4.50, 10, Align::Center, false},
    {"QRLabel18", GiroFelt::Ingen, "Fakturanummer:", 6.35, 28.84, 25.40, 4.50, 10, Align::Left, true},
    {"QRDBText28", GiroFelt::Bilag, "FakturaNr", 32.81, 28.84, 15.35, 4.50, 10, Align::Left, true},
    {"QRLabel19", GiroFelt::Ingen, "Kundenummer:", 6.35, 34.13, 23.55, 4.50, 10, Align::Left, true},
    {"QRDBText29", GiroFelt::Bilag, "KundeNr", 32.81, 34.13, 13.49, 4.50, 10, Align::Left, true},
    {"QRDBText44", GiroFelt::Bilag, "Kunde", 6.35, 59.53, 10.05, 4.50, 10, Align::Left, true},
    {"QRDBText45", GiroFelt::Bilag, "Adresse1", 6.35, 63.24, 14.82, 4.50, 10, Align::Left, true},
    {"QRDBText46", GiroFelt::Bilag, "Adresse2", 6.35, 66.94, 14.82, 4.50, 10, Align::Left, true},
    {"QRDBText47", GiroFelt::Bilag, "PostNr", 6.35, 70.64, 10.85, 4.50, 10, Align::Left, true},
    {"QRDBText48", GiroFelt::Bilag, "Sted", 16.93, 70.64, 7.41, 4.50, 10, Align::Left, true},
    {"QRDBText49", GiroFelt::Bedrift, "Navn", 103.72, 59.53, 7.67, 4.50, 10, Align::Left, true},
    {"QRDBText50", GiroFelt::Bedrift, "PostAdresse", 103.72, 63.76, 20.11, 4.50, 10, Align::Left, true},
    {"QRDBText51", GiroFelt::Bedrift, "PostNr", 103.72, 68.00, 10.85, 4.50, 10, Align::Left, true, -1, 67.47},
    {"QRDBText52", GiroFelt::Bedrift, "Sted", 114.30, 68.00, 7.41, 4.50, 10, Align::Left, true, -1, 67.47},
    {"QRDBText42", GiroFelt::Bilag, "KID", 0.00, 97.90, 61.64, 5.03, 12, Align::Right, false, 4.24},
    // From a millimetre right of where the summary form's KID ends.
    {"lblKroner", GiroFelt::Ingen, "", 66.88, 97.90, 26.52, 5.03, 12, Align::Right, false},
    {"lblOre", GiroFelt::Ingen, "", 97.37, 97.90, 8.73, 5.03, 12, Align::Left, false},
    {"QRDBText43", GiroFelt::Bedrift, "Kontonummer", 122.77, 97.90, 36.25, 5.03, 12, Align::Left, false},
};

// A caption of the letterhead's right block and its field.
struct Hoderad {
  // An empty name means the row has no caption: its field then moves to the caption column and
  // prints bold (see lagSidehode).
  const char* label;     // name of the caption label ("" none)
  const char* tekst;     // its caption
  const char* feltNavn;  // name of the field item
  bool bedrift;          // field of the company, else of the voucher
  const char* felt;
  // y is in mm from the band's top; punkt also picks the box height through hoydeFor.
  double y, punkt;
};

// Rows are added in this order. typeTekster later finds qrlblKreditnotaNr, qrdblblKreditnotaNr,
// qlblForfall and qrlblPurredato by name, and lagSidehode gives the KreditnotaNr and LevAdr fields
// fixed widths.
const Hoderad kHode[] = {
    {"", "", "qrdbNavn", true, "Navn", 0.00, 9},
    {"qrlblAdresse", "Adresse:", "qrdbPostAdresse", true, "PostAdresse", 3.44, 7},
    {"qrlblPostNrSted", "Postnr. / sted:", "qrdbPostNrSted", true, "PostNrSted", 6.61, 7},
    {"qrlblOrgNr", "Org. nr.:", "qrdbForetaksnummer", true, "Foretaksnummer", 13.76, 7},
    {"qrlblTelefon", "Telefon:", "qrdbTelefon", true, "Telefon", 16.93, 7},
    {"qrlblFaks", "Faks:", "qrdbFaks", true, "Faks", 20.11, 7},
    {"qrlblEpost", "E-post:", "qrdbEpost", true, "Epost", 23.28, 7},
    {"qrlblInternett", "Internett:", "qrdbInternett", true, "Internett", 26.46, 7},
    {"", "", "qrdbType", false, "Type", 30.69, 9},
    {"qrlblPurredato", "Purredato:", "qrdbPurredato", false, "Purredato", 34.66, 8},
    {"qrlblKreditnotaNr", "Kreditnotanummer:", "qrdblblKreditnotaNr", false, "KreditnotaNr", 38.10, 8},
    {"qrlblFakturaNr", "Fakturanummer:", "qrdbFakturaNr", false, "FakturaNr", 41.54, 8},
    {"qrlblDato", "Fakturadato:", "qrdbDato", false, "Dato", 44.98, 8},
    {"qrlblBetalingsBet", "Bet. betingelser:", "qrdbBetalingsBet", false, "BetalingsBet", 48.42, 8},
    {"qlblForfall", "Forfallsdato:", "qrdbForfall", false, "Forfall", 52.39, 8},
    {"qrlblDeresRef", "Deres referanse:", "qrdbDeresRef", false, "DeresRef", 55.83, 8},
    {"qrlblVorRef", "Vår referanse:", "qrdbVorRef", false, "VorRef", 59.27, 8},
    {"qrlblLevDato", "Leveringsdato:", "qrdbLevDato", false, "LevDato", 68.79, 8},
    {"qrlblLevAdr", "Leveringsadr.:", "qrdbLevAdr", false, "LevAdr", 73.03, 8},
};

// The caption column's x, and also the field x of rows that have no caption.
constexpr double kTittelX = 121.97;
constexpr double kFeltX = 150.28;
// The right edge of every sum amount; sumBelop's box runs from kBelopVenstre to here, 189.71 −
// 154.50 = 35.21 mm.
constexpr double kBelopHoyre = 189.71;
// The sum area's amounts stand right of its labels (the widest, "+ mva" at 143.93, ends at 153.66).
constexpr double kBelopVenstre = 154.50;

// Column titles and the line fields; the detail form's differ where given.
struct Kolonne {
  const char* tittel;
  double tittelX, tittelHoyre;  // right-aligned titles end at tittelHoyre; < 0: left-aligned at tittelX
  const char* felt;
  // lagLinjer uses x and bredde on the one-page and summary forms, and xDetalj and breddeDetalj on
  // the detail form.
  double x, bredde, xDetalj, breddeDetalj;
  Align align;  // of the field
};

// Titles are named qrlTittel plus felt and line fields qrdbPost plus felt. linjeregel finds
// Beskrivelse and every kIkkeITekstlinje field by that second name, so each of them must appear
// here as a felt. For Pris, the title runs from 93.13 to 106.89 (13.76 mm) while the field starts
// at 81.50.
const Kolonne kKolonner[] = {
    {"Vare nr", 0.00, -1, "VareNr", 0.00, 19.31, 0.00, 19.31, Align::Left},
    {"Beskrivelse", 20.11, -1, "Beskrivelse", 20.11, 60.59, 20.11, 65.88, Align::Left},
    // On the one-page form the price's box reaches left to near the description's end at 80.70.
    {"Pris", 93.13, 106.89, "Pris", 81.50, 25.92, 86.78, 20.11, Align::Right},
    {"Antall", 108.21, 120.65, "Antall", 108.21, 12.44, 108.21, 12.44, Align::Right},
    {"Enhet", 121.97, -1, "Enhet", 121.97, 12.44, 121.97, 12.44, Align::Left},
    {"Rabatt", 136.26, 149.22, "VisRabatt", 136.00, 16.67, 136.00, 16.67, Align::Right},
    // Starts where the discount's box ends, so that the two never share paper.
    {"Mva%", 151.87, 164.83, "MvaProsent", 152.67, 11.64, 153.99, 9.79, Align::Right},
    {"Sum", 182.03, -1, "SumUMva", 165.10, 24.34, 165.10, 24.34, Align::Right},
};

// The line fields a text line does not print.
const char* const kIkkeITekstlinje[] = {"VareNr", "Pris", "Antall", "SumUMva", "Enhet", "MvaProsent"};

// The single naming rule for line items, shared by lagLinjer when it creates them and by
// linjeregel when it finds them: "Pris" gives "qrdbPostPris".
QString linjeFelt(const char* felt) { return QStringLiteral("qrdbPost") + QString::fromLatin1(felt); }

}  // namespace

// Only the exact lowercase text shows the line; "True", "1" or an empty value all hide it.
bool VisForetaksregisteret(const QString& verdi) { return verdi == QStringLiteral("true"); }

// The default report font with only bold set, so each form that prints the remark gets the same
// font.
report::Font MerknadFont() {
  report::Font font;
  font.bold = true;
  return font;
}

// Built once, on the first call, from kGiro in table order; later calls return that same list.
const QStringList& TGiroSkjema::giroFelter() {
  static const QStringList navn = [] {
    QStringList out;
    for (const GiroFelt& f : kGiro) out << QString::fromLatin1(f.navn);
    return out;
  }();
  return navn;
}

// kilde.faktura and its datasets adotFaktura, adotBedrift, adoqPoster, adoqSum and qryMvaSum are
// dereferenced here, so none may be null. faktura_ is a reference, so the window has to outlive
// the form.
TGiroSkjema::TGiroSkjema(const GiroKilde& kilde, Variant variant, const QString& klasse)
    : faktura_(*kilde.faktura),
      kilde_(kilde),
      variant_(variant),
      klasse_(klasse),
      bilag_(*faktura_.adotFaktura),
      bedrift_(*faktura_.adotBedrift),
      poster_(*faktura_.adoqPoster),
      sum_(*faktura_.adoqSum),
      mvaSum_(*faktura_.qryMvaSum) {
  // The fixed invoice text is the main window's company row; the invoice window's own follows it.
  hovedBedrift_ = std::make_unique<report::DatasetRowSource>(faktura_.hovedBedrift ? *faktura_.hovedBedrift
                                                                                   : *faktura_.adotBedrift);
  QuickRep1.title = QStringLiteral("Tavlund Devared");
  QuickRep1.setMargins(mm(10));
  QuickRep1.orientation = report::Orientation::Portrait;
  QuickRep1.firstPageHeader = true;
  QuickRep1.lastPageFooter = true;
  QuickRep1.printIfEmpty = true;
}

TGiroSkjema::~TGiroSkjema() = default;

QString TGiroSkjema::prefiks(const QString& handler) const { return klasse_ + QStringLiteral("::") + handler + ": "; }

// Adds the page header of the given height: the logo, the kHode block on the right, the register
// label, the page counter, the customer's address and, except on the detail form, the remark. The
// coordinates that differ by variant are picked inline from variant_.
report::Band& TGiroSkjema::lagSidehode(double hoyde) {
  const bool enSide = variant_ == Variant::EnSide;
  const bool detalj = variant_ == Variant::Detalj;
  report::Band& hode = QuickRep1.addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), mm(hoyde));

  // The detail form's logo is 120.39 × 32.28 mm, the one-page form's 118.27 × 27.78 and the
  // summary form's 118.80 × 27.78.
  const double logoBredde = enSide ? 118.27 : detalj ? 120.39 : 118.80;
  const double logoHoyde = detalj ? 32.28 : 27.78;
  report::Image& logo = hode.addImage(QStringLiteral("qrdbLogo"), mmRect(0, 0, logoBredde, logoHoyde));
  logo.source = &bedrift_;
  logo.field = QStringLiteral("Logo");

  for (const Hoderad& r : kHode) {
    const double h = hoydeFor(r.punkt);
    // Tests for an empty name. A row with a caption gets its label at kTittelX and its field at
    // kFeltX; a row without one puts its field at kTittelX in bold.
    if (*r.label) {
      report::Label& l =
          hode.addLabel(QString::fromLatin1(r.label), mmRect(kTittelX, r.y, 28.31, h), QString::fromUtf8(r.tekst));
      l.font.size = r.punkt;
      l.autoSize = true;
    }
    const double x = *r.label ? kFeltX : kTittelX;
    report::DataText& d = hode.addDataText(QString::fromLatin1(r.feltNavn), mmRect(x, r.y, 30, h),
                                           r.bedrift ? &bedrift_ : &bilag_, QString::fromLatin1(r.felt));
    d.font.size = r.punkt;
    d.font.bold = !*r.label;
    d.autoSize = true;
    // These two fields keep a fixed width instead of sizing to their text. typeTekster later sets
    // the credit-note field's width to 0 for type Devared; the delivery address wraps within 39.16
    // mm and grows downward.
    if (qstrcmp(r.felt, "KreditnotaNr") == 0) {
      d.autoSize = false;
      d.rect.w = mm(19.31);
    } else if (qstrcmp(r.felt, "LevAdr") == 0) {
      d.autoSize = false;
      d.rect.w = mm(39.16);
      d.wordWrap = d.stretch = true;
    }
  }
  // Always added with its caption; registerlinje empties the caption when the setting is not
  // "true". It sits at y 11.11 on the one-page form and 10.85 on the others.
  report::Label& register_ =
      hode.addLabel(QStringLiteral("lblForetaksregisteret"), mmRect(kFeltX, enSide ? 11.11 : 10.85, 20, hoydeFor(6)),
                    QStringLiteral("Foretaksregisteret"));
  register_.font.size = 6;
  register_.autoSize = true;

  // Page x "av" N.
  const double sideY = 62.71, sideH = hoydeFor(8);
  report::Label& side = hode.addLabel(QStringLiteral("qrlblSide"), mmRect(kTittelX, sideY, 10, sideH), "Side:");
  side.font.size = 8;
  side.autoSize = true;
  // On the detail form the page number is a fixed label "2"; the other forms use a page-number
  // system field right-aligned to 156.89. On every form the count after "av" is the label
  // qelblSider added below.
  if (detalj) {
    report::Label& nr = hode.addLabel(QStringLiteral("qlblSide"), mmRect(kFeltX, sideY, 156.89 - kFeltX, sideH), "2");
    nr.align = Align::Right;
    nr.autoSize = true;
    nr.font.size = 8;
    report::Label& av = hode.addLabel(QStringLiteral("qrlblAv"), mmRect(157.22, sideY, 6.61, sideH), "av");
    av.align = Align::Center;
    av.autoSize = true;
    av.font.size = 8;
  } else {
    report::SysData& nr = hode.addSysData(QStringLiteral("qrsysSide"), mmRect(kFeltX, sideY, 156.89 - kFeltX, sideH),
                                          report::SysData::Kind::PageNumber);
    nr.align = Align::Right;
    nr.font.size = 8;
    report::Label& av = hode.addLabel(QStringLiteral("qrlblAv"), mmRect(158.49, sideY, 4, sideH), "av");
    av.autoSize = true;
    av.font.size = 8;
  }
  report::Label& sider = hode.addLabel(QStringLiteral("qelblSider"), mmRect(164.57, sideY, 2, sideH), "1");
  sider.autoSize = true;
  sider.font.size = 8;

  // The customer.
  const double kundeNrX = enSide ? 33.87 : 31.75;
  const double adresse2Y = enSide ? 47.89 : detalj ? 48.42 : 48.15;
  const double postNrY = enSide ? 52.92 : detalj ? 53.71 : 53.45;
  const double stedX = enSide ? 19.84 : 19.05;
  report::Label& kundeNr =
      hode.addLabel(QStringLiteral("qrlblKundeNr"), mmRect(6.35, 33.87, 25, 4.50), QStringLiteral("Kundenummer:"));
  kundeNr.autoSize = true;
  const struct {
    const char* navn;
    const char* felt;
    double x, y;
  } kunde[] = {{"qrdbKundeNr", "KundeNr", kundeNrX, 33.87}, {"qrdbKunde", "Kunde", 6.35, 38.10},
               {"qrdbAdresse1", "Adresse1", 6.35, 43.13},   {"qrdbAdresse2", "Adresse2", 6.35, adresse2Y},
               {"qrdbPostNr", "PostNr", 6.35, postNrY},     {"qrdbSted", "Sted", stedX, postNrY}};
  for (const auto& k : kunde) {
    report::DataText& d =
        hode.addDataText(QString::fromLatin1(k.navn), mmRect(k.x, k.y, 30, 4.50), &bilag_, QString::fromLatin1(k.felt));
    d.autoSize = true;
  }

  // The detail form prints no remark. The others print it kMerknadBredde mm wide, wrapping and
  // stretching with its text, 7.41 mm tall at first on the one-page form and 11.11 mm on the
  // summary form.
  if (!detalj) {
    report::DataText& merknad =
        hode.addDataText(QStringLiteral("qrdbMerknad"), mmRect(0, 65.62, kMerknadBredde, enSide ? 7.41 : 11.11),
                         &bilag_, QStringLiteral("Merknad"));
    merknad.font = MerknadFont();
    merknad.wordWrap = merknad.stretch = true;
    // A remark stored longer (by an older build or another program) prints as the window shows it.
    merknad.maxLines = faktura::kMerknadLinjer;
  }
  return hode;
}

// A child of the page header, so the titles stay attached to the letterhead; the 190.76 mm frame
// encloses every title.
report::Band& TGiroSkjema::lagKolonnetitler(report::Band& sidehode) {
  report::Band& titler = sidehode.addChild(QStringLiteral("ChildBand1"), mm(5.03));
  titler.addShape(QStringLiteral("QRShape1"), mmRect(0, 0.26, 190.76, 4.50), report::Shape::Kind::Rectangle);
  for (const Kolonne& k : kKolonner) {
    const bool hoyre = k.tittelHoyre >= 0;
    // A right-aligned title gets the width tittelHoyre − tittelX (Antall: 120.65 − 108.21 = 12.44
    // mm); a left-aligned one starts in a 15 mm box that autoSize fits to its text.
    const double x = k.tittelX, w = hoyre ? k.tittelHoyre - k.tittelX : 15;
    report::Label& t = titler.addLabel(QStringLiteral("qrlTittel") + QString::fromLatin1(k.felt),
                                       mmRect(x, 0.26, w, 4.50), QString::fromUtf8(k.tittel));
    t.font.bold = true;
    t.align = hoyre ? Align::Right : Align::Left;
    t.autoSize = true;
  }
  return titler;
}

// A sub-detail over poster_, so one row prints per posting; each column's box comes from kKolonner
// according to the variant.
report::Band& TGiroSkjema::lagLinjer(double hoyde) {
  report::Band& linjer = QuickRep1.addSubDetail(QStringLiteral("QRSubDetail1"), mm(hoyde), &poster_);
  const bool detalj = variant_ == Variant::Detalj;
  for (const Kolonne& k : kKolonner) {
    report::DataText& d = linjer.addDataText(
        linjeFelt(k.felt), mmRect(detalj ? k.xDetalj : k.x, 0, detalj ? k.breddeDetalj : k.bredde, 4.50), &poster_,
        QString::fromLatin1(k.felt));
    d.align = k.align;
    // The right-aligned columns are numbers: cut at the box's left edge, one would print as another.
    d.shrinkToFit = k.align == Align::Right;
    // Only the description wraps and stretches the row; linjeregel widens it for text lines.
    if (qstrcmp(k.felt, "Beskrivelse") == 0) d.wordWrap = d.stretch = true;
  }
  return linjer;
}

// Adds the 112.98 mm giro footer and records each field's rectangle, before any offset, in
// giroDesign_; utskriftsjustering resets the fields to those rectangles.
void TGiroSkjema::lagGiro() {
  const bool sammendrag = variant_ == Variant::Sammendrag;
  report::Band& giro = QuickRep1.addBand(BandType::PageFooter, QStringLiteral("PageFooterBand1"), mm(112.98));
  for (const GiroFelt& f : kGiro) {
    // The summary form takes xSammendrag and ySammendrag wherever they are not negative; for
    // example, QRDBText42 moves from x 0 to 4.24.
    const double x = sammendrag && f.xSammendrag >= 0 ? f.xSammendrag : f.x;
    const double y = sammendrag && f.ySammendrag >= 0 ? f.ySammendrag : f.y;
    const QString navn = QString::fromLatin1(f.navn);
    const report::Rect r = mmRect(x, y, f.bredde, f.hoyde);
    report::TextItem* t = nullptr;
    if (f.kilde == GiroFelt::Ingen)
      t = &giro.addLabel(navn, r, QString::fromUtf8(f.felt));
    else
      t = &giro.addDataText(navn, r, f.kilde == GiroFelt::Bilag ? &bilag_ : &bedrift_, QString::fromLatin1(f.felt));
    t->font.size = f.punkt;
    t->align = f.align;
    t->autoSize = f.auto_;
    // The two settings are always opposite: a fixed box shrinks its text, and a sized box grows to
    // fit it.
    t->shrinkToFit = !f.auto_;
    giroDesign_.append({navn, r});
  }
}

report::Label& TGiroSkjema::hoyreLabel(report::Band& band, const QString& navn, double hoyre, double y,
                                       const QString& tekst) {
  // The 15 mm box ends at `hoyre`: hoyre 150 gives a box from 135 to 150.
  report::Label& l = band.addLabel(navn, mmRect(hoyre - 15, y, 15, 4.50), tekst);
  l.align = Align::Right;
  l.autoSize = true;
  return l;
}

report::DataText& TGiroSkjema::sumBelop(report::Band& band, const QString& navn, double y, report::RowSource* kilde,
                                        const QString& felt) {
  // Every sum amount shares this one box and shrinks its text rather than running left into the
  // labels.
  report::DataText& d =
      band.addDataText(navn, mmRect(kBelopVenstre, y, kBelopHoyre - kBelopVenstre, 4.50), kilde, felt);
  d.align = Align::Right;
  d.shrinkToFit = true;
  return d;
}

// The box is centred on y: y 5.29 gives a box from 5.28 to 5.30.
report::Shape& TGiroSkjema::strek(report::Band& band, const QString& navn, double x, double y, double bredde) {
  // A line shape draws through the middle of its box; a box without height draws nothing.
  return band.addShape(navn, mmRect(x, y - 0.01, bredde, 0.02), report::Shape::Kind::HorizontalLine);
}

// Chains three bands: the VAT band under `sum`, the total under the VAT band and the text under
// the total, so they print in that order after the sums.
void TGiroSkjema::lagMvaTotaltTekst(report::Band& sum, const QString& mvaBand, double mvaHoyde, const QString& mvaLabel,
                                    const QString& totaltBand, double totaltHoyde, const QString& tekstBand,
                                    double tekstHoyde) {
  // The rules span from the labels' left edge to 189.70, which is 45.77 mm.
  constexpr double venstre = 143.93, bredde = 189.70 - 143.93;
  report::Band& mva = sum.addChild(mvaBand, mm(mvaHoyde));
  mva.addLabel(mvaLabel, mmRect(venstre, 0.53, 15, 4.50), QStringLiteral("+ mva")).autoSize = true;
  sumBelop(mva, QStringLiteral("qrdbSumMva"), 0.53, &mvaSum_, QStringLiteral("SumMva"));

  report::Band& totalt = mva.addChild(totaltBand, mm(totaltHoyde));
  // One rule above the total and a double rule below it, 0.8 mm apart (5.29 and 6.09).
  strek(totalt, QStringLiteral("QRShape3"), venstre, 0, bredde);
  totalt.addLabel(QStringLiteral("qrlTotalt"), mmRect(venstre, 0.53, 15, 4.50), QStringLiteral("Totalt")).autoSize =
      true;
  sumBelop(totalt, QStringLiteral("qrdbTotal"), 0.53, &sum_, QStringLiteral("Total"));
  strek(totalt, QStringLiteral("QRShape4"), venstre, 5.29, bredde);
  strek(totalt, QStringLiteral("QRShape5"), venstre, 6.09, bredde);

  report::Band& tekst = totalt.addChild(tekstBand, mm(tekstHoyde));
  // Reads hovedBedrift_, so the text comes from the main window's company row when there is one.
  report::DataText& d = tekst.addDataText(QStringLiteral("qrdbFakturaTekst"), mmRect(0, 0.53, 188.65, 4.50),
                                          hovedBedrift_.get(), QStringLiteral("FakturaTekst"));
  d.wordWrap = d.stretch = true;
}

void TGiroSkjema::registerlinje() {
  data::Connection* db = faktura_.adotFaktura->connection();
  // When there is no connection, or the setting is not exactly "true", the caption is emptied; the
  // label itself stays in the band.
  if (!db || !VisForetaksregisteret(GetSystemValue(*db, QStringLiteral("chkForetaksregisteret"))))
    QuickRep1.find<report::Label>(QStringLiteral("lblForetaksregisteret")).caption.clear();
}

void TGiroSkjema::belopsregel() {
  const data::Field* total = faktura_.adoqSum->findField(QStringLiteral("Total"));
  // A missing Total field is passed on as a null QVariant, and giroBelop decides what the three
  // captions then read.
  const faktura::GiroBelop g = faktura::giroBelop(total ? total->value() : QVariant());
  QuickRep1.find<report::Label>(QStringLiteral("lblBelop")).caption = g.belop;
  QuickRep1.find<report::Label>(QStringLiteral("lblOre")).caption = g.ore;
  QuickRep1.find<report::Label>(QStringLiteral("lblKroner")).caption = g.kroner;
}

void TGiroSkjema::typeTekster() {
  const QString type = faktura_.adotFaktura->fieldByName(QStringLiteral("Type")).asString();
  auto& nrTekst = QuickRep1.find<report::Label>(QStringLiteral("qrlblKreditnotaNr"));
  auto& nr = QuickRep1.find<report::DataText>(QStringLiteral("qrdblblKreditnotaNr"));
  auto& forfall = QuickRep1.find<report::Label>(QStringLiteral("qlblForfall"));
  auto& purredato = QuickRep1.find<report::Label>(QStringLiteral("qrlblPurredato"));
  // Type Devared: no number caption, the number field shrinks to zero width, the due caption is
  // "Forfall:" and the reminder-date caption is emptied.
  if (type == QStringLiteral("Devared")) {
    nrTekst.caption.clear();
    nr.rect.w = 0;
    forfall.caption = QStringLiteral("Forfall:");
    purredato.caption.clear();
  } else if (type == QStringLiteral("Kreditnota")) {
    nrTekst.caption = QStringLiteral("Kreditnotanummer:");
    nr.field = QStringLiteral("KreditnotaNr");
    forfall.caption = QStringLiteral("Kreditdato:");
    purredato.caption.clear();
  } else {
    nrTekst.caption = QStringLiteral("Purrenummer:");
    nr.field = QStringLiteral("PurreNummer");
    forfall.caption = QStringLiteral("Forfall:");
  }
}

// Copies the invoice window's VAT caption, "+ mva" unless the window sets another, onto the named
// label.
void TGiroSkjema::mvaTekst(const QString& label) { QuickRep1.find<report::Label>(label).caption = kilde_.mvaTekst; }

// The first loop puts every recorded giro field back at its design box, so repeated calls never
// add the offsets up. The settings are read again on each call, and both are added in mm: a design
// y of 97.90 with Vertikal 1.5 prints at 99.40.
void TGiroSkjema::utskriftsjustering() {
  for (const auto& [navn, design] : std::as_const(giroDesign_)) QuickRep1.item(navn).rect = design;
  const Utskriftsjustering j = LesUtskriftsjusteringStrengt(DevaredIniFil());
  for (const auto& [navn, design] : std::as_const(giroDesign_)) {
    report::Rect& r = QuickRep1.item(navn).rect;
    r.y = design.y + mm(j.vertikal);
    r.x = design.x + mm(j.horisontal);
  }
}

// Works on poster_'s current row. A text line gets its description from x 0 at 189.44 mm wide, and
// the six kIkkeITekstlinje fields get zero height. Any other line gets back the caller's
// description box and 4.50 mm heights, so each row undoes the settings of the row before it.
void TGiroSkjema::linjeregel(double beskrivelseX, double beskrivelseBredde) {
  const bool tekst = linje::ErTekstlinje(linje::Merke::FakturaNr, poster_.value(QStringLiteral("FakturaNr")));
  auto& beskrivelse = QuickRep1.item(linjeFelt("Beskrivelse"));
  beskrivelse.rect.x = mm(tekst ? 0 : beskrivelseX);
  beskrivelse.rect.w = mm(tekst ? 189.44 : beskrivelseBredde);
  for (const char* felt : kIkkeITekstlinje) QuickRep1.item(linjeFelt(felt)).rect.h = tekst ? 0 : mm(4.50);
}
