#pragma once
// Instance folders and their master database (internal to the stand-in).
#include <QString>

#include "platform/sqlserver/sqlite_util.h"

namespace mssql::detail {

constexpr int kFirstUserDbid = 5;
constexpr int kFirstSpid = 51;

// The instance's folder, matched without case; "" when missing.
QString findInstance(const QString& instance);
// Throws the connect failure when the instance is missing or stopped.
QString requireRunningInstance(const QString& instance);
QString requireInstance(const QString& instance);
Db openMaster(const QString& folder);

struct DatabaseRow {
  int dbid = 0;
  QString name;
  QString file;  // absolute
  bool singleUser = false;
};
// false when there is no such database.
bool findDatabase(Db& master, const QString& folder, const QString& name, DatabaseRow* out);
DatabaseRow requireDatabase(Db& master, const QString& folder, const QString& name);
// A name the stand-in can use as a file name; throws otherwise.
void checkDatabaseName(const QString& name);
// Inserts a database row with the next free id; file relative to the folder where possible.
int addDatabase(Db& master, const QString& folder, const QString& name, const QString& file);
// Dates the database (crdate) as created or restored now: always later than its date before, so
// that a program can tell that a restore ran.
void dateDatabase(Db& master, int dbid);

// Registers an existing SQLite file as database name (sp_attach_db).
void attachDatabaseFile(Db& master, const QString& folder, const QString& name, const QString& file);

// Drops the session rows of processes that no longer run.
void pruneSessions(Db& master);

// Windows-style disk paths of BACKUP/RESTORE/sp_attach_db on this file system.
QString diskPath(const QString& path);

}  // namespace mssql::detail
