#include "platform/data/sqlite_files.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/data/connection.h"

namespace data {
namespace {

// Processes other than this one that hold file open, found through /proc.
bool openElsewhere(const QString& canonical) {
  const QString self = QString::number(::getpid());
  const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& pid : processes) {
    if (pid == self || pid.isEmpty() || !pid.front().isDigit()) continue;
    QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
    // Another user's processes cannot be looked into; they cannot have the user's file open for writing
    // without the user's rights anyway.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      if (QFile::symLinkTarget(fds.filePath(fd)) == canonical) return true;
  }
  return false;
}

class Handle {
 public:
  Handle(const QString& file, int flags) {
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, flags, nullptr) != SQLITE_OK)
      throw DbError("Kan ikke åpne databasen \"" + file.toStdString() + "\": " + sqlite3_errmsg(db_));
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Handle() { sqlite3_close_v2(db_); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

bool isSqliteDatabase(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

const QStringList& journalSuffixes() {
  static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
  return suffixes;
}

bool recoverAbandonedJournal(const QString& file) {
  const QString canonical = QFileInfo(file).canonicalFilePath();
  if (!canonical.isEmpty() && openElsewhere(canonical)) return false;
  const bool journal = QFileInfo::exists(file + QStringLiteral("-journal"));
  const bool log = QFileInfo(file + QStringLiteral("-wal")).size() > 0;
  if (!journal && !log) return true;
  // A read-only open refuses a hot journal; the first read of a read-write one rolls it back, and
  // reads a log's committed transactions, which the checkpoint then writes into the file.
  Handle db(file, SQLITE_OPEN_READWRITE);
  const char* statement = log ? "PRAGMA wal_checkpoint(TRUNCATE)" : "SELECT count(*) FROM sqlite_master";
  if (sqlite3_exec(db.get(), statement, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw DbError("Kan ikke åpne databasen \"" + file.toStdString() + "\": " + sqlite3_errmsg(db.get()));
  return true;
}

QString databaseInUse(const QString& file) {
  return recoverAbandonedJournal(file) ? QString() : QStringLiteral("et annet program har den åpen");
}

void copyDatabase(const QString& source, const QString& target) {
  QFile::remove(target);
  recoverAbandonedJournal(source);
  Handle from(source, SQLITE_OPEN_READONLY);
  Handle to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!backup) throw DbError(std::string("Kan ikke kopiere databasen: ") + sqlite3_errmsg(to.get()));
  int rc = SQLITE_OK;
  // All pages in one step: one read transaction, so the copy is one moment of the database.
  for (int attempt = 0; attempt < 3; ++attempt) {
    rc = sqlite3_backup_step(backup, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    QThread::msleep(100);
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    const std::string why = sqlite3_errstr(rc);
    QFile::remove(target);
    throw DbError("Kan ikke kopiere databasen \"" + source.toStdString() + "\": " + why);
  }
}

}  // namespace data
