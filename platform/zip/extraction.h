#pragma once
// The archive's extraction, in steps a restore can hold apart so that it replaces all or nothing:
// - the plan (ZipArchive::plan): every chosen member with the place it goes to, or why it is left
//   out. Names are checked here: nothing of a crafted archive is written;
// - the staging (ZipArchive::stage): each planned file written beside its place as a temporary of
//   this run, once the place is known to be one it can replace. Nothing is replaced; a failure
//   leaves nothing behind;
// - the placing (Staging::commit): the staged files renamed over their places. A caller that must
//   see a commit through even when it is killed during it writes it down first
//   (Staging::recordCommit) and ends it once its own steps after it are done too
//   (Staging::endCommit); a later run finds a commit whose run died (forEachDeadCommit) and
//   completes it.
// Members are inflated side by side within kExtractionMemoryBudget, whatever the number of cores.
#include <sys/stat.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/zip/ziparchive.h"

namespace machine {
class DeadRun;
}

namespace archive {

// What the members inflated whole may take in memory at once during one extraction.
constexpr quint64 kExtractionMemoryBudget = quint64(512) << 20;

struct PlannedMember {
  enum class Outcome {
    Write,      // goes to target
    Kept,       // the file there is as new as the member (OverwriteMode::IfNewer)
    Link,       // a symbolic link: never made
    BelowLink,  // its path runs through a member that is a link
  };
  Member member;
  QString target;  // absolute; "" for a link
  Outcome outcome = Outcome::Write;
  bool folder = false;  // a folder entry: the folder is made
  int position = 0;     // among the archive's members
};
using Plan = std::vector<PlannedMember>;

// A member that could not be put in its place.
struct NotPlaced {
  QString member;
  QString target;
  int error = 0;  // errno
};

// Files written beside their places, none of them in place yet. Destroyed without a commit, it
// removes them and the folders made for them.
class Staging {
 public:
  Staging();
  ~Staging();
  Staging(Staging&&) noexcept;
  Staging& operator=(Staging&&) noexcept;

  int size() const;
  // The temporary that holds the member going to target, "" when none does.
  QString stagedFile(const QString& target) const;
  // The files beside target named target + suffix go when the member is put there (a database's
  // journals, which belong to the file it replaces).
  void removeBesideWhenPlaced(const QString& target, const QStringList& suffixes);
  // Writes down each staged file and its place, with the caller's details, in the run's record:
  // should this process die before the commit ends, a later run finds it (forEachDeadCommit).
  // Throws ArchiveError.
  void recordCommit(const QByteArray& details);
  // New details for a recorded commit (a step of the caller's done). Throws ArchiveError.
  void updateCommitDetails(const QByteArray& details);
  // Puts every staged file in place; gives those that could not be, whose temporaries are removed.
  // A commit record stays until endCommit().
  std::vector<NotPlaced> commit();
  // The commit and the caller's steps after it are done: the commit record goes.
  void endCommit();
  // Removes the staged files and the folders made for them; the commit record goes.
  void discard();

 private:
  friend class ZipArchive;
  struct Data;
  std::unique_ptr<Data> d_;
};

// A commit a run that is gone had written down, locked while a caller works on it.
class DeadCommit {
 public:
  const QByteArray& details() const { return details_; }
  // New details (a step of the caller's done), written down at once. Throws ArchiveError.
  void updateDetails(const QByteArray& details);
  // Puts the files still staged in place; gives those that could not be. The record stays.
  std::vector<NotPlaced> complete();
  // The commit is complete, or given up (what is still staged is then swept): the record goes.
  void end();

 private:
  friend void forEachDeadCommit(const std::function<void(DeadCommit&)>& visit);
  DeadCommit(machine::DeadRun& run, const QString& note);
  machine::DeadRun& run_;
  QString note_;
  QByteArray details_;
  QByteArray record_;
};
// Calls visit for every commit a gone run of this user recorded and did not end; one that visit
// neither completes nor abandons stays for a later run.
void forEachDeadCommit(const std::function<void(DeadCommit&)>& visit);

// Whether a file can be replaced by another renamed over it: "" when it can, otherwise why not in
// Norwegian. file and folder are the file's and its folder's stat, fileFlags and folderFlags their
// inode flags (FS_IOC_GETFLAGS), user the effective user.
QString replaceRefusal(const struct stat& file, unsigned fileFlags, const struct stat& folder, unsigned folderFlags,
                       uid_t user);

}  // namespace archive
