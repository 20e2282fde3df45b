/*
 * Answers platform questions: special folders from XDG and Qt standard paths, the temp folder,
 * whether a process exists, errno said in Norwegian, a GUID and the host name. It also reads
 * key=value version strings from a marker-delimited block. programVersion reads the block compiled
 * into this program, and fileVersionValue reads one found in any file read whole. Both go through
 * fileVersionValueFromBlock, which uses the first marker it finds and stops at the first 0x03 byte
 * after it.
 */
#include "platform/machine/system.h"

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstring>

#include "platform/machine/roots.h"

namespace machine {
namespace {

// Our stand-in for a version resource: key=value pairs behind a marker, kept in the program file.
__attribute__((used)) const char kVersionResource[] =
    "\x01TVVERSIONINFO\x02"
    "CompanyName=Grenvik Tavlund AS\x02"
    "ProductName=Tavlund\x02"
    "FileVersion=" TAVLUND_VERSION
    "\x02"
    "ProductVersion=" TAVLUND_VERSION "\x02\x03";

}  // namespace

static QString fileVersionValueFromBlock(const QByteArray& block, const QString& valueName);

QString specialFolderPath(int csidl) {
  switch (csidl) {
    case kCsidlAppData: return xdgDataHome();
    case kCsidlLocalAppData: return xdgStateHome();
    case kCsidlPersonal: {
      const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      // Falls back to HOME when Qt knows no documents location.
      return docs.isEmpty() ? qEnvironmentVariable("HOME") : docs;
    }
    default: return {};
  }
}

QString tempFolder() {
  const QString temp = QDir::tempPath();
  // An empty temp path stays empty rather than becoming "/".
  return temp.isEmpty() ? QString() : (temp.endsWith(u'/') ? temp : temp + u'/');
}

bool processRunning(qint64 pid) {
  if (pid <= 0) return false;
  // Signal 0 sends nothing and only checks for the process. EPERM means it exists but belongs to
  // another user, so it counts as running, while ESRCH or any other errno gives false.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString systemErrorText(int error) {
  switch (error) {
    case ENOENT: return QStringLiteral("filen eller mappen finnes ikke");
    case EACCES:
    case EPERM: return QStringLiteral("ingen tilgang");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("disken er full");
    case EROFS: return QStringLiteral("disken er skrivebeskyttet");
    case EISDIR: return QStringLiteral("det er en mappe");
    case ELOOP: return QStringLiteral("det er en symbolsk lenke");
    case ENODATA: return QStringLiteral("filen ble kortere mens den ble lest");
    case EEXIST: return QStringLiteral("filen finnes fra før");
    default: return QString::fromLocal8Bit(std::strerror(error));
  }
}

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

QString computerName() {
  char name[256] = {};
  // Passing one byte less than the buffer keeps the zeroed last byte as a terminator, even when a
  // long name is cut without one; "pc1.example.local" gives "pc1".
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  return QString::fromLocal8Bit(name).section(u'.', 0, 0);
}

QString programVersion() {
  // Reading through the resource keeps it in every program that asks for its version.
  return fileVersionValueFromBlock(QByteArray(kVersionResource), QStringLiteral("FileVersion"));
}

static QString fileVersionValueFromBlock(const QByteArray& block, const QString& valueName) {
  // Built at run time so this code's own bytes never look like a resource.
  QByteArray marker("\x01TVVERSION");
  marker += "INFO\x02";
  const qsizetype start = block.indexOf(marker);
  if (start < 0) return {};
  // The end is searched from the marker on, so a 0x03 byte before it is ignored.
  const qsizetype end = block.indexOf('\x03', start);
  if (end < 0) return {};
  const QByteArray body = block.mid(start + marker.size(), end - start - marker.size());
  // Empty pieces, such as the one after the last 0x02, have no '=' and are skipped.
  for (const QByteArray& pair : body.split('\x02')) {
    const qsizetype eq = pair.indexOf('=');
    // eq > 0 skips a piece with an empty key. The first key matching case-insensitively wins, and
    // its value is decoded as UTF-8.
    if (eq > 0 && QString::fromLatin1(pair.left(eq)).compare(valueName, Qt::CaseInsensitive) == 0)
      return QString::fromUtf8(pair.mid(eq + 1));
  }
  return {};
}

QString fileVersionValue(const QString& fileName, const QString& valueName) {
  QFile file(fileName);
  // An unreadable file gives "" just as a file without a block does.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return fileVersionValueFromBlock(file.readAll(), valueName);
}

}  // namespace machine
