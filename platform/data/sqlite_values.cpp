/*
 * Converts values between QVariant and SQLite statements in both directions. bindSqliteValue picks
 * a sqlite3_bind_* call from the variant's type id and binds any type it does not list as text.
 * sqliteColumnValue reads a column back by SQLite's storage class. So a date comes back as text,
 * and a bool as a 64-bit integer.
 */
#include "platform/data/sqlite_values.h"

#include <sqlite3.h>
#include <QDate>
#include <QDateTime>

namespace data {
namespace {

// The UTF-8 bytes live only in the local array, so SQLITE_TRANSIENT makes SQLite take its own
// copy. The explicit byte count keeps any embedded NUL characters.
int bindText(sqlite3_stmt* st, int i, const QString& text) {
  const QByteArray t = text.toUtf8();
  return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
}

}  // namespace

int bindSqliteValue(sqlite3_stmt* st, int i, const QVariant& v, DateTimeBinding dateTimes) {
  if (!v.isValid() || v.isNull()) return sqlite3_bind_null(st, i);
  switch (v.typeId()) {
    case QMetaType::Bool: return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QDate: return bindText(st, i, v.toDate().toString(Qt::ISODate));
    case QMetaType::QDateTime:
      // WithTime binds date and time to the second, separated by a space. DateOnly drops the time
      // and binds the same ISO text a QDate would.
      return bindText(st, i,
                      dateTimes == DateTimeBinding::WithTime
                          ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : v.toDateTime().date().toString(Qt::ISODate));
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      return sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: return bindText(st, i, v.toString());
  }
}

QVariant sqliteColumnValue(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
      return QVariant(
          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
    // NULL, and any other column type, gives an invalid QVariant.
    default: return {};
  }
}

}  // namespace data
