/*
 * Decides each Devared archive member's fate, with the folder tests and mask matching as helpers.
 * A member's path is first rewritten into the current data or installation folder. The result must
 * then lie below one of them. Checks run in a fixed order: link, outside, program, journal,
 * identical, restore.
 */
#include "backup/faktura_members.h"

#include <QDir>

#include <algorithm>

#include "backup/backups.h"

namespace tlbackup {
namespace {

// The name by which a Devared data folder is known wherever the home folder lies.
const QString kDataFolderName = QStringLiteral("/Grenvik_Tavlund_AS/Tavlund Devared");

// True only for paths strictly below root, so "/a/bc" is not below "/a/b"; the root "/" needs its
// own case, and an empty root has nothing below it.
bool isBelow(const QString& path, const QString& root) {
  if (root.isEmpty()) return false;
  return path.startsWith(root + u'/') || (root == u"/" && path.startsWith(u'/') && path != root);
}

bool matches(const QString& name, const QStringList& masks) {
  return std::any_of(masks.begin(), masks.end(), [&](const QString& mask) { return archive::matchesMask(name, mask); });
}

}  // namespace

FakturaMemberFate fakturaMemberFate(const archive::Member& member, bool isLink, bool belowLink,
                                    const FakturaFolders& folders,
                                    const std::function<FakturaPlace(const QString& target)>& place) {
  using Outcome = FakturaMemberFate::Outcome;
  if (isLink || belowLink) return {Outcome::Link, {}};
  if (!QDir::isAbsolutePath(member.name)) return {Outcome::Outside, {}};
  const QString path = QDir::cleanPath(member.name);
  QString target = path;
  // The data folder is found by its name anywhere in the path: "/home/a/Grenvik_Tavlund_AS/Tavlund
  // Devared/x.db" with data "/home/b/D" becomes "/home/b/D/x.db". Only when the name is absent is
  // a path below the recorded installation folder moved under the current one.
  if (const qsizetype at = path.indexOf(kDataFolderName + u'/'); at >= 0 && !folders.data.isEmpty())
    target = folders.data + path.mid(at + kDataFolderName.size());
  else if (!folders.recordedInstall.isEmpty() && !folders.install.isEmpty() && isBelow(path, folders.recordedInstall))
    target = folders.install + path.mid(folders.recordedInstall == u"/" ? 0 : folders.recordedInstall.size());
  // The installation folder is tested first; a rewritten target below neither folder is Outside.
  const QString base = isBelow(target, folders.install) ? folders.install
                       : isBelow(target, folders.data)  ? folders.data
                                                        : QString();
  if (base.isEmpty()) return {Outcome::Outside, {}};
  // The parts are every path segment relative to the base, so a program mask matching any folder
  // on the way makes the member a Program, not only its file name.
  const QStringList parts = target.mid(base == u"/" ? 1 : base.size() + 1).split(u'/');
  const FakturaPlace there = place(target);
  if (member.executable || there.runnable ||
      std::any_of(parts.begin(), parts.end(), [](const QString& part) { return matches(part, fakturaProgramMasks()); }))
    return {Outcome::Program, {}};
  if (matches(member.fileName, fakturaJournalMasks())) return {Outcome::Journal, {}};
  // Identical is decided only in the installation folder; a data-folder file with the same content
  // is still restored.
  if (base == folders.install && there.identical) return {Outcome::Identical, target};
  return {Outcome::Restore, target};
}

}  // namespace tlbackup
