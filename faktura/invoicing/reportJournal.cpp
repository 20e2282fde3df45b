/*
 * Lays out the period journal in code: a page header with company and period labels over a row of
 * titles, one sub-detail line per row of qryTemp, a summary band with the VAT and gross totals
 * from qrySum, and a footer with the print time and page number. Titles, lines and totals all take
 * their columns from one table, so a column is moved in one place. The queries are not opened
 * here; the destructor closes them.
 */
#include "faktura/invoicing/reportJournal.h"

using report::Align;
using report::BandType;
using report::mmRect;

namespace {

// Display format of the two amount fields in both queries.
const QString kBelop = QStringLiteral("### ### ### ##0.00");

// Columns of the lines, their titles and the totals: left edge and width in mm. The amount
// columns hold the format's longest amount with a minus sign (-999 999 999 999,99) in 9 pt.
struct Kolonne {
  const char* tittel;
  const char* felt;
  double x, w;
  Align align;
};
constexpr Kolonne kKolonner[] = {
    {"Devared nr.", "FakturaNr", 0, 20, Align::Right},     {"Kreditnota nr.", "KreditnotaNr", 21, 22, Align::Right},
    {"Kunde nr.", "KundeNr", 44, 18, Align::Right},        {"Kunde", "Kunde", 63, 47, Align::Left},
    {"Dato", "BilagDato", 111, 17, Align::Left},           {"Mva", "SumMva", 129, 30, Align::Right},
    {"Brutto sum", "SumAvVareSum", 160, 30, Align::Right},
};

// Adds a label in 9 pt, the size of the column text, and returns it so the caller can set bold or
// alignment.
report::Label& tekst(report::Band& band, const QString& navn, const report::Rect& r, const QString& t) {
  report::Label& l = band.addLabel(navn, r, t);
  l.font.size = 9;
  return l;
}

}  // namespace

TrapJournal::TrapJournal(data::Connection* db)
    : Report(QStringLiteral("rapJournal")), qryTemp(db), qrySum(db), linjer_(qryTemp), sum_(qrySum) {
  title = QStringLiteral("Devared journal");
  qryTemp.setObjectName(QStringLiteral("qryTemp"));
  qrySum.setObjectName(QStringLiteral("qrySum"));
  // BilagDato is calculated for each row by qryTempCalcFields and is the field of the Dato column.
  qryTemp.addCalculatedField(QStringLiteral("BilagDato"), data::FieldType::Date);
  qryTemp.onCalcFields = &TrapJournal::qryTempCalcFields;
  // Lines and totals show their amounts with the same grouping.
  for (const char* felt : {"SumAvVareSum", "SumMva"}) {
    qryTemp.setDisplayFormat(QString::fromLatin1(felt), kBelop);
    qrySum.setDisplayFormat(QString::fromLatin1(felt), kBelop);
  }

  report::Band& hode = addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(10));
  hode.addLabel(QStringLiteral("QRLabel1"), mmRect(0, 0, 22, 6), QStringLiteral("Firmanavn:")).font.bold = true;
  hode.addLabel(QStringLiteral("lblFirma"), mmRect(22, 0, 107, 6), QString()).font.bold = true;
  hode.addLabel(QStringLiteral("lblPeriode"), mmRect(130, 0, 60, 6), QString()).align = Align::Right;

  report::Band& titler = hode.addChild(QStringLiteral("ChildBand1"), report::mm(7));
  // Title labels are QRLabel2 to QRLabel8, after QRLabel1 in the page header; the sum label goes
  // on as QRLabel9.
  int n = 2;
  for (const Kolonne& k : kKolonner) {
    report::Label& l =
        tekst(titler, QStringLiteral("QRLabel%1").arg(n++), mmRect(k.x, 0, k.w, 5), QString::fromUtf8(k.tittel));
    l.font.bold = true;
    l.align = k.align;
  }
  titler.addShape(QStringLiteral("QRShape1"), mmRect(0, 5.5, 190, 0), report::Shape::Kind::HorizontalLine);

  report::Band& linje = addSubDetail(QStringLiteral("QRSubDetail1"), report::mm(4.5), &linjer_);
  n = 1;
  for (const Kolonne& k : kKolonner) {
    report::DataText& d = linje.addDataText(QStringLiteral("QRDBText%1").arg(n++), mmRect(k.x, 0, k.w, 4.5), &linjer_,
                                            QString::fromLatin1(k.felt));
    d.font.size = 9;
    d.align = k.align;
    // A long customer name wraps in its column rather than running into the date.
    d.wordWrap = d.stretch = qstrcmp(k.felt, "Kunde") == 0;
  }

  report::Band& sum = addBand(BandType::Summary, QStringLiteral("SummaryBand1"), report::mm(9));
  // Dato, Mva and Brutto sum are picked from kKolonner by index, so these indexes must follow any
  // change to the table's order.
  const Kolonne& dato = kKolonner[4];
  const Kolonne& mva = kKolonner[5];
  const Kolonne& brutto = kKolonner[6];
  // The rule runs from the date column to the right edge: 190 − 111 = 79 mm.
  sum.addShape(QStringLiteral("QRShape2"), mmRect(dato.x, 1, 190 - dato.x, 0), report::Shape::Kind::HorizontalLine);
  tekst(sum, QStringLiteral("QRLabel9"), mmRect(dato.x, 2, dato.w, 5), QStringLiteral("Sum")).font.bold = true;
  // The totals stand under their columns.
  for (const Kolonne* k : {&mva, &brutto}) {
    report::DataText& d = sum.addDataText(QStringLiteral("QRDBTextSum%1").arg(QString::fromLatin1(k->felt)),
                                          mmRect(k->x, 2, k->w, 5), &sum_, QString::fromLatin1(k->felt));
    d.font.size = 9;
    d.font.bold = true;
    d.align = Align::Right;
  }

  report::Band& fot = addBand(BandType::PageFooter, QStringLiteral("PageFooterBand1"), report::mm(8));
  fot.addShape(QStringLiteral("QRShape3"), mmRect(0, 1, 190, 0), report::Shape::Kind::HorizontalLine);
  report::SysData& utskrevet =
      fot.addSysData(QStringLiteral("QRSysData1"), mmRect(0, 2, 60, 5), report::SysData::Kind::DateTime);
  utskrevet.font.size = 8;
  tekst(fot, QStringLiteral("QRLabel10"), mmRect(160, 2, 12, 5), QStringLiteral("Side:")).font.size = 8;
  report::SysData& side =
      fot.addSysData(QStringLiteral("QRSysData2"), mmRect(172, 2, 18, 5), report::SysData::Kind::PageNumber);
  side.font.size = 8;
  side.align = Align::Right;
}

TrapJournal::~TrapJournal() {
  qryTemp.close();
  qrySum.close();
}

void TrapJournal::qryTempCalcFields(data::Dataset& d) {
  // A credit note takes Forfall, which the window shows as its credit date; every other voucher
  // takes Dato.
  const bool kreditnota = d.fieldByName(QStringLiteral("Kreditnota")).asBoolean();
  d.fieldByName(QStringLiteral("BilagDato"))
      .setAsDate(d.fieldByName(kreditnota ? QStringLiteral("Forfall") : QStringLiteral("Dato")).asDate());
}
