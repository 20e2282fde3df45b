/*
 * Builds the overdue-invoice printout in code: a page header, one detail line per overdue voucher
 * from adoqIkkeBetalt, and a summary band with two totals from qrySum. Both queries get the same
 * `idag` parameter, are opened at construction and closed in the destructor.
 */
#include "faktura/invoicing/rapIkkeBetalt.h"

#include "faktura/invoicing/Bilagslister.h"
#include "faktura/invoicing/Forfallsrapport.h"

using report::BandType;
using report::mmRect;

TrapIkkeBetalt::TrapIkkeBetalt(data::Connection* db, const QDate& idag)
    : Report(QStringLiteral("rapIkkeBetalt")), adoqIkkeBetalt(db), qrySum(db), rader_(adoqIkkeBetalt), sum_(qrySum) {
  title = QStringLiteral("Ikke betalt til forfall");
  adoqIkkeBetalt.setSql(bilagslister::ForfaltSql(false));
  qrySum.setSql(bilagslister::ForfaltTotalSql(false));
  adoqIkkeBetalt.setParam(QStringLiteral("idag"), idag);
  qrySum.setParam(QStringLiteral("idag"), idag);
  // The report walks the rows of rader_; the summary band reads sum_ on its own.
  dataSource = &rader_;

  // The sums hold the format's longest amount with a minus sign (-999 999 999 999,99).
  const forfallsrapport::Tittel titler[] = {{"QRLabel1", "Kunde", 1, 72, report::Align::Left},
                                            {"QRLabel2", "Dato", 74, 20, report::Align::Left},
                                            {"QRLabel3", "Forfallsdato", 95, 22, report::Align::Left},
                                            {"QRLabel4", "Sum", 118, 35, report::Align::Right}};
  forfallsrapport::leggTilSidehode(*this, QStringLiteral("Fakturaer ikke betalt til forfall pr. "), 170, titler);

  const forfallsrapport::Felt felter[] = {
      {"QRDBText1", "Kunde", 1, 72, report::Align::Left, ""},
      {"QRDBText2", "Dato", 74, 20, report::Align::Left, ""},
      {"QRDBText3", "Forfall", 95, 22, report::Align::Left, ""},
      {"QRDBText4", "SumOfSumUMva", 118, 35, report::Align::Right, "### ### ### ##0.00"},
      {"QRDBText5", "SumOfVaresum", 154, 35, report::Align::Right, "### ### ### ##0.00"}};
  forfallsrapport::leggTilDetalj(*this, &rader_, felter);

  // 16 mm holds the rule at 1 mm and the two total rows at 2 and 8 mm, each 5 mm high.
  report::Band& sum = addBand(BandType::Summary, QStringLiteral("SummaryBand1"), report::mm(16));
  sum.addShape(QStringLiteral("QRShape2"), mmRect(100, 1, 90, 0), report::Shape::Kind::HorizontalLine);
  const struct {
    const char* etikett;
    const char* tekst;
    const char* felt;
    double y;
  } totaler[] = {{"QRLabel5", "Totalt eks. mva.:", "Total", 2}, {"QRLabel6", "Totalt ink. mva.:", "TotalInkMva", 8}};
  // Names go on after the detail fields: QRDBText6 for Total, QRDBText7 for TotalInkMva.
  int n = 6;
  for (const auto& t : totaler) {
    auto& l = sum.addLabel(QString::fromLatin1(t.etikett), mmRect(100, t.y, 50, 5), QString::fromUtf8(t.tekst));
    l.font.bold = true;
    auto& d = sum.addDataText(QStringLiteral("QRDBText%1").arg(n++), mmRect(150, t.y, 39, 5), &sum_,
                              QString::fromLatin1(t.felt));
    d.align = report::Align::Right;
    d.format = QStringLiteral("### ### ### ##0.00");
    d.font.bold = true;
  }

  // FormCreate
  adoqIkkeBetalt.open();
  qrySum.open();
}

TrapIkkeBetalt::~TrapIkkeBetalt() {
  // FormDestroy
  adoqIkkeBetalt.close();
  qrySum.close();
}
