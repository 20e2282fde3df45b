#include "platform/data/sqlite_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

// The first column of a one-row statement as text, "" when it gives none.
QByteArray firstValue(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  QByteArray value;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    value = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  return value;
}

// The database file's own bytes, read through SQLite's handle of it inside a read transaction
// (the shared lock keeps writers from committing meanwhile), so they are one moment of the
// database: far faster than SQLite's backup page by page. False, with no target, for a database
// in WAL mode (committed pages may lie outside the file) or when the copy fails.
bool copyFileWhileReading(sqlite3* db, const QString& target) {
  bool copied = false;
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  sqlite3_file* file = nullptr;
  // The first read takes the shared lock (waiting in the busy handler for a writer to commit).
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK &&
      firstValue(db, "PRAGMA journal_mode").toLower() != "wal" &&
      sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file != nullptr &&
      file->pMethods != nullptr) {
    const qint64 length =
        firstValue(db, "PRAGMA page_count").toLongLong() * firstValue(db, "PRAGMA page_size").toLongLong();
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    copied = out >= 0 && length > 0;
    std::vector<char> buffer(std::size_t(1) << 20);
    for (qint64 offset = 0; copied && offset < length;) {
      const int n = int(std::min<qint64>(qint64(buffer.size()), length - offset));
      copied = file->pMethods->xRead(file, buffer.data(), n, offset) == SQLITE_OK &&
               ::write(out, buffer.data(), std::size_t(n)) == n;
      offset += n;
    }
    if (out >= 0) copied = ::close(out) == 0 && copied;
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (!copied) QFile::remove(target);
  return copied;
}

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
  // Only a journal or log beside it needs the search for other users of the file.
  if (QFileInfo::exists(source + QStringLiteral("-journal")) || QFileInfo(source + QStringLiteral("-wal")).size() > 0)
    recoverAbandonedJournal(source);
  Handle from(source, SQLITE_OPEN_READONLY);
  if (copyFileWhileReading(from.get(), target)) return;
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
