/*
 * Finds and removes temporaries left by processes that have ended, using the process id stored in
 * a file's name or in a marker file inside a folder. ownedFileName and createOwnedFolder mark
 * things with this process's id. The three sweeps read an id back with ownerIn (the strict
 * <prefix><digits> form) or temporaryOwner (the tagged suffix form), ask processRunning whether
 * that id is alive, and delete only when an id was found and its process is gone. No state is kept
 * between calls.
 */
#include "platform/machine/leftovers.h"

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

#include "platform/machine/system.h"

namespace machine {
namespace {

// The marker file is this prefix followed by the owner's id, e.g. ".owner-4711"; the leading dot
// hides it, so the listings below pass QDir::Hidden.
const char kOwnerMarker[] = ".owner-";

// The owner's id in name, or 0 when name is not <prefix><digits>[.-...].
qint64 ownerIn(const QString& name, const QString& prefix) {
  if (!name.startsWith(prefix)) return 0;
  qsizetype end = prefix.size();
  while (end < name.size() && name[end].isDigit()) ++end;
  if (end == prefix.size()) return 0;
  if (end < name.size() && name[end] != u'.' && name[end] != u'-') return 0;
  // Example: name "a.part-4711-journal" with prefix "a.part-" stops at the '-' after four digits
  // and gives 4711, while "a.part-12x" gives 0.
  return name.mid(prefix.size(), end - prefix.size()).toLongLong();
}

}  // namespace

bool processRunning(qint64 pid) {
  // kill() would take zero and negative ids as process groups rather than one process, so they
  // count as not running.
  if (pid <= 0) return false;
  // Signal 0 only checks that the process exists; EPERM means it exists but belongs to another
  // user.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString ownedFileName(const QString& path, const QString& tag) {
  return QStringLiteral("%1.%2-%3").arg(path, tag).arg(qint64(::getpid()));
}

int sweepOwnedFiles(const QString& folder, const QString& tag, const QString& fileName) {
  int removed = 0;
  const QDir dir(folder);
  const QString pattern = (fileName.isEmpty() ? QStringLiteral("*") : fileName) + "." + tag + "-*";
  for (const QFileInfo& f : dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
    const QString name = f.fileName();
    qint64 owner = 0;
    if (fileName.isEmpty()) {
      // The owner is the last ".<tag>-<digits>" that the rest of the name allows.
      const QString marker = "." + tag + "-";
      // Tries each occurrence of the marker from the left and stops at the first one followed by a
      // valid id; an occurrence at position 0 would leave an empty name and is skipped.
      for (qsizetype at = name.indexOf(marker); at > 0 && owner == 0; at = name.indexOf(marker, at + 1))
        owner = ownerIn(name.mid(at), marker);
    } else {
      owner = ownerIn(name, fileName + "." + tag + "-");
    }
    if (owner == 0 || processRunning(owner)) continue;
    if (QFile::remove(f.filePath())) ++removed;
  }
  return removed;
}

qint64 temporaryOwner(const QString& fileName, const QString& tag) {
  // After the marker comes the id, then optionally '.' or '-' with exactly six letters or digits,
  // and nothing more: "x.part-4711.Ab12cd" gives 4711, while "Kapittel.part-2.pdf" does not match.
  static const QRegularExpression suffix(QStringLiteral("^(\\d+)(?:[.-][A-Za-z0-9]{6})?$"));
  const QString marker = "." + tag + "-";
  for (qsizetype at = fileName.indexOf(marker); at >= 0; at = fileName.indexOf(marker, at + 1)) {
    const QRegularExpressionMatch m = suffix.match(QStringView(fileName).mid(at + marker.size()));
    if (m.hasMatch()) return m.captured(1).toLongLong();
  }
  return 0;
}

int sweepTemporaries(const QString& folder, const QStringList& tags, Depth depth) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return 0;
  int removed = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  depth == Depth::Tree ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QString path = it.next();
    for (const QString& tag : tags) {
      const qint64 owner = temporaryOwner(it.fileName(), tag);
      if (owner == 0) continue;
      if (!processRunning(owner) && QFile::remove(path)) ++removed;
      // The first tag that yields an owner decides, so each file is judged and counted at most
      // once.
      break;
    }
  }
  return removed;
}

bool createOwnedFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  QFile marker(QStringLiteral("%1/%2%3").arg(path, QLatin1String(kOwnerMarker)).arg(qint64(::getpid())));
  return marker.open(QIODevice::WriteOnly);
}

int sweepOwnedFolders(const QString& parent) {
  static const QRegularExpression guid(
      QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"),
      QRegularExpression::CaseInsensitiveOption);
  int removed = 0;
  const QDir dir(parent.isEmpty() ? tempFolder() : parent);
  for (const QFileInfo& f : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
    if (!guid.match(f.fileName()).hasMatch()) continue;
    const QStringList markers =
        QDir(f.filePath()).entryList({QString::fromLatin1(kOwnerMarker) + "*"}, QDir::Files | QDir::Hidden);
    bool owned = false, alive = false;
    for (const QString& m : markers) {
      const qint64 owner = ownerIn(m, QString::fromLatin1(kOwnerMarker));
      if (owner == 0) continue;
      owned = true;
      alive = alive || processRunning(owner);
    }
    // A folder with no valid marker is never removed, and one live owner among several markers
    // keeps it.
    if (owned && !alive && QDir(f.filePath()).removeRecursively()) ++removed;
  }
  return removed;
}

}  // namespace machine
