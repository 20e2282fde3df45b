/*
 * Builds the outstanding-invoice printout in code: a page header, one detail line per open voucher
 * from adoqUtestaende, and a single bold total from qrySum in the summary band. The queries use
 * fixed statements with no parameter. They are opened at construction and closed in the
 * destructor.
 */
#include "faktura/invoicing/rapUtestaende.h"

#include "faktura/invoicing/Bilagslister.h"
#include "faktura/invoicing/Forfallsrapport.h"

using report::BandType;
using report::mmRect;

TrapUtestaende::TrapUtestaende(data::Connection* db)
    : Report(QStringLiteral("rapUtestaende")), adoqUtestaende(db), qrySum(db), rader_(adoqUtestaende), sum_(qrySum) {
  title = QStringLiteral("Utestående");
  adoqUtestaende.setSql(bilagslister::kUtestaendeSql);
  qrySum.setSql(bilagslister::kUtestaendeTotalSql);
  dataSource = &rader_;

  const forfallsrapport::Tittel titler[] = {{"QRLabel1", "Kunde", 1, 70, report::Align::Left},
                                            {"QRLabel2", "Devared nr.", 72, 26, report::Align::Right},
                                            {"QRLabel3", "Dato", 102, 25, report::Align::Left},
                                            {"QRLabel4", "Forfallsdato", 128, 25, report::Align::Left},
                                            {"QRLabel5", "Sum", 154, 35, report::Align::Right}};
  forfallsrapport::leggTilSidehode(*this, QStringLiteral("Utestående pr. "), 150, titler);

  const forfallsrapport::Felt felter[] = {{"QRDBText1", "Kunde", 1, 70, report::Align::Left, ""},
                                          {"QRDBText2", "FakturaNr", 72, 26, report::Align::Right, ""},
                                          {"QRDBText3", "Dato", 102, 25, report::Align::Left, ""},
                                          {"QRDBText4", "Forfall", 128, 25, report::Align::Left, ""},
                                          {"QRDBText5", "SumOfVareSum", 154, 35, report::Align::Right, "0.00"}};
  forfallsrapport::leggTilDetalj(*this, &rader_, felter);

  // 10 mm holds the rule at 1 mm and the total row at 2 mm, 5 mm high. The total stands under the
  // Sum column at 154 mm, 35 mm wide.
  report::Band& sum = addBand(BandType::Summary, QStringLiteral("SummaryBand1"), report::mm(10));
  sum.addShape(QStringLiteral("QRShape2"), mmRect(120, 1, 70, 0), report::Shape::Kind::HorizontalLine);
  auto& totalt = sum.addLabel(QStringLiteral("QRLabel6"), mmRect(120, 2, 30, 5), QStringLiteral("Totalt:"));
  totalt.font.bold = true;
  auto& total = sum.addDataText(QStringLiteral("QRDBText6"), mmRect(154, 2, 35, 5), &sum_, QStringLiteral("Total"));
  total.align = report::Align::Right;
  total.format = QStringLiteral("0.00");
  total.font.bold = true;

  // FormCreate
  adoqUtestaende.open();
  qrySum.open();
}

TrapUtestaende::~TrapUtestaende() {
  // FormDestroy
  adoqUtestaende.close();
  qrySum.close();
}
