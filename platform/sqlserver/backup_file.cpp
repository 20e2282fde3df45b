#include "platform/sqlserver/backup_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/machine/run_record.h"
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

// SHA-256 through OpenSSL (the processor's SHA instructions where it has them), computed on a
// thread of its own while the caller reads and writes: a copy takes about as long as the slower
// of the two instead of both. add() hands over bytes that must stay as they are until settled().
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
    thread_ = std::thread([this] { run(); });
  }
  ~Sha256() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
    EVP_MD_CTX_free(ctx_);
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(const char* data, std::size_t length) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return data_ == nullptr; });
    data_ = data;
    length_ = length;
    lock.unlock();
    work_.notify_one();
  }
  // Waits until the bytes handed over are hashed.
  void settled() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return data_ == nullptr; });
  }
  QByteArray result() {
    settled();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return data_ != nullptr || stopping_; });
      if (data_ == nullptr) return;
      lock.unlock();
      EVP_DigestUpdate(ctx_, data_, length_);
      lock.lock();
      data_ = nullptr;
      idle_.notify_one();
    }
  }

  EVP_MD_CTX* ctx_;
  const char* data_ = nullptr;
  std::size_t length_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::thread thread_;
};

// Two buffers taken in turn: one is read into while the hash thread still reads the other.
struct CopyBuffers {
  std::vector<char> buffers[2] = {std::vector<char>(1 << 20), std::vector<char>(1 << 20)};
  int turn = 0;
  std::vector<char>& next() { return buffers[turn++ % 2]; }
};

// Copies from offset to the end; gives the bytes copied, or -1 on a read or write error.
qint64 copyRange(QFile& from, QIODevice& to, qint64 offset, Sha256* hash) {
  if (!from.seek(offset)) return -1;
  CopyBuffers buffers;
  struct Settle {
    Sha256* hash;
    ~Settle() {
      if (hash) hash->settled();  // before the buffers go
    }
  } settle{hash};
  qint64 copied = 0;
  for (;;) {
    std::vector<char>& buffer = buffers.next();
    const qint64 n = from.read(buffer.data(), qint64(buffer.size()));
    if (n < 0) return -1;
    if (n == 0) return copied;
    if (hash) hash->add(buffer.data(), std::size_t(n));
    if (to.write(buffer.data(), n) != n) return -1;
    copied += n;
  }
}

// SHA-256 of a file's bytes as another thread writes them into it (told by grown()), read back by
// position on a thread of its own: what is hashed is what the file holds.
class CopyHash {
 public:
  explicit CopyHash(int fd) : fd_(fd), ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
    thread_ = std::thread([this] { run(); });
  }
  ~CopyHash() {
    stop();
    EVP_MD_CTX_free(ctx_);
  }
  CopyHash(const CopyHash&) = delete;
  CopyHash& operator=(const CopyHash&) = delete;
  void grown(qint64 end) {
    {
      std::lock_guard lock(mutex_);
      end_ = end;
    }
    more_.notify_one();
  }
  // Once every byte told is hashed; empty when the file could not be read.
  QByteArray result() {
    stop();
    if (failed_) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    more_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  void run() {
    std::vector<char> buffer(1 << 20);
    qint64 at = 0;
    for (;;) {
      qint64 end;
      {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [&] { return end_ > at || done_; });
        end = end_;
        if (at >= end) return;  // done, and every byte told hashed
      }
      while (at < end) {
        const ssize_t n =
            ::pread(fd_, buffer.data(), std::size_t(std::min<qint64>(qint64(buffer.size()), end - at)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failed_ = true;
          return;
        }
        EVP_DigestUpdate(ctx_, buffer.data(), std::size_t(n));
        at += n;
      }
    }
  }

  int fd_;
  EVP_MD_CTX* ctx_;
  qint64 end_ = 0;
  bool done_ = false;
  bool failed_ = false;  // written by the thread, read after it is joined
  std::mutex mutex_;
  std::condition_variable more_;
  std::thread thread_;
};

