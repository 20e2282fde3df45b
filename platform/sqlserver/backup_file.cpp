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
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/machine/run_record.h"
#include "platform/sqlserver/client.h"
#include "platform/sqlserver/sqlite_util.h"

namespace mssql {

struct BackupProgress::State {
  QString path;
  std::mutex mutex;
  std::condition_variable changed;
  bool begun = false;
  bool ended = false;
  bool succeeded = false;
  bool headerWritten = false;  // with the image's checksum
  int fd = -1;
  qint64 size = 0;
  qint64 header = 0;   // the bytes rewritten when complete
  qint64 written = 0;  // the bytes from the header on in the file

  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

std::mutex gFollowedMutex;
std::vector<std::weak_ptr<BackupProgress::State>> gFollowed;

QString followedKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

BackupProgress::BackupProgress(const QString& path) : state_(std::make_shared<State>()) {
  state_->path = followedKey(path);
  std::lock_guard lock(gFollowedMutex);
  std::erase_if(gFollowed, [](const std::weak_ptr<State>& s) { return s.expired(); });
  gFollowed.push_back(state_);
}

BackupProgress::~BackupProgress() { statementEnded(); }

bool BackupProgress::waitBegun() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->begun || state_->ended; });
  return state_->begun;
}

int BackupProgress::fd() const { return state_->fd; }

qint64 BackupProgress::size() const { return state_->size; }

bool BackupProgress::waitFinal(qint64 from, qint64 to) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.ended || (from >= s.header ? s.written >= to : s.headerWritten); });
  return s.succeeded || !s.ended;
}

bool BackupProgress::waitComplete() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.ended; });
  return s.succeeded;
}

void BackupProgress::statementEnded() {
  {
    std::lock_guard lock(state_->mutex);
    state_->ended = true;
  }
  state_->changed.notify_all();
}

namespace detail {
namespace {

// Tells a BackupProgress following the path, if any, how the BACKUP goes; ends it however the
// BACKUP ends, succeeded only when told.
class ProgressReport {
 public:
  explicit ProgressReport(const QString& path) {
    const QString key = followedKey(path);
    std::lock_guard lock(gFollowedMutex);
    for (const std::weak_ptr<BackupProgress::State>& w : gFollowed)
      if (auto s = w.lock(); s && s->path == key) state_ = s;
  }
  ~ProgressReport() {
    update([](BackupProgress::State& s) { s.ended = true; });
  }
  ProgressReport(const ProgressReport&) = delete;
  ProgressReport& operator=(const ProgressReport&) = delete;

  void setFile(const QString& file) { file_ = file; }
  void begun(qint64 size, qint64 header) {
    if (!state_) return;
    const int fd = ::open(QFile::encodeName(file_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;  // not followed: the reader takes the finished file
    update([&](BackupProgress::State& s) {
      s.fd = fd;
      s.size = size;
      s.header = header;
      s.written = header;
      s.begun = true;
    });
  }
  void written(qint64 end) {
    update([&](BackupProgress::State& s) { s.written = end; });
  }
  void headerWritten() {
    update([](BackupProgress::State& s) { s.headerWritten = true; });
  }
  void succeeded() {
    update([](BackupProgress::State& s) { s.succeeded = s.begun; });
  }

 private:
  template <class F>
  void update(F f) {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->ended) return;
      f(*state_);
    }
    state_->changed.notify_all();
  }

  std::shared_ptr<BackupProgress::State> state_;
  QString file_;
};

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

// The image's checksum, taken from the file as another thread writes it there (told by grown()):
// what is hashed is what the file holds. A backup of this build holds the SHA-256 of the SHA-256s
// of the image's mebibytes, hashed on several threads; an earlier build's, the SHA-256 of the
// image, hashed on one.
class FileHash {
 public:
  static constexpr qint64 kBlock = qint64(1) << 20;

  FileHash(int fd, qint64 start, bool perMebibyte) : fd_(fd), start_(start), perMebibyte_(perMebibyte) {
    // A few threads keep up with the copy; more would only take cores from it and from the archive.
    const int threads = perMebibyte ? int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u)) : 1;
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
  }
  ~FileHash() { stop(); }
  FileHash(const FileHash&) = delete;
  FileHash& operator=(const FileHash&) = delete;

