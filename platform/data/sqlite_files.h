#pragma once
// Database files as files: telling one, whether someone is using it, and a consistent copy of it.
#include <QString>

namespace data {

// True when the file starts with SQLite's header.
bool isSqliteDatabase(const QString& file);

// Why the database file cannot be replaced now, or "" when it can: another process has it open, or
// a rollback journal or write-ahead log lies beside it (the next opener would roll it into the new file).
QString databaseInUse(const QString& file);

// A consistent copy of a database through SQLite's online backup, while others may be writing to it.
// An existing target is replaced; a failed copy leaves no target. Throws data::DbError.
void copyDatabase(const QString& source, const QString& target);

}  // namespace data
