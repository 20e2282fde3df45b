#pragma once
// Values between QVariant and SQLite statements, for every SQLite handle of the programs.
#include <QVariant>

struct sqlite3_stmt;

namespace data {

// The invoice database keeps dates without time; the SQL Server stand-in keeps the time too.
enum class DateTimeBinding { DateOnly, WithTime };

// Binds v to parameter i (1-based); null or invalid binds NULL, a QDate ISO text. SQLite's result code.
int bindSqliteValue(sqlite3_stmt* st, int i, const QVariant& v, DateTimeBinding dateTimes = DateTimeBinding::DateOnly);
// Column c of the current row: integer, double, text, bytes or null.
QVariant sqliteColumnValue(sqlite3_stmt* st, int c);

}  // namespace data