// Copies from offset of in to the end onto out's position, in the kernel where it can, telling
// hash of each step; gives the bytes copied, or -1 with errno set.
qint64 copyImage(int in, qint64 offset, int out, CopyHash& hash) {
  off_t from = offset;
  qint64 copied = 0;
  bool kernel = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n;
    if (kernel) {
      n = ::copy_file_range(in, &from, out, nullptr, std::size_t(8) << 20, 0);
      if (n < 0 && copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel = false;
        continue;
      }
    } else {
      buffer.resize(std::size_t(1) << 20);
      n = ::pread(in, buffer.data(), buffer.size(), from);
      for (ssize_t done = 0; n > 0 && done < n;) {
        const ssize_t w = ::write(out, buffer.data() + done, std::size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return -1;
        done += w;
      }
      if (n > 0) from += n;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return copied;
    copied += n;
    hash.grown(copied);
  }
}

QByteArray headerText(const QString& databaseName, qint64 length, const QByteArray& sha256) {
  return QByteArray(kBackupMagic) + "\ndatabase=" + databaseName.toUtf8() +
         "\ncreated=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() +
         "\nlength=" + QByteArray::number(length) + "\nsha256=" + sha256.toHex() + "\n\n";
}

[[noreturn]] void writeFailed(const QString& path, const QString& why) {
  throw data::DbError(QStringLiteral("Write on \"%1\" failed: %2\nBACKUP DATABASE is terminating abnormally.")
                          .arg(path, why)
                          .toStdString());
}

// Runs step until it gives done, while writers hold the lock it needs (each try waits in SQLite's
// busy handler first): a busy writer can keep the lock for seconds at a time. Throws the server's
// time-out.
void stepWhileBusy(const std::function<int()>& step, int done) {
  int rc;
  QElapsedTimer waited;
  waited.start();
  while ((rc = step()) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (waited.elapsed() >= 6 * kBusyTimeoutMs) break;
    QThread::msleep(1);
  }
  if (rc == done) return;
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw data::DbError("Lock request time out period exceeded.");
  throw data::DbError(QStringLiteral("BACKUP DATABASE failed: %1").arg(sqlite3_errstr(rc)).toStdString());
}

// A temporary of this run beside path (recorded, made exclusively), for the statement's error.
machine::TemporaryFile temporaryBeside(const QString& path, const QString& tag, const char* statement) {
  const QFileInfo target(path);
  machine::TemporaryFile temp;
  try {
    if (temp.create(target.absolutePath(), target.fileName() + u'.' + tag + u'-') != 0) cannotOpen(path, statement, 5);
  } catch (const machine::RecordError& e) {
    throw data::DbError(e.message().toStdString());
  }
  return temp;
}

// A database in WAL mode has committed pages outside its file: copied through SQLite's backup.
void writeImageThroughBackupApi(Db& source, const QString& databaseName, QFile& out, const QString& path) {
  machine::TemporaryFile image = temporaryBeside(path, QStringLiteral("image"), "BACKUP DATABASE");
  image.close();
  {
    Db copy(image.path(), false);
    // Without a journal of its own: the copy is a temporary, nothing to roll back.
    copy.exec("PRAGMA journal_mode = OFF");
    sqlite3_backup* b = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
    if (!b) throw data::DbError(sqlite3_errmsg(copy.handle()));
    // All pages in one step, so the copy is one consistent state of the source.
    try {
      stepWhileBusy([b] { return sqlite3_backup_step(b, -1); }, SQLITE_DONE);
    } catch (...) {
      sqlite3_backup_finish(b);
      throw;
    }
    sqlite3_backup_finish(b);
  }
  QFile in(image.path());
  if (!in.open(QIODevice::ReadOnly)) writeFailed(out.fileName(), in.errorString());
  const QByteArray placeholder = headerText(databaseName, in.size(), QByteArray(32, '\0'));
  Sha256 sha;
  if (out.write(placeholder) != placeholder.size() || copyRange(in, out, 0, &sha) != in.size())
    writeFailed(out.fileName(), out.errorString());
  const QByteArray header = headerText(databaseName, in.size(), sha.result());
  if (!out.seek(0) || out.write(header) != header.size()) writeFailed(out.fileName(), out.errorString());
}

// The database file itself, read through SQLite's own handle inside a read transaction: its
// shared lock keeps writers from committing meanwhile, so the bytes are one consistent state,
// read, hashed and written in one pass. False, with nothing written, for a database in WAL mode.
bool writeImageFromFile(Db& source, const QString& databaseName, QFile& out) {
  source.exec("BEGIN");
  struct EndRead {
    sqlite3* h;
    ~EndRead() { sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr); }
  } endRead{source.handle()};
  // The first read takes the shared lock.
  stepWhileBusy(
      [&] { return sqlite3_exec(source.handle(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr); },
      SQLITE_OK);
  if (source.scalar("PRAGMA journal_mode").toString().compare("wal", Qt::CaseInsensitive) == 0) return false;
  const qint64 length =
      source.scalar("PRAGMA page_count").toLongLong() * source.scalar("PRAGMA page_size").toLongLong();
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(source.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr)
    throw data::DbError("BACKUP DATABASE failed: the database file could not be read.");
  // The checksum goes in when it is known; the header keeps its length.
  const QByteArray placeholder = headerText(databaseName, length, QByteArray(32, '\0'));
  if (out.write(placeholder) != placeholder.size()) writeFailed(out.fileName(), out.errorString());
  Sha256 sha;
  {
    CopyBuffers buffers;
    struct Settle {
      Sha256& hash;
      ~Settle() { hash.settled(); }  // before the buffers go
    } settle{sha};
    for (qint64 offset = 0; offset < length;) {
      std::vector<char>& buffer = buffers.next();
      const int n = int(std::min<qint64>(qint64(buffer.size()), length - offset));
      if (file->pMethods->xRead(file, buffer.data(), n, offset) != SQLITE_OK)
        throw data::DbError("BACKUP DATABASE failed: the database file could not be read.");
      sha.add(buffer.data(), std::size_t(n));
      if (out.write(buffer.data(), n) != n || !out.flush()) writeFailed(out.fileName(), out.errorString());
      // The disk starts on what is written at once, so the flush at the end has little left to wait for.
      ::sync_file_range(out.handle(), placeholder.size() + offset, n, SYNC_FILE_RANGE_WRITE);
      offset += n;
    }
  }
  const QByteArray header = headerText(databaseName, length, sha.result());
  if (header.size() != placeholder.size() || !out.seek(0) || out.write(header) != header.size())
    writeFailed(out.fileName(), out.errorString());
  return true;
}

}  // namespace

