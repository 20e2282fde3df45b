#include "faktura/invoicing/rapUtestaende.h"

#include "faktura/invoicing/Bilagslister.h"

using report::BandType;
using report::mmRect;

TrapUtestaende::TrapUtestaende(data::Connection* db)
    : Report(QStringLiteral("rapUtestaende")), adoqUtestaende(db), qrySum(db), rader_(adoqUtestaende), sum_(qrySum) {
  title = QStringLiteral("Utestående");
  adoqUtestaende.setSql(bilagslister::kUtestaendeSql);
  qrySum.setSql(bilagslister::kUtestaendeTotalSql);
  dataSource = &rader_;

  report::Band& hode = addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(22));
  auto& overskrift = hode.addSysData(QStringLiteral("QRSysData1"), mmRect(0, 0, 150, 8), report::SysData::Kind::Date);
  overskrift.prefix = QStringLiteral("Utestående pr. ");
  overskrift.font.size = 14;
  overskrift.font.bold = true;
  hode.addShape(QStringLiteral("QRShape1"), mmRect(0, 14, 190, 6), report::Shape::Kind::Rectangle);
  const struct {
    const char* navn;
    const char* tekst;
    double x, w;
    report::Align align;
  } titler[] = {{"QRLabel1", "Kunde", 1, 70, report::Align::Left},
                {"QRLabel2", "Devared nr.", 72, 26, report::Align::Right},
                {"QRLabel3", "Dato", 102, 25, report::Align::Left},
                {"QRLabel4", "Forfallsdato", 128, 25, report::Align::Left},
                {"QRLabel5", "Sum", 154, 35, report::Align::Right}};
  for (const auto& t : titler) {
    auto& l = hode.addLabel(QString::fromLatin1(t.navn), mmRect(t.x, 15, t.w, 5), QString::fromUtf8(t.tekst));
    l.font.bold = true;
    l.align = t.align;
  }

  report::Band& detalj = addBand(BandType::Detail, QStringLiteral("DetailBand1"), report::mm(5));
  const struct {
    const char* navn;
    const char* felt;
    double x, w;
    report::Align align;
    const char* format;
  } felter[] = {{"QRDBText1", "Kunde", 1, 70, report::Align::Left, ""},
                {"QRDBText2", "FakturaNr", 72, 26, report::Align::Right, ""},
                {"QRDBText3", "Dato", 102, 25, report::Align::Left, ""},
                {"QRDBText4", "Forfall", 128, 25, report::Align::Left, ""},
                {"QRDBText5", "SumOfVareSum", 154, 35, report::Align::Right, "0.00"}};
  for (const auto& f : felter) {
    auto& d =
        detalj.addDataText(QString::fromLatin1(f.navn), mmRect(f.x, 0, f.w, 5), &rader_, QString::fromLatin1(f.felt));
    d.align = f.align;
    d.format = QString::fromLatin1(f.format);
  }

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
