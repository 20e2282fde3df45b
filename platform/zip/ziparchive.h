#pragma once
// The archive component: standard ZIP archives (deflate level 1) written and read through libzip.
//
// Use it like the backup window's archive component: set the file name, create() or open(), set
// baseDir / storePath / overwriteMode, addFiles() or findMembers() / extractFiles(), close().
// Every failure throws archive::ArchiveError with a Norwegian message meant for the user.
//
// Rules worth knowing:
// - Masks have Windows wildcard meaning ("*", "?"), compared without case against the file name;
//   "*.*" matches every name, also one without a dot. Hidden files are included.
// - Symbolic links are neither followed nor stored when adding (a linked folder could lead out of
//   the tree or into a loop), but counted, so that a caller can say what was left out; members
//   that are symbolic links are never created when extracting, nor anything stored below them.
// - Stored names use "/"; RelativePath stores names below baseDir, FullPathWithDrive stores the
//   absolute path ("/home/..."; Linux has no drive). Names go in CP850 when every character fits,
//   otherwise in UTF-8 with the UTF-8 flag.
// - Writing happens at close(): the members are compressed then, progress runs then, and the
//   archive appears under its name only when it is complete (it is written into a temporary beside
//   it first). An archive without members is still written.
// - Extraction never follows a symbolic link to a folder on the way to a member's file: such a
//   member is refused, with nothing of the extraction written (checked before writing and again
//   for each file). With a baseDir, no folder below it may be a link (baseDir itself may); with
//   absolute names, no folder below the home folder or outside it may be one.
// - Temporaries (".tlzip-..." beside extracted files, "<archive>.part-..." beside the archive, the
//   folders made for staged files) are recorded in the run's record before they are made, and made
//   exclusively, never through a link (platform/machine/run_record.h): a later run sweeps a killed
//   one's by that record, never by name. They are never added to an archive.
// - Extraction refuses ".." components and drive letters. With a baseDir, absolute member names
//   are refused; with an empty baseDir, only absolute names are accepted and each goes back to
//   its own path. Every file is written beside its place before any is renamed over its place
//   (extraction.h), so a damaged member never replaces a good file.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace archive {

class ArchiveError : public std::runtime_error {
 public:
  explicit ArchiveError(const QString& message);
  QString message() const;
};

enum class StorePath {
  RelativePath,       // names relative to baseDir
  FullPathWithDrive,  // the file's absolute path
};

enum class OverwriteMode {
  Always,   // a member or file of the same name is replaced
  IfNewer,  // replaced only when the new one is newer
};

// One member as findMembers() gives it.
struct Member {
  QString name;          // stored name with "/" separators, e.g. "sub/TLTBase.mdf"
  QString fileName;      // the last component, "TLTBase.mdf"
  QString storedFolder;  // the folder part without a trailing "/", "" at the root
  qint64 size = 0;       // uncompressed size
  quint32 crc = 0;       // CRC-32 of the content
  QDateTime modified;
  bool executable = false;  // stored with execute bits: extracted runnable
};

// Whether the file at path holds exactly the member's content (its size and checksum).
bool holdsMember(const QString& path, const Member& member);

// The extraction's steps (extraction.h).
struct PlannedMember;
using Plan = std::vector<PlannedMember>;
class Staging;

// What the list of an archive's members may take in memory when it is opened for reading. It is
// estimated from the archive's end record, before the list is read: an archive of more members
// than that (a crafted one of millions) is refused instead of exhausting the memory.
constexpr quint64 kMemberListBudget = quint64(2) << 30;

// A file another thread is still writing, to be archived as it is written: each block of it is
// read once it is there for good, and the member is only complete once the writing succeeded.
class GrowingFile {
 public:
  virtual ~GrowingFile() = default;
  // Open for reading by position, as long as this object lives.
  virtual int fd() const = 0;
  // The file's length when written.
  virtual quint64 size() const = 0;
  // Waits until the bytes from..to are in the file as they stay; false when the writing failed.
  virtual bool waitFinal(quint64 from, quint64 to) = 0;
  // Waits until the writing has ended; false when it failed, also after every byte was final.
  virtual bool waitComplete() = 0;
};