void backupDatabase(const QString& databaseFile, const QString& databaseName, const QString& path) {
  const QFileInfo target(path);
  if (path.isEmpty() || !target.dir().exists()) cannotOpen(path, "BACKUP DATABASE", 3);
  if (target.isDir()) cannotOpen(path, "BACKUP DATABASE", 5);
  // Written beside the target and renamed over it when complete; a killed run's is swept by record.
  machine::sweepDeadRuns();
  machine::TemporaryFile part = temporaryBeside(path, QStringLiteral("part"), "BACKUP DATABASE");
  Db source(databaseFile, false);
  QFile out;
  if (!out.open(part.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) cannotOpen(path, "BACKUP DATABASE", 5);
  if (!writeImageFromFile(source, databaseName, out)) writeImageThroughBackupApi(source, databaseName, out, path);
  const bool written = out.flush() && ::fsync(part.fd()) == 0;
  const QString why = out.errorString();
  out.close();
  if (!written || std::rename(part.nativePath().constData(), QFile::encodeName(path).constData()) != 0)
    writeFailed(path, written ? QString::fromLocal8Bit(std::strerror(errno)) : why);
  part.keep();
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

machine::TemporaryFile extractBackupImage(const QString& path, const BackupHeader& header,
                                          const QString& databaseFile) {
  machine::TemporaryFile temp = temporaryBeside(databaseFile, QStringLiteral("restore"), "RESTORE DATABASE");
  const auto writeFailedOn = [&](const QString& why) {
    throw data::DbError(QStringLiteral("Write on \"%1\" failed: %2\nRESTORE DATABASE is terminating abnormally.")
                            .arg(temp.path(), why)
                            .toStdString());
  };
  // The image is copied in the kernel while a thread hashes what the copy holds; the copy is
  // checked as a database meanwhile. The file may have changed since its header was read: the
  // copy itself must match.
  const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) writeFailedOn(QString::fromLocal8Bit(std::strerror(errno)));
  CopyHash sha(temp.fd());
  const qint64 copied = copyImage(in, header.imageOffset, temp.fd(), sha);
  const int copyError = errno;
  ::close(in);
  if (copied < 0) writeFailedOn(QString::fromLocal8Bit(std::strerror(copyError)));
  // Opening the copy may make SQLite's files beside it for a moment: they are this run's too.
  const QString wal = temp.path() + QStringLiteral("-wal"), shm = temp.path() + QStringLiteral("-shm");
  machine::RunRecord::addTemporary(wal, machine::RunRecord::Kind::File);
  machine::RunRecord::addTemporary(shm, machine::RunRecord::Kind::File);
  bool whole = false;
  if (copied == header.imageLength) {
    try {
      Db check(temp.path(), false);
      check.exec("PRAGMA mmap_size = 1073741824");  // read in place, not copied page by page
      whole = check.scalar("PRAGMA quick_check").toString() == "ok";
    } catch (const data::DbError&) {
    }
  }
  machine::RunRecord::forgetTemporary(wal);
  machine::RunRecord::forgetTemporary(shm);
  const QByteArray digest = sha.result();
  temp.close();
  if (digest.isEmpty()) writeFailedOn(QStringLiteral("the copy could not be read back"));
  if (digest != header.sha256) whole = false;
  if (!whole) badMedia(path);
  return temp;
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
