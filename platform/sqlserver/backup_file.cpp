#include "platform/sqlserver/backup_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

#include "platform/sqlserver/client.h"
#include "platform/sqlserver/sqlite_util.h"

namespace mssql::detail {
namespace {

[[noreturn]] void cannotOpen(const QString& path, const char* statement, int osError) {
  const char* text = osError == 2   ? "2(The system cannot find the file specified.)"
                     : osError == 3 ? "3(The system cannot find the path specified.)"
                                    : "5(Access is denied.)";
  throw data::DbError(QStringLiteral("Cannot open backup device '%1'. Operating system error %2.\n"
                                     "%3 is terminating abnormally.")
                          .arg(path, QLatin1String(text), QLatin1String(statement))
                          .toStdString());
}

[[noreturn]] void badMedia(const QString& path) {
  throw data::DbError(QStringLiteral("The media family on device '%1' is incorrectly formed. "
                                     "SQL Server cannot process this media family.\n"
                                     "RESTORE DATABASE is terminating abnormally.")
                          .arg(path)
                          .toStdString());
}

bool copyRange(QFile& from, QIODevice& to, qint64 offset) {
  if (!from.seek(offset)) return false;
  QByteArray buffer;
  while (!(buffer = from.read(1 << 20)).isEmpty())
    if (to.write(buffer) != buffer.size()) return false;
  return from.error() == QFile::NoError;
}

}  // namespace

void backupDatabase(const QString& databaseFile, const QString& databaseName, const QString& path) {
  const QFileInfo target(path);
  if (path.isEmpty() || !target.dir().exists()) cannotOpen(path, "BACKUP DATABASE", 3);
  if (target.isDir()) cannotOpen(path, "BACKUP DATABASE", 5);
  const QString image = path + QStringLiteral(".part-%1").arg(::getpid());
  struct Remove {
    QString f;
    ~Remove() { QFile::remove(f); }
  } removeImage{image};
  {
    Db source(databaseFile, false);
    Db copy;
    try {
      copy = Db(image, true);
    } catch (const data::DbError&) {
      cannotOpen(path, "BACKUP DATABASE", 5);
    }
    sqlite3_backup* b = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
    if (!b) throw data::DbError(sqlite3_errmsg(copy.handle()));
    // All pages in one step, so the copy is one consistent state of the source.
    int rc;
    int waited = 0;
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      if (waited >= kBusyTimeoutMs) break;
      QThread::msleep(20);
      waited += 20;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw data::DbError("Lock request time out period exceeded.");
      throw data::DbError(QStringLiteral("BACKUP DATABASE failed: %1").arg(sqlite3_errstr(rc)).toStdString());
    }
  }
  QSaveFile out(path);
  QFile in(image);
  if (!out.open(QIODevice::WriteOnly)) cannotOpen(path, "BACKUP DATABASE", 5);
  const QByteArray header = QByteArray(kBackupMagic) + "\ndatabase=" + databaseName.toUtf8() + "\ncreated=" +
                            QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n\n";
  if (!in.open(QIODevice::ReadOnly) || out.write(header) != header.size() || !copyRange(in, out, 0) ||
      !out.commit())
    throw data::DbError(QStringLiteral("Write on \"%1\" failed: %2\nBACKUP DATABASE is terminating abnormally.")
                            .arg(path, out.errorString())
                            .toStdString());
}

BackupHeader readBackupHeader(const QString& path, const char* statement) {
  QFile f(path);
  if (!QFileInfo(path).dir().exists()) cannotOpen(path, statement, 3);
  if (!QFileInfo::exists(path)) cannotOpen(path, statement, 2);
  if (!f.open(QIODevice::ReadOnly)) cannotOpen(path, statement, 5);
  if (f.readLine(64).trimmed() != kBackupMagic) badMedia(path);
  BackupHeader h;
  for (int i = 0; i < 32; ++i) {
    const QByteArray line = f.readLine(4096);
    if (line.isEmpty()) badMedia(path);
    if (line == "\n") {
      h.imageOffset = f.pos();
      return h;
    }
    const QString text = QString::fromUtf8(line).chopped(1);
    if (text.startsWith("database=")) h.database = text.mid(9);
    else if (text.startsWith("created=")) h.created = QDateTime::fromString(text.mid(8), Qt::ISODate);
  }
  badMedia(path);
}

void extractBackupImage(const QString& path, const BackupHeader& header, const QString& target) {
  {
    QFile in(path);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !copyRange(in, out, header.imageOffset)) {
      out.remove();
      throw data::DbError(QStringLiteral("Write on \"%1\" failed: %2\nRESTORE DATABASE is terminating abnormally.")
                              .arg(target, out.errorString())
                              .toStdString());
    }
  }
  try {
    Db check(target, false);
    if (check.scalar("PRAGMA quick_check").toString() != "ok") throw data::DbError("quick_check");
  } catch (const data::DbError&) {
    QFile::remove(target);
    badMedia(path);
  }
}

void replaceDatabaseFile(const QString& newFile, const QString& file) {
  if (!QFileInfo::exists(file)) {
    if (std::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(file).constData()) != 0) {
      QFile::remove(newFile);
      throw data::DbError(QStringLiteral("Cannot create file '%1'.").arg(file).toStdString());
    }
    return;
  }
  // The exclusive lock waits for readers and writers of the old file and rolls back any journal
  // it left, so no journal can be applied to the new file.
  Db old(file, false);
  try {
    old.exec("BEGIN EXCLUSIVE");
  } catch (const data::DbError&) {
    QFile::remove(newFile);
    throw data::DbError("Exclusive access could not be obtained because the database is in use.\n"
                        "RESTORE DATABASE is terminating abnormally.");
  }
  const bool moved = std::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(file).constData()) == 0;
  try { old.exec("ROLLBACK"); } catch (const data::DbError&) {}
  if (!moved) {
    QFile::remove(newFile);
    throw data::DbError(QStringLiteral("Cannot replace file '%1'.").arg(file).toStdString());
  }
}

}  // namespace mssql::detail
