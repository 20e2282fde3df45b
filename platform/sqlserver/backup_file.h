#pragma once
// The stand-in's backup files (format in client.h) and the atomic replace of a database file.
#include <QDateTime>
#include <QString>

namespace mssql::detail {

inline constexpr char kBackupMagic[] = "TLSQLSERVER-BACKUP 1";

struct BackupHeader {
  QString database;
  QDateTime created;
  qint64 imageOffset = 0;
};

// Writes a consistent snapshot of the database file to path (SQLite's online backup).
void backupDatabase(const QString& databaseFile, const QString& databaseName, const QString& path);
// Throws SQL Server's messages for a missing file or one that is not our backup.
BackupHeader readBackupHeader(const QString& path, const char* statement);
// Writes the image to target and checks that it is a sound database.
void extractBackupImage(const QString& path, const BackupHeader& header, const QString& target);
// Puts newFile in place of file while no other handle holds a lock on it.
void replaceDatabaseFile(const QString& newFile, const QString& file);

}  // namespace mssql::detail
