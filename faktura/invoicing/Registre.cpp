/*
 * Shared helpers for the register windows. They ask to save a row left in editing, lay out grids
 * with fixed first-column widths and a wide name column, and find the newest number and duplicate
 * numbers. Sortering flips the grid order on each title click, and FinnCelle searches a grid from
 * a given cell onward. Utfor checks all three start numbers before one transaction that clears the
 * chosen tables and resets the company's start numbers; SlettBilag removes one voucher with its
 * lines.
 */
#include "faktura/invoicing/Registre.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <stdexcept>

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"

namespace registre {

namespace {

QString navn(const char* s) { return QString::fromLatin1(s); }

// A customer's name holds up to 40 characters; the cell's own margins come on top.
constexpr int kNavnetegn = 40;
constexpr int kCellemarg = 8;

// A start value as a whole number; the message names the edit's caption.
int heltall(const QString& tekst, const char* ledetekst) {
  bool ok = false;
  const int verdi = tekst.trimmed().toInt(&ok);
  if (!ok)
    throw std::invalid_argument(
        QStringLiteral("%1 må være et heltall, ikke «%2».").arg(QString::fromUtf8(ledetekst), tekst).toStdString());
  return verdi;
}

}  // namespace

bool HarEndringer(data::Dataset& ds) {
  // Only a row being edited can have changes. updateRecord runs first, before isModified is asked.
  if (!ds.isEditing()) return false;
  ds.updateRecord();
  return ds.isModified();
}

void LagreVedLukking(data::Dataset& ds) {
  if (!HarEndringer(ds)) return;
  // Yes stores the row and No drops the changes; there is no answer that keeps the window open.
  if (ui::dialogs().ask(QStringLiteral("Lagre endringer?"), QStringLiteral("Lagre"), ui::Buttons::YesNo,
                        ui::Icon::None) == ui::Answer::Yes)
    ds.post();
  else
    ds.cancel();
}

void VisAlleFelter(QTableView* grid, data::DatasetTableModel* model, int bredde1, int bredde2,
                   const QString& navnefelt) {
  QVector<data::GridColumn> kolonner;
  for (const data::Field* f : model->dataset()->fields()) {
    kolonner.append(data::GridColumn(f->name()));
    if (!navnefelt.isEmpty() && f->name().compare(navnefelt, Qt::CaseInsensitive) == 0)
      kolonner.back().width = grid->fontMetrics().averageCharWidth() * kNavnetegn + kCellemarg;
  }
  // The first two columns get the widths passed in, even when one of them is the name field.
  if (kolonner.size() > 0) kolonner[0].width = bredde1;
  if (kolonner.size() > 1) kolonner[1].width = bredde2;
  model->setColumns(kolonner);
  // recNo is negative with no current row; only then is no row selected.
  if (model->dataset()->recNo() >= 0) grid->selectRow(model->dataset()->recNo());
}

QHeaderView* SettOppGrid(QTableView* grid, data::DatasetTableModel* model) {
  data::setUpGrid(grid, model);
  QHeaderView* header = grid->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionsClickable(true);
  grid->verticalHeader()->setVisible(true);  // the record indicator
  return header;
}

QString ForrigeNummer(data::Connection& db, const Register& r) {
  const auto rs = db.query(
      QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 DESC LIMIT 1").arg(navn(r.nummer), navn(r.tabell), navn(r.id)));
  return rs.rows.isEmpty() ? QString() : rs.rows[0][0].toString();
}

bool ErDuplikat(data::Connection& db, const Register& r, const QString& nummer) {
  // The column's collation compares without case, as the old database's "=" did.
  const auto rs = db.query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :nr").arg(navn(r.tabell), navn(r.nummer)),
                           {{QStringLiteral("nr"), nummer.trimmed()}});
  // True only when two or more rows have the number, so a single match, such as the row itself
  // once stored, is not a duplicate.
  return rs.rows.value(0).value(0).toInt() >= 2;
}

QString Sortering::Klikk(int kolonne) {
  // Each click reverses the order; any value other than "ASC" becomes "ASC".
  retning_ = retning_ == QLatin1String("ASC") ? QStringLiteral("DESC") : QStringLiteral("ASC");
  // Column 0 sorts by the number column and every other column by the name column.
  const char* felt = kolonne == 0 ? r_.nummer : r_.navn;
  return QStringLiteral("SELECT * FROM %1 ORDER BY  %2 %3").arg(navn(r_.tabell), navn(felt), retning_);
}

Celle FinnCelle(const QAbstractItemModel& grid, const QString& tekst, Celle etter) {
  if (tekst.isEmpty()) return {};
  const int kolonner = grid.columnCount();
  const int rader = grid.rowCount();
  // The search resumes one column after the given cell. Example: after column 2, row 5 it starts
  // at column 3, row 5. With no start cell it begins at 0, 0.
  int rad = etter.ingen() ? 0 : etter.rad;
  int kolonne = etter.ingen() ? 0 : etter.kolonne + 1;
  // Each new row starts again at column 0. The search does not wrap past the last row, so it ends
  // with an empty Celle.
  for (; rad < rader; ++rad, kolonne = 0) {
    for (; kolonne < kolonner; ++kolonne) {
      const QString celle = grid.index(rad, kolonne).data(Qt::DisplayRole).toString();
      if (celle.contains(tekst, Qt::CaseInsensitive)) return {kolonne, rad};
    }
  }
  return {};
}

void Utfor(data::Connection& db, const Opprydding& valg) {
  // Every value is checked before the first statement: a bad one changes nothing.
  const int faktura = heltall(valg.fakturaStart, "Start på fakturanr:");
  const int purring = heltall(valg.purreStart, "Start på purrenr:");
  const int kreditnota = heltall(valg.kreditnotaStart, "Start på kreditnotanr:");
  // The deletions and the update share one transaction.
  data::Transaction t(db);
  if (valg.bilag) {
    db.exec(QStringLiteral("DELETE FROM Devared"));
    db.exec(QStringLiteral("DELETE FROM Post"));
  }
  if (valg.varer) db.exec(QStringLiteral("DELETE FROM Vare"));
  if (valg.kunder) db.exec(QStringLiteral("DELETE FROM Kunde"));
  // No WHERE clause, so every company row gets the new start numbers.
  db.exec(QStringLiteral("UPDATE Bedrift SET FakturaStart = :faktura, PurringStart = :purring, "
                         "KreditnotaStart = :kreditnota"),
          {{QStringLiteral("faktura"), faktura},
           {QStringLiteral("purring"), purring},
           {QStringLiteral("kreditnota"), kreditnota}});
  t.commit();
}

void SlettBilag(data::Connection& db, qint64 fakturaId) {
  data::Transaction t(db);
  // The voucher's lines are deleted before its head, inside one transaction.
  db.exec(QStringLiteral("DELETE FROM Post WHERE FakturaID = :id"), {{QStringLiteral("id"), fakturaId}});
  db.exec(QStringLiteral("DELETE FROM Devared WHERE FakturaID = :id"), {{QStringLiteral("id"), fakturaId}});
  t.commit();
}

}  // namespace registre
