/*
 * Path string helpers for "/"-separated paths, plus a lookup that finds a name on disk whatever
 * its case. Most functions work on the text alone. childCaseInsensitive lists one folder, and
 * resolveCaseInsensitive walks a path component by component through it, keeping the given
 * spelling once a component is missing.
 */
#include "platform/machine/paths.h"

#include <QDir>
#include <QFileInfo>

namespace machine {

QString includeTrailingSlash(const QString& path) { return path.endsWith(u'/') ? path : path + u'/'; }

QString excludeTrailingSlash(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}

QString joinPath(const QString& folder, const QString& part) {
  // An empty folder stands for the root: joinPath("", "etc") gives "/etc".
  if (folder.isEmpty()) return "/" + part;
  return includeTrailingSlash(folder) + part;
}

static qsizetype extensionDot(const QString& path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  const qsizetype slash = path.lastIndexOf(u'/');
  return dot > slash ? dot : -1;
}

QString extractFileExt(const QString& path) {
  const qsizetype dot = extensionDot(path);
  return dot < 0 ? QString() : path.mid(dot);
}

QString changeFileExt(const QString& path, const QString& ext) {
  const qsizetype dot = extensionDot(path);
  return (dot < 0 ? path : path.left(dot)) + ext;
}

QString extractFileDir(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return {};
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

QString extractFileName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString childCaseInsensitive(const QString& folder, const QString& name) {
  const QString exact = joinPath(folder, name);
  if (QFileInfo::exists(exact)) return exact;
  const QDir dir(folder.isEmpty() ? QStringLiteral("/") : folder);
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return joinPath(folder, entry);
  // With no case-insensitive match the exact join is returned, so callers can create the entry
  // under that name.
  return exact;
}

QString resolveCaseInsensitive(const QString& path) {
  if (path.isEmpty()) return path;
  const bool absolute = path.startsWith(u'/');
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  QString current = absolute ? QString() : QStringLiteral(".");
  QString result = absolute ? QString() : QString();
  bool missing = false;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    QString next;
    // Nothing can exist below a missing component, and "." and ".." are left for the system to
    // resolve, so these parts are appended as given.
    if (missing || part == u"." || part == u"..") {
      next = (current.isEmpty() ? QString() : current) + "/" + part;
    } else {
      next = childCaseInsensitive(current.isEmpty() ? QStringLiteral("/") : current, part);
      if (current.isEmpty()) next = "/" + next.mid(next.lastIndexOf(u'/') + 1);
      missing = !QFileInfo::exists(next);
    }
    current = next;
  }
  // Relative paths were walked from "." and the "./" is removed again, so "docs/A.txt" may come
  // back as "Docs/a.txt".
  if (!absolute && current.startsWith(u"./")) current = current.mid(2);
  if (path.endsWith(u'/') && !current.endsWith(u'/')) current += u'/';
  return current.isEmpty() ? path : current;
}

}  // namespace machine
