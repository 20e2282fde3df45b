#include "platform/sqlserver/backup_file.h"

#include <sqlite3.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/machine/leftovers.h"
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

// Copies from offset to the end; gives the bytes copied, or -1 on a read or write error.
qint64 copyRange(QFile& from, QIODevice& to, qint64 offset, QCryptographicHash* hash) {
  if (!from.seek(offset)) return -1;
  qint64 copied = 0;
  QByteArray buffer;
  while (!(buffer = from.read(1 << 20)).isEmpty()) {
    if (to.write(buffer) != buffer.size()) return -1;
    if (hash) hash->addData(buffer);
    copied += buffer.size();
  }
  return from.error() == QFile::NoError ? copied : -1;
}

}  // namespace

void backupDatabase(const QString& databaseFile, const QString& databaseName, const QString& path) {
  const QFileInfo target(path);
  if (path.isEmpty() || !target.dir().exists()) cannotOpen(path, "BACKUP DATABASE", 3);
  if (target.isDir()) cannotOpen(path, "BACKUP DATABASE", 5);
  // Both temporaries carry this process's id, so a later run can tell a killed run's leftovers.
  machine::sweepOwnedFiles(target.absolutePath(), QStringLiteral("part"));
  const QString part = machine::ownedFileName(path, QStringLiteral("part"));
  const QString image = part + QStringLiteral(".image");
  struct Remove {
    QString f;
    ~Remove() { QFile::remove(f); }
  } removeImage{image}, removePart{part};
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
  // The header carries the image's length and checksum, so RESTORE can prove the file whole.
  QFile in(image);
  if (!in.open(QIODevice::ReadOnly)) cannotOpen(path, "BACKUP DATABASE", 5);
  QCryptographicHash sha(QCryptographicHash::Sha256);
  if (!sha.addData(&in)) throw data::DbError("BACKUP DATABASE failed: the image could not be read.");
  const QByteArray header = QByteArray(kBackupMagic) + "\ndatabase=" + databaseName.toUtf8() +
                            "\ncreated=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() +
                            "\nlength=" + QByteArray::number(in.size()) + "\nsha256=" + sha.result().toHex() + "\n\n";
  QFile out(part);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) cannotOpen(path, "BACKUP DATABASE", 5);
  const bool written = out.write(header) == header.size() && copyRange(in, out, 0, nullptr) >= 0 && out.flush() &&
                       ::fsync(out.handle()) == 0;
  const QString why = out.errorString();
  out.close();
  if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
    throw data::DbError(QStringLiteral("Write on \"%1\" failed: %2\nBACKUP DATABASE is terminating abnormally.")
                            .arg(path, written ? QString::fromLocal8Bit(std::strerror(errno)) : why)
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
      // An image shorter than one page, or a file of another length than the header says, is cut
      // short or padded: not a backup this server wrote.
      if (h.imageLength < kMinImageLength || h.sha256.size() != 32 || f.size() - h.imageOffset != h.imageLength)
        badMedia(path);
      return h;
    }
    const QString text = QString::fromUtf8(line).chopped(1);
    if (text.startsWith("database="))
      h.database = text.mid(9);
    else if (text.startsWith("created="))
      h.created = QDateTime::fromString(text.mid(8), Qt::ISODate);
    else if (text.startsWith("length="))
      h.imageLength = text.mid(7).toLongLong();
    else if (text.startsWith("sha256="))
      h.sha256 = QByteArray::fromHex(text.mid(7).toLatin1());
  }
  badMedia(path);
}

void extractBackupImage(const QString& path, const BackupHeader& header, const QString& target) {
  {
    QFile in(path);
    QFile out(target);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      out.remove();
      throw data::DbError(QStringLiteral("Write on \"%1\" failed: %2\nRESTORE DATABASE is terminating abnormally.")
                              .arg(target, out.errorString())
                              .toStdString());
    }
    const qint64 copied = copyRange(in, out, header.imageOffset, &sha);
    out.close();
    // The file may have changed since its header was read: the copy itself must match.
    if (copied >= 0 && (copied != header.imageLength || sha.result() != header.sha256)) {
      out.remove();
      badMedia(path);
    }
    if (copied < 0) {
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
    throw data::DbError(
        "Exclusive access could not be obtained because the database is in use.\n"
        "RESTORE DATABASE is terminating abnormally.");
  }
  const bool moved = std::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(file).constData()) == 0;
  try {
    old.exec("ROLLBACK");
  } catch (const data::DbError&) {
  }
  if (!moved) {
    QFile::remove(newFile);
    throw data::DbError(QStringLiteral("Cannot replace file '%1'.").arg(file).toStdString());
  }
}

}  // namespace mssql::detail
