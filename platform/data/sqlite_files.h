#pragma once
// Database files as files: telling one, whether someone is using it, and a consistent copy of it.
#include <QString>
#include <QStringList>

namespace data {

// True when the file starts with SQLite's header.
bool isSqliteDatabase(const QString& file);

// The files SQLite keeps beside a database while it writes: "-journal", "-wal", "-shm".
const QStringList& journalSuffixes();

// Rolls back the hot journal a writer that died left beside the database, as the next opener would
// (a read-write open does it), when no other process has the database open. Gives false when another
// process has it open: its journal is then its own. Throws data::DbError when the rollback fails.
bool rollBackAbandonedJournal(const QString& file);

// Why the database file cannot be replaced now, or "" when it can: another process has it open. An
// abandoned journal is rolled back first; what still lies beside it then belongs to nobody.
QString databaseInUse(const QString& file);

// A consistent copy of a database through SQLite's online backup, while others may be writing to it.
// An abandoned journal is rolled back first. An existing target is replaced; a failed copy leaves no
// target. Throws data::DbError.
void copyDatabase(const QString& source, const QString& target);

}  // namespace data