  // The image's bytes before end are in the file.
  void grown(qint64 end) {
    {
      std::lock_guard lock(mutex_);
      end_ = end;
    }
    more_.notify_all();
  }
  // Once every byte told is hashed; empty when the file could not be read.
  QByteArray result() {
    stop();
    if (failed_) return {};
    QByteArray digest(32, '\0');
    if (!perMebibyte_) {
      unsigned int length = 0;
      EVP_DigestFinal_ex(whole_.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
      return digest;
    }
    QByteArray all;
    for (const QByteArray& d : digests_) all += d;
    EVP_Digest(all.constData(), std::size_t(all.size()), reinterpret_cast<unsigned char*>(digest.data()), nullptr,
               EVP_sha256(), nullptr);
    return digest;
  }

 private:
  struct FreeContext {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };

  void stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    more_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  bool read(char* buffer, qint64 from, qint64 length) {
    for (qint64 got = 0; got < length;) {
      const ssize_t n = ::pread(fd_, buffer + got, std::size_t(length - got), start_ + from + got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += n;
    }
    return true;
  }
  // Mebibytes in turn, each once it is whole in the file (the last once the writer is done); the
  // image as one stream on one thread, in the order the bytes come.
  void run() {
    std::vector<char> buffer(std::size_t(kBlock), '\0');
    for (;;) {
      qint64 from, to;
      {
        std::unique_lock lock(mutex_);
        const qint64 step = perMebibyte_ ? kBlock : 1;
        more_.wait(lock, [&] { return failed_ || end_ >= next_ + step || done_; });
        if (failed_ || next_ >= end_) return;  // done, and every byte told taken
        from = next_;
        to = std::min(next_ + kBlock, end_);
        next_ = to;
      }
      if (!read(buffer.data(), from, to - from)) {
        std::lock_guard lock(mutex_);
        failed_ = true;
        more_.notify_all();
        return;
      }
      if (!perMebibyte_) {
        EVP_DigestUpdate(whole_.get(), buffer.data(), std::size_t(to - from));
        continue;
      }
      QByteArray digest(32, '\0');
      EVP_Digest(buffer.data(), std::size_t(to - from), reinterpret_cast<unsigned char*>(digest.data()), nullptr,
                 EVP_sha256(), nullptr);
      std::lock_guard lock(mutex_);
      const auto block = std::size_t(from / kBlock);
      if (digests_.size() <= block) digests_.resize(block + 1);
      digests_[block] = digest;
    }
  }

  int fd_;
  qint64 start_;
  bool perMebibyte_;
  std::unique_ptr<EVP_MD_CTX, FreeContext> whole_{[] {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestInit_ex(c, EVP_sha256(), nullptr);
    return c;
  }()};
  std::vector<QByteArray> digests_;
  qint64 end_ = 0;   // bytes of the image in the file
  qint64 next_ = 0;  // the first byte no thread has taken
  bool done_ = false;
  bool failed_ = false;
  std::mutex mutex_;
  std::condition_variable more_;
  std::vector<std::thread> threads_;
};

// Copies from offset to the end, telling hash of each step; gives the bytes copied, or -1 on a
// read or write error.
qint64 copyRange(QFile& from, QFile& to, qint64 offset, FileHash& hash) {
  if (!from.seek(offset)) return -1;
  std::vector<char> buffer(std::size_t(1) << 20);
  qint64 copied = 0;
  for (;;) {
    const qint64 n = from.read(buffer.data(), qint64(buffer.size()));
    if (n < 0) return -1;
    if (n == 0) return copied;
    if (to.write(buffer.data(), n) != n || !to.flush()) return -1;
    copied += n;
    hash.grown(copied);
  }
}

// Copies from offset of in to the end onto out's position, in the kernel where it can, telling
// hash of each step; gives the bytes copied, or -1 with errno set.
qint64 copyImage(int in, qint64 offset, int out, FileHash& hash) {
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
         "\nlength=" + QByteArray::number(length) + "\nsha256mib=" + sha256.toHex() + "\n\n";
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

// The digest of the image written to out, read back; throws the write's error when it cannot be.
QByteArray imageDigest(FileHash& hash, const QFile& out) {
  const QByteArray digest = hash.result();
  if (digest.isEmpty()) writeFailed(out.fileName(), QStringLiteral("the copy could not be read back"));
  return digest;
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
  if (out.write(placeholder) != placeholder.size() || !out.flush()) writeFailed(out.fileName(), out.errorString());
  FileHash sha(out.handle(), placeholder.size(), true);
  if (copyRange(in, out, 0, sha) != in.size()) writeFailed(out.fileName(), out.errorString());
  const QByteArray header = headerText(databaseName, in.size(), imageDigest(sha, out));
  if (!out.seek(0) || out.write(header) != header.size()) writeFailed(out.fileName(), out.errorString());
}

// The database file itself, read through SQLite's own handle inside a read transaction: its
// shared lock keeps writers from committing meanwhile, so the bytes are one consistent state,
// read, hashed and written in one pass. False, with nothing written, for a database in WAL mode.
bool writeImageFromFile(Db& source, const QString& databaseName, QFile& out, ProgressReport& report) {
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
  if (out.write(placeholder) != placeholder.size() || !out.flush()) writeFailed(out.fileName(), out.errorString());
  report.begun(placeholder.size() + length, placeholder.size());
  FileHash sha(out.handle(), placeholder.size(), true);
  std::vector<char> buffer(std::size_t(1) << 20);
  for (qint64 offset = 0; offset < length;) {
    const int n = int(std::min<qint64>(qint64(buffer.size()), length - offset));
    if (file->pMethods->xRead(file, buffer.data(), n, offset) != SQLITE_OK)
      throw data::DbError("BACKUP DATABASE failed: the database file could not be read.");
    if (out.write(buffer.data(), n) != n || !out.flush()) writeFailed(out.fileName(), out.errorString());
    // The disk starts on what is written at once, so the flush at the end has little left to wait for.
    ::sync_file_range(out.handle(), placeholder.size() + offset, n, SYNC_FILE_RANGE_WRITE);
    offset += n;
    sha.grown(offset);
    report.written(placeholder.size() + offset);
  }
  const QByteArray header = headerText(databaseName, length, imageDigest(sha, out));
  if (header.size() != placeholder.size() || !out.seek(0) || out.write(header) != header.size() || !out.flush())
    writeFailed(out.fileName(), out.errorString());
  report.headerWritten();
  return true;
}

}  // namespace

void backupDatabase(const QString& databaseFile, const QString& databaseName, const QString& path) {
  ProgressReport report(path);
  const QFileInfo target(path);
  if (path.isEmpty() || !target.dir().exists()) cannotOpen(path, "BACKUP DATABASE", 3);
  if (target.isDir()) cannotOpen(path, "BACKUP DATABASE", 5);
  // Written beside the target and renamed over it when complete; a killed run's is swept by record.
  machine::sweepDeadRuns();
  machine::TemporaryFile part = temporaryBeside(path, QStringLiteral("part"), "BACKUP DATABASE");
  Db source(databaseFile, false);
  QFile out;
  if (!out.open(part.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) cannotOpen(path, "BACKUP DATABASE", 5);
  report.setFile(part.path());
  if (!writeImageFromFile(source, databaseName, out, report))
    writeImageThroughBackupApi(source, databaseName, out, path);
  const bool written = out.flush() && ::fsync(part.fd()) == 0;
  const QString why = out.errorString();
  out.close();
  if (!written || std::rename(part.nativePath().constData(), QFile::encodeName(path).constData()) != 0)
    writeFailed(path, written ? QString::fromLocal8Bit(std::strerror(errno)) : why);
  part.keep();
  report.succeeded();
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
    else if (text.startsWith("sha256mib=")) {
      h.sha256 = QByteArray::fromHex(text.mid(10).toLatin1());
      h.perMebibyte = true;
    }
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
  FileHash sha(temp.fd(), 0, header.perMebibyte);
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

}  // namespace detail
}  // namespace mssql
