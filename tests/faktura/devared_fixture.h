#pragma once
// Invoice databases for tests: copies of the delivered template, made older by SQL.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

#include "platform/data/sqlite_connection.h"

namespace devared_test {

inline QString templateFile() { return QStringLiteral(TAVLUND_BIN_DIR "/Data2000.mdb"); }

// Copies the template to `target` (folders created) and runs `sql` on it.
inline QString templateCopy(const QString& target, const QString& sql = {}) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile::remove(target);
  QFile::copy(templateFile(), target);
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  if (!sql.isEmpty()) data::SqliteConnection::open(target)->execScript(sql);
  return target;
}

// A file of version 3.0: no `system`, `betalingsbet` or `tl_system`, none of the columns added since.
inline const char* kEra30 =
    "DROP TABLE system; DROP TABLE betalingsbet; DROP TABLE tl_system;"
    "ALTER TABLE Kunde DROP COLUMN Betalingsbet; ALTER TABLE Kunde DROP COLUMN Referanse;"
    "ALTER TABLE Bedrift DROP COLUMN Epost; ALTER TABLE Bedrift DROP COLUMN Internett;"
    "ALTER TABLE Devared DROP COLUMN LevAdr; ALTER TABLE Devared DROP COLUMN LevDato;"
    "ALTER TABLE Post DROP COLUMN MvaProsent; ALTER TABLE Vare DROP COLUMN MvaProsent;";

// Schema and every row, as text: equal dumps mean an unchanged file.
inline QStringList dump(data::Connection& db) {
  QStringList out;
  const auto tables = db.query("SELECT name, sql FROM sqlite_master ORDER BY name");
  for (const auto& t : tables.rows) {
    out << t[1].toString();
    if (t[1].toString().startsWith("CREATE TABLE")) {
      for (const auto& row : db.query("SELECT * FROM [" + t[0].toString() + "] ORDER BY 1").rows) {
        QStringList cells;
        for (const QVariant& v : row) cells << (v.isNull() ? "NULL" : v.toString());
        out << t[0].toString() + ": " + cells.join('|');
      }
    }
  }
  return out;
}

// The declared type of a column, "" when the column is missing.
inline QString declType(data::Connection& db, const QString& table, const QString& column) {
  for (const auto& row : db.query("SELECT name, type FROM pragma_table_info(:t)", {{"t", table}}).rows)
    if (row[0].toString().compare(column, Qt::CaseInsensitive) == 0) return row[1].toString();
  return {};
}

inline QVariant scalar(data::Connection& db, const QString& sql, const data::Params& p = {}) {
  const auto rs = db.query(sql, p);
  return rs.rows.isEmpty() ? QVariant() : rs.rows[0][0];
}

}  // namespace devared_test