class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();  // an archive still open for writing is discarded
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  void setFileName(const QString& path) { fileName_ = path; }
  QString fileName() const { return fileName_; }
  void setBaseDir(const QString& dir) { baseDir_ = dir; }
  QString baseDir() const { return baseDir_; }
  void setStorePath(StorePath mode) { storePath_ = mode; }
  StorePath storePath() const { return storePath_; }
  void setOverwriteMode(OverwriteMode mode) { overwriteMode_ = mode; }
  OverwriteMode overwriteMode() const { return overwriteMode_; }
  void setRecurse(bool recurse) { recurse_ = recurse; }
  bool recurse() const { return recurse_; }

  // The lists used by addFiles() and extractFiles() without arguments.
  QStringList fileMasks;
  QStringList exclusionMasks;

  // When set, extractFiles() takes only the members (matching the masks) that it accepts.
  std::function<bool(const Member& member)> memberFilter;
  // When set (and baseDir is empty), extractFiles() writes each member to the absolute path this
  // gives instead of the path it was stored with; the same checks apply to that path.
  std::function<QString(const Member& member)> memberTarget;

  // The archive's comment: written at close() when not empty, read by open(). ZIP readers show it
  // at most, so it can carry what a program of ours needs to know about the archive.
  QString comment;

  // Overall progress, 0 to 100, while members are written (in close()) or extracted.
  std::function<void(double percent)> onOverallProgress;

  // A new, empty archive at fileName(); an existing file there is replaced at close().
  void create();
  // An existing archive for reading.
  void open();
  // What the list of members of an archive opened for reading may take in memory.
  void setMemberListBudget(quint64 bytes) { memberListBudget_ = bytes; }
  // Writes a created archive; releases an opened one. Does nothing when nothing is open.
  void close();
  bool isOpen() const;

  // Adds the files below baseDir (recursively unless recurse is off) whose names match a mask
  // and no exclusion mask; a folder whose name matches an exclusion mask is left out whole (help
  // ships as a folder under its help file's name). Gives how many files were taken (0 when nothing
  // matched or baseDir does not exist), so a caller can tell a missing file from an added one.
  int addFiles(const QString& mask, const QString& exclusionMask = QString());
  int addFiles(const QStringList& masks, const QStringList& exclusionMasks);
  int addFiles() { return addFiles(fileMasks, exclusionMasks); }
  // The symbolic links addFiles() met among the matching names since create(), left out, and the
  // first of them (also after close()).
  int leftOutLinks() const { return leftOutLinks_; }
  QString firstLeftOutLink() const { return firstLeftOutLink_; }

  // Adds one file under the given stored name (replacing a member of that name added before), for a
  // file whose content is taken from elsewhere, such as a snapshot of a live database.
  void addFileAs(const QString& file, const QString& storedName);
  // Adds a file still being written under the given stored name (replacing as addFileAs()); close()
  // deflates its blocks as they are written and fails, writing nothing, when its writing fails.
  // file names it in messages.
  void addGrowingFile(std::shared_ptr<GrowingFile> growing, const QString& file, const QString& storedName);

  // The members (files, not folder entries) whose file name matches mask, anywhere in the tree,
  // in archive order.
  std::vector<Member> findMembers(const QString& mask) const;
  // The members that are symbolic links, in archive order: they are never extracted.
  std::vector<Member> linkMembers() const;

  // The plan of extracting the members matching the masks (extraction.h): each with its place, or
  // why it is left out. Throws ArchiveError, before anything is written, for a name that may not be
  // written (".." components, drive letters, an absolute name with a baseDir or a relative one
  // without) or a place reached through a linked folder.
  Plan plan(const QStringList& masks, const QStringList& exclusionMasks) const;
  // Writes the plan's files beside their places, replacing nothing; throws ArchiveError, with
  // nothing left behind, when one cannot be written or its place cannot be replaced.
  Staging stage(const Plan& plan);

  // Plans, stages and puts in place the matching members, recreating their folders: a failure
  // replaces nothing. Gives how many files were written.
  int extractFiles(const QString& mask, const QString& exclusionMask = QString());
  int extractFiles(const QStringList& masks, const QStringList& exclusionMasks);
  int extractFiles() { return extractFiles(fileMasks, exclusionMasks); }

 private:
  struct State;
  quint64 memberListBudget_ = kMemberListBudget;
  QString fileName_;
  QString baseDir_;
  StorePath storePath_ = StorePath::RelativePath;
  OverwriteMode overwriteMode_ = OverwriteMode::IfNewer;
  bool recurse_ = true;
  int leftOutLinks_ = 0;
  QString firstLeftOutLink_;
  std::unique_ptr<State> state_;
};

// Windows wildcard match of one file name, without case.
bool matchesMask(const QString& name, const QString& mask);

}  // namespace archive
