#pragma once
// The stand-in's backup files (format in client.h) and the atomic replace of a database file.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "platform/machine/run_record.h"

namespace mssql::detail {

inline constexpr char kBackupMagic[] = "TLSQLSERVER-BACKUP 1";

struct BackupHeader {
  QString database;
  QDateTime created;
  qint64 imageOffset = 0;
  qint64 imageLength = 0;
  QByteArray sha256;         // raw bytes: of the image, or of its mebibytes' SHA-256s one after another
  bool perMebibyte = false;  // "sha256mib=": the latter
};

// SQLite's smallest page: no sound image is shorter.
inline constexpr qint64 kMinImageLength = 512;

// Writes a consistent snapshot of the database file to path (SQLite's online backup).
void backupDatabase(const QString& databaseFile, const QString& databaseName, const QString& path);
// Throws SQL Server's messages for a missing file, one that is not our backup, or one whose
// length differs from what its header says.
BackupHeader readBackupHeader(const QString& path, const char* statement);
// Writes the image to a temporary beside databaseFile and checks its length and checksum and that
// it is a sound database; on any failure the temporary is removed and the media error thrown.
machine::TemporaryFile extractBackupImage(const QString& path, const BackupHeader& header, const QString& databaseFile);
// Puts newFile in place of file while no other handle holds a lock on it.
void replaceDatabaseFile(const QString& newFile, const QString& file);

}  // namespace mssql::detail
