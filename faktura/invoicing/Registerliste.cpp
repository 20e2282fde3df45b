/*
 * Turns a radio choice into an ORDER BY text and prints a register through a report form made for
 * each print. Rapport lays out a title, one column title and one data field per Kolonne, and a
 * rule under the titles. Sortering must be set before printing, because the statement is built
 * from it only when printing starts and is closed after. SkrivUt sets that text on the form it
 * makes and hands it to the shared print routine.
 */
#include "faktura/invoicing/Registerliste.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRegularExpression>

#include "faktura/invoicing/Listeutskrift.h"

namespace registerliste {

QString Sortering(const QStringList& kolonner, int valgt, bool synkende) {
  // An index outside the list falls back to the first column. The blank is always added, so
  // ascending gives "KundeNr ".
  return kolonner.value(valgt, kolonner.value(0)) + u' ' + (synkende ? QStringLiteral("DESC") : QString());
}

QString Sortering(const QStringList& kolonner, const QButtonGroup& valg, bool synkende) {
  // With no button checked, checkedButton is null and indexOf gives -1, so the first column is
  // used.
  return Sortering(kolonner, int(valg.buttons().indexOf(valg.checkedButton())), synkende);
}

bool SkrivUt(const std::function<std::unique_ptr<Rapport>()>& lagRapport, const QString& sortering) {
  return listeutskrift::SkrivUtMedRapport(
      [&]() -> std::unique_ptr<report::Report> {
        auto rapport = lagRapport();
        rapport->Sortering = sortering;
        return rapport;
      },
      false);
}

Rapport::Rapport(data::Connection* db, const QString& navn, const QString& tabell, const QString& overskrift,
                 std::span<const Kolonne> kolonner)
    : Report(navn), qry_(db), tabell_(tabell), rader_(qry_) {
  title = overskrift;
  dataSource = &rader_;
  beforePrint = [this] { QuickRep1BeforePrint(); };
  afterPrint = [this] { QuickRep1AfterPrint(); };

  report::Band& hode = addBand(report::BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(20));
  report::Label& tittel = hode.addLabel(QStringLiteral("QRLabel1"), report::mmRect(0, 0, 120, 8), overskrift);
  tittel.font.size = 14;
  tittel.font.bold = true;
  report::Band& detalj = addBand(report::BandType::Detail, QStringLiteral("DetailBand1"), report::mm(5));
  // Labels are numbered from 2, since QRLabel1 is the title; the data fields are numbered from 1.
  int n = 2;
  for (const Kolonne& k : kolonner) {
    report::Label& t =
        hode.addLabel(QStringLiteral("QRLabel%1").arg(n), report::mmRect(k.x, 13, k.w, 5), QString::fromUtf8(k.tittel));
    t.font.bold = true;
    t.align = k.align;
    report::DataText& d = detalj.addDataText(QStringLiteral("QRDBText%1").arg(n - 1), report::mmRect(k.x, 0, k.w, 5),
                                             &rader_, QString::fromLatin1(k.felt));
    d.align = k.align;
    d.format = QString::fromLatin1(k.format);
    ++n;
  }
  // A rule at 18.5 mm, just under the column titles and inside the 20 mm header.
  hode.addShape(QStringLiteral("QRShape1"), report::mmRect(0, 18.5, 190, 0), report::Shape::Kind::HorizontalLine);
}

// The row query is closed when the form is freed, even if the print ended early.
Rapport::~Rapport() { qry_.close(); }

void Rapport::QuickRep1BeforePrint() {
  // The order text goes into the statement: a column name and a direction, nothing else.
  static const QRegularExpression form(QStringLiteral(R"(^[A-Za-z]+ (DESC)?$)"));
  if (!form.match(Sortering).hasMatch())
    throw data::DbError(QStringLiteral("Ugyldig sortering: %1").arg(Sortering).toStdString());
  qry_.close();
  qry_.setSql(QStringLiteral("SELECT * FROM ") + tabell_ + QStringLiteral(" ORDER BY ") + Sortering);
  qry_.open();
}

void Rapport::QuickRep1AfterPrint() { qry_.close(); }

}  // namespace registerliste
