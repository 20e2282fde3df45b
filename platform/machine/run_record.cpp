/*
 * Records, for each process, the temporary files and folders it makes and the notes it leaves, so
 * that a later process can clean up after a run that died. Each process makes a run folder (its
 * pid plus random letters) in a shared records folder, holds an flock on it while it lives, and
 * appends one line per change to the log inside it. A run folder whose lock can be taken belongs
 * to a gone run. Sweeps replay that run's log, remove what it still records, then remove the
 * folder, unless notes remain for forEachDeadRun to hand to a visitor first.
 */
#include "platform/machine/run_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/machine/roots.h"
#include "platform/machine/system.h"

namespace machine {
namespace {

// The log's name inside a run folder; isNoteName excludes it, so the log is never taken for a
// note.
const char kLog[] = "temporaries";

QString randomLetters(int count) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString text;
  for (int i = 0; i < count; ++i) text += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
  return text;
}

bool writeAll(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
    // EINTR retries the same write, a short write goes on from where it stopped, and a zero or
    // failing write gives up.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// A missing file or a link gives an empty array, and a read error keeps what came before it, so a
// missing log reads as no temporaries.
QByteArray readAll(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, n);
  }
  ::close(fd);
  return bytes;
}

// The leading dot also hides the ".name.new" files that writeNoteIn fills before renaming them.
bool isNoteName(const char* name) { return name[0] != '.' && std::strcmp(name, kLog) != 0; }

// Removes name below dirFd with everything in it; links are removed, never followed.
void removeTreeAt(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Opening as a directory without following links fails for files and links alike, which are then
  // unlinked; a directory that cannot be opened stays.
  if (fd < 0) {
    ::unlinkat(dirFd, name, 0);
    return;
  }
  if (DIR* dir = ::fdopendir(fd)) {
    // All names are collected before any is removed, since entries removed while readdir walks the
    // directory may be skipped or repeated.
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.emplace_back(e->d_name);
    for (const std::string& entry : entries) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        removeTreeAt(::dirfd(dir), entry.c_str());
      else
        ::unlinkat(::dirfd(dir), entry.c_str(), 0);
    }
    ::closedir(dir);
  } else {
    ::close(fd);
  }
  ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// The temporaries a record's log leaves recorded, in the order recorded.
std::vector<std::pair<QByteArray, char>> liveTemporaries(const QByteArray& log) {
  std::vector<std::pair<QByteArray, char>> live;
  std::map<QByteArray, std::size_t> at;
  for (const QByteArray& line : log.split('\n')) {
    if (line.size() < 3 || line[1] != ' ') continue;  // a line cut short by a kill included
    const QByteArray path = QByteArray::fromPercentEncoding(line.mid(2));
    if (line[0] == '-') {
      if (const auto found = at.find(path); found != at.end()) {
        // Clearing instead of erasing keeps the indices stored in at valid; cleared entries are
        // dropped at the end.
        live[found->second].first.clear();
        at.erase(found);
      }
    } else if (!at.count(path)) {
      at[path] = live.size();
      live.emplace_back(path, line[0]);
    }
  }
  std::erase_if(live, [](const auto& entry) { return entry.first.isEmpty(); });
  return live;
}

