#pragma once
// Path helpers with the Windows rules the programs rely on, on Linux paths joined with "/".
#include <QString>

namespace machine {

QString includeTrailingSlash(const QString& path);
QString excludeTrailingSlash(const QString& path);
// Appends one "/" unless the folder already ends with one, then the next part.
QString joinPath(const QString& folder, const QString& part);
// Extension with its dot ("" when the name has none); a dot in a folder name does not count.
QString extractFileExt(const QString& path);
// Replaces (or adds) the extension; ext carries its dot, "" removes it.
QString changeFileExt(const QString& path, const QString& ext);
// The folder part without its trailing separator ("/" stays "/").
QString extractFileDir(const QString& path);
QString extractFileName(const QString& path);
// Replaces each existing component with its spelling on disk, matched without case;
// the first missing component and what follows stay as given.
QString resolveCaseInsensitive(const QString& path);
// A child of folder whose name matches without case, else folder + "/" + name as given.
QString childCaseInsensitive(const QString& folder, const QString& name);

}  // namespace machine
