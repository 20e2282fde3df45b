#pragma once
// Database files as files: telling one, whether someone is using it, and a consistent copy of it.
#include <QString>
#include <QStringList>

namespace data {

// True when the file starts with SQLite's header.
bool isSqliteDatabase(const QString& file);

// The files SQLite keeps beside a database while it writes: "-journal", "-wal", "-shm".
const QStringList& journalSuffixes();

// Brings back into the database what a writer that died left beside it, as the next opener would,
// when no other process has the database open: a hot journal is rolled back, and committed
// transactions that lie only in a write-ahead log are checkpointed into the file (a read-write open
// does both). Gives false when another process has the database open: what lies beside it is then
// its own. Throws data::DbError when this fails.
bool recoverAbandonedJournal(const QString& file);

// Why the database file cannot be replaced now, or "" when it can: another process has it open. An
// abandoned journal or log is brought in first; what still lies beside it then belongs to nobody.
QString databaseInUse(const QString& file);

// A consistent copy of a database through SQLite's online backup, while others may be writing to it.
// An abandoned journal or log is brought in first. An existing target is replaced; a failed copy leaves no
// target. Throws data::DbError.
void copyDatabase(const QString& source, const QString& target);

}  // namespace data