// Removes what a gone run recorded: files and folders it made, then the folders it made for them
// once they are empty, deepest first. Only this user's, and never through a link.
int removeTemporaries(const QByteArray& log) {
  int removed = 0;
  std::vector<QByteArray> madeFolders;
  for (const auto& [path, kind] : liveTemporaries(log)) {
    struct stat st {};
    // lstat never follows a link; a path that is gone, or is owned by another effective user, is
    // skipped, as is one whose type no longer matches its recorded kind.
    if (::lstat(path.constData(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    if (kind == char(RunRecord::Kind::File) && S_ISREG(st.st_mode)) {
      if (::unlink(path.constData()) == 0) ++removed;
    } else if (kind == char(RunRecord::Kind::Folder) && S_ISDIR(st.st_mode)) {
      removeTreeAt(AT_FDCWD, path.constData());
      ++removed;
    } else if (kind == char(RunRecord::Kind::MadeFolder) && S_ISDIR(st.st_mode)) {
      madeFolders.push_back(path);
    }
  }
  // Longest path first puts a child before its parent, so "a/b" is tried before "a"; rmdir keeps
  // any folder that is not yet empty.
  std::sort(madeFolders.begin(), madeFolders.end(),
            [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
  for (const QByteArray& folder : madeFolders)
    if (::rmdir(folder.constData()) == 0) ++removed;
  return removed;
}

// A run folder of this user locked for us, or -1 when it is not one or its run still holds it.
int lockRun(const QByteArray& folder) {
  struct stat st {};
  if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return -1;
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat locked {};
  // The non-blocking lock fails while the owning run still holds it; matching device and inode
  // makes sure the locked folder is the one lstat checked, not one put there in between.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &locked) != 0 || locked.st_ino != st.st_ino ||
      locked.st_dev != st.st_dev) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool hasNotes(int fd) {
  // Reading through a duplicate lets closedir close the duplicate only, leaving fd and its lock to
  // the caller.
  const int dup = ::dup(fd);
  DIR* dir = dup < 0 ? nullptr : ::fdopendir(dup);
  if (dir == nullptr) {
    if (dup >= 0) ::close(dup);
    return true;  // cannot tell: left alone
  }
  ::rewinddir(dir);  // the copy shares its position with fd
  bool notes = false;
  while (dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && isNoteName(e->d_name)) notes = true;
  ::closedir(dir);
  return notes;
}

// Removes a locked dead run's temporaries and its record; gives how many temporaries went.
int sweepRun(int fd, const QByteArray& folder) {
  // The log is read through the locked descriptor; then the whole folder, notes included, is
  // removed by path.
  const int removed = removeTemporaries(readAll(fd, kLog));
  removeTreeAt(AT_FDCWD, folder.constData());
  return removed;
}

// The run folders in the records folder.
QList<QByteArray> runFolders() {
  QList<QByteArray> folders;
  const QByteArray records = QFile::encodeName(recordsFolder());
  DIR* dir = ::opendir(records.constData());
  if (dir == nullptr) return folders;
  while (dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') folders << records + '/' + e->d_name;
  ::closedir(dir);
  return folders;
}

// This process's record.
struct OwnRecord {
  QString records;  // the records folder it lives in
  QByteArray folder;
  int lockFd = -1;
  int logFd = -1;
  // Paths added and not yet forgotten, with their kind; together with notes they decide when
  // removeIfEmpty removes the record.
  std::map<QByteArray, char> live;
  std::set<QString> notes;

  ~OwnRecord() { close(); }

  void close() {
    if (logFd >= 0) ::close(logFd);
    // Closing lockFd drops the flock, after which any sweep may take the folder as a gone run's.
    if (lockFd >= 0) ::close(lockFd);
    logFd = lockFd = -1;
  }
  // Nothing left to finish or clean up: the record goes.
  void removeIfEmpty() {
    if (!live.empty() || !notes.empty()) return;
    removeTreeAt(AT_FDCWD, folder.constData());
    close();
  }
  void append(char op, const QByteArray& path) {
    // Percent-encoding the path, with '/' left as is, keeps a newline in a name from splitting the
    // one-line entries that liveTemporaries reads back.
    const QByteArray line = op + QByteArray(" ") + path.toPercentEncoding("/") + '\n';
    if (!writeAll(logFd, line))
      throw RecordError(
          QStringLiteral("Kan ikke skrive i \"%1\": %2.").arg(QFile::decodeName(folder), systemErrorText(errno)));
  }
};

std::mutex gMutex;
std::unique_ptr<OwnRecord> gRecord;

// Writes a note whole into a run's folder: a reader sees the old text or the new one.
void writeNoteIn(int folderFd, const QString& folder, const QString& name, const QByteArray& text) {
  const QByteArray native = QFile::encodeName(name);
  const QByteArray temp = '.' + native + ".new";
  const int fd = ::openat(folderFd, temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  // fsync comes before the rename, so the note's name never points at text not yet on disk; error
  // keeps the first failure's errno, since close may change it.
  bool written = fd >= 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (fd >= 0) ::close(fd);
  if (written && ::renameat(folderFd, temp.constData(), folderFd, native.constData()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlinkat(folderFd, temp.constData(), 0);
    throw RecordError(QStringLiteral("Kan ikke skrive i \"%1\": %2.").arg(folder, systemErrorText(error)));
  }
}

[[noreturn]] void recordFailed(const QString& path, int error) {
  throw RecordError(QStringLiteral("Kan ikke lage \"%1\": %2.").arg(path, systemErrorText(error)));
}

// This process's record in the current machine root, made when missing; gMutex held.
OwnRecord& ownRecord() {
  const QString records = recordsFolder();
  // Reused only while it holds its lock and lives in the current records folder; machineRoot reads
  // the environment, so a changed root makes a new record.
  if (gRecord && gRecord->lockFd >= 0 && gRecord->records == records) return *gRecord;
  gRecord.reset();  // another machine root: the old record is left to be swept as a gone run's
  if (!QDir().mkpath(machineRoot())) recordFailed(machineRoot(), errno);
  const QByteArray nativeRecords = QFile::encodeName(records);
  // Shared like a temporary folder: everyone may add a run, nobody may touch another user's.
  if (::mkdir(nativeRecords.constData(), 01777) == 0)
    ::chmod(nativeRecords.constData(), 01777);
  else if (errno != EEXIST)
    recordFailed(records, errno);
  auto record = std::make_unique<OwnRecord>();
  record->records = records;
  // Up to 100 tries to find a folder name that is free and lockable.
  for (int attempt = 0; attempt < 100 && record->lockFd < 0; ++attempt) {
    const QByteArray folder =
        nativeRecords + '/' + QByteArray::number(qint64(::getpid())) + '-' + randomLetters(8).toLatin1();
    if (::mkdir(folder.constData(), 0700) != 0) {
      if (errno == EEXIST) continue;
      recordFailed(QFile::decodeName(folder), errno);
    }
    // A sweep may take a fresh folder for a gone run's before it is locked: then another is made.
    record->lockFd = lockRun(folder);
    record->folder = folder;
  }
  if (record->lockFd < 0) recordFailed(records, EAGAIN);
  // Opened relative to the locked folder, with O_APPEND so each line lands at the end.
  record->logFd = ::openat(record->lockFd, kLog, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (record->logFd < 0) recordFailed(QFile::decodeName(record->folder), errno);
  // Stored only once complete; on a failure above, the half-made record is destroyed, which
  // unlocks any folder already made and leaves it to a sweep.
  gRecord = std::move(record);
  return *gRecord;
}

}  // namespace

QString recordsFolder() { return machineRoot() + QStringLiteral("/records"); }

void RunRecord::addTemporary(const QString& path, Kind kind) {
  std::lock_guard lock(gMutex);
  OwnRecord& record = ownRecord();
  const QByteArray native = QFile::encodeName(path);
  // Logged before being added to live, so that when append throws, live never holds a path that
  // the log lacks.
  record.append(char(kind), native);
  record.live[native] = char(kind);
}

void RunRecord::forgetTemporary(const QString& path) {
  std::lock_guard lock(gMutex);
  if (!gRecord || gRecord->lockFd < 0) return;
  const QByteArray native = QFile::encodeName(path);
  // Only paths this process still holds are logged as forgotten, so a repeated or unknown path
  // writes nothing.
  if (gRecord->live.erase(native) == 0) return;
  try {
    gRecord->append('-', native);
  } catch (const RecordError&) {
    // still recorded: a later sweep finds nothing there, or removes what is left
  }
  // Forgetting the last temporary while no notes remain removes the run folder; the next
  // addTemporary makes a new one.
  gRecord->removeIfEmpty();
}

void RunRecord::writeNote(const QString& name, const QByteArray& text) {
  std::lock_guard lock(gMutex);
  OwnRecord& record = ownRecord();
  // The note enters notes only once written, so a failed write still lets the record be removed.
  writeNoteIn(record.lockFd, QFile::decodeName(record.folder), name, text);
  record.notes.insert(name);
}

void RunRecord::removeNote(const QString& name) {
  std::lock_guard lock(gMutex);
  if (!gRecord || gRecord->lockFd < 0 || gRecord->notes.erase(name) == 0) return;
  ::unlinkat(gRecord->lockFd, QFile::encodeName(name).constData(), 0);
  gRecord->removeIfEmpty();
}

TemporaryFile::~TemporaryFile() { remove(); }

// The moved-from file keeps neither descriptor nor path, so its destructor neither closes nor
// removes anything.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), native_(std::move(other.native_)) {
  other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    remove();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    native_ = std::move(other.native_);
    other.path_.clear();
  }
  return *this;
}

// Gives 0; the errno of the first failure other than an existing name; or EEXIST when 100 random
// names were all taken.
int TemporaryFile::create(const QString& folder, const QString& prefix, mode_t mode) {
  remove();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = folder + u'/' + prefix + randomLetters(10);
    // Recorded before the O_EXCL open, so a kill right after creation still leaves the file to a
    // sweep; any failure forgets it again.
    RunRecord::addTemporary(path, RunRecord::Kind::File);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      const int error = errno;
      RunRecord::forgetTemporary(path);
      if (error == EEXIST) continue;
      return error;
    }
    fd_ = fd;
    path_ = path;
    native_ = native;
    return 0;
  }
  return EEXIST;
}

int TemporaryFile::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

void TemporaryFile::keep() {
  // The file stays on disk; with its path out of the record, neither a sweep nor remove() deletes
  // it.
  if (path_.isEmpty()) return;
  RunRecord::forgetTemporary(path_);
  path_.clear();
}

void TemporaryFile::remove() {
  close();
  if (path_.isEmpty()) return;
  ::unlink(native_.constData());
  RunRecord::forgetTemporary(path_);
  path_.clear();
}

int createTemporaryFolder(const QString& path) {
  // Recorded before mkdir, as for files; a failure forgets it and returns errno.
  RunRecord::addTemporary(path, RunRecord::Kind::Folder);
  if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) return 0;
  const int error = errno;
  RunRecord::forgetTemporary(path);
  return error;
}

void removeTemporaryFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  // Only a real directory is removed; a link or file at the path is left, yet the path is
  // forgotten either way.
  if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) removeTreeAt(AT_FDCWD, native.constData());
  RunRecord::forgetTemporary(path);
}

QStringList DeadRun::notes() const {
  QStringList names;
  DIR* dir = ::opendir(QFile::encodeName(folder_).constData());
  if (dir == nullptr) return names;
  while (dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && isNoteName(e->d_name))
      names << QFile::decodeName(e->d_name);
  ::closedir(dir);
  names.sort();
  return names;
}

QByteArray DeadRun::note(const QString& name) const {
  return readAll(AT_FDCWD, QFile::encodeName(folder_ + u'/' + name).constData());
}

void DeadRun::writeNote(const QString& name, const QByteArray& text) {
  const int fd = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw RecordError(QStringLiteral("Kan ikke skrive i \"%1\": %2.").arg(folder_, systemErrorText(errno)));
  try {
    writeNoteIn(fd, folder_, name, text);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void DeadRun::removeNote(const QString& name) { ::unlink(QFile::encodeName(folder_ + u'/' + name).constData()); }

void forEachDeadRun(const std::function<void(DeadRun&)>& visit) {
  for (const QByteArray& folder : runFolders()) {
    const int fd = lockRun(folder);
    if (fd < 0) continue;
    // Only runs with notes go to visit, and each stays locked during the visit; if the visitor
    // removes every note, the run is swept at once, otherwise it waits for a later pass.
    if (hasNotes(fd)) {
      DeadRun run(QFile::decodeName(folder));
      try {
        visit(run);
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
    if (!hasNotes(fd)) sweepRun(fd, folder);
    ::close(fd);
  }
}

int sweepDeadRuns() {
  int removed = 0;
  for (const QByteArray& folder : runFolders()) {
    const int fd = lockRun(folder);
    if (fd < 0) continue;
    // Runs with notes are never swept here.
    if (!hasNotes(fd)) removed += sweepRun(fd, folder);
    ::close(fd);
  }
  return removed;
}

// Reads every run folder of this user without locking, this process's own and live runs' included,
// and keeps the device and inode of each recorded file that exists now.
RecordedTemporaries::RecordedTemporaries() {
  for (const QByteArray& folder : runFolders()) {
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    for (const auto& [path, kind] : liveTemporaries(readAll(AT_FDCWD, (folder + '/' + kLog).constData()))) {
      struct stat file {};
      if (kind == char(RunRecord::Kind::File) && ::lstat(path.constData(), &file) == 0)
        files_.insert({file.st_dev, file.st_ino});
    }
  }
}

}  // namespace machine
