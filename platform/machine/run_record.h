#pragma once
// What a run must clean up or finish should it be killed, kept where a restart does not remove it:
// <machine root>/records/<pid>-<letters>/, one folder a process, readable by its user only. The
// process holds a lock on its folder while it runs; the lock is freed when the process ends however
// it ends, so a folder whose lock can be taken is a run that is gone.
//
// - Temporaries: a file or folder is recorded before it is made, made exclusively (never through a
//   link someone planted, never an existing one), and forgotten once it is removed or put in place.
//   sweepDeadRuns() removes what dead runs recorded; nothing is ever removed because of its name.
// - Notes: short texts a layer above writes whole and reads back from a dead run to finish what it
//   was doing (a database switched to single-user, a commit under way). A dead run with notes keeps
//   its temporaries (a commit's staged files among them) until its notes are cleared.
// Only this user's records are read and acted on.
#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

namespace machine {

// The record cannot be written: nothing was made.
class RecordError : public std::runtime_error {
 public:
  explicit RecordError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// The folder that holds every run's record.
QString recordsFolder();

// This process's record, made in the current machine root on first use (a test that moves the
// machine root gets a new one). Every member is safe to call from several threads.
class RunRecord {
 public:
  enum class Kind : char {
    File = 'f',        // removed when its run is gone
    Folder = 'd',      // removed with everything in it
    MadeFolder = 'e',  // a folder made to hold temporaries: removed only when empty
  };
  // Throws RecordError.
  static void addTemporary(const QString& path, Kind kind);
  static void forgetTemporary(const QString& path);
  // Written whole: a reader sees the old text or the new one. Throws RecordError.
  static void writeNote(const QString& name, const QByteArray& text);
  static void removeNote(const QString& name);
};

// A temporary file of this run. Destroyed while it still is one, it is removed and forgotten.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Records, then creates exclusively, a new file in folder named prefix followed by random letters,
  // open for writing with mode less the umask. Gives 0, or the errno of the failed creation (then
  // nothing is recorded). Throws RecordError.
  int create(const QString& folder, const QString& prefix, mode_t mode = 0666);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const QString& path() const { return path_; }
  const QByteArray& nativePath() const { return native_; }
  // Closes the file, keeping it a temporary; gives 0 or errno.
  int close();
  // The file has been renamed into its place: it is no temporary any more.
  void keep();
  // Removes it now and forgets it.
  void remove();

 private:
  int fd_ = -1;
  QString path_;
  QByteArray native_;
};

// Records, then makes (mkdir: never an existing folder or a link) a folder. Gives 0 or errno.
// Throws RecordError.
int createTemporaryFolder(const QString& path);
// Removes a temporary folder with everything in it (links inside removed, never followed) and
// forgets it.
void removeTemporaryFolder(const QString& path);

// A run of this user that is gone, locked while a caller works on it.
class DeadRun {
 public:
  QString folder() const { return folder_; }
  QStringList notes() const;
  QByteArray note(const QString& name) const;
  // Written whole, as RunRecord::writeNote. Throws RecordError.
  void writeNote(const QString& name, const QByteArray& text);
  void removeNote(const QString& name);

 private:
  friend void forEachDeadRun(const std::function<void(DeadRun&)>& visit);
  explicit DeadRun(QString folder) : folder_(std::move(folder)) {}
  QString folder_;
};

// Calls visit for each dead run of this user that has notes; a run whose notes are all removed then
// has its temporaries swept.
void forEachDeadRun(const std::function<void(DeadRun&)>& visit);

// Removes the temporaries of this user's dead runs that have no notes, and their records. Gives how
// many temporaries were removed.
int sweepDeadRuns();

// The temporaries every run of this user has recorded (also running ones), by device and inode, as
// they are now: so that they are never taken for the user's files.
class RecordedTemporaries {
 public:
  RecordedTemporaries();
  bool contains(dev_t device, ino_t inode) const { return files_.count({device, inode}) > 0; }

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};

}  // namespace machine
