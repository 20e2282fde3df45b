#pragma once
// Member names as they are stored in ZIP archives (internal to platform/zip).
#include <QByteArray>
#include <QString>

namespace archive::names {

// True when every character has a CP850 code.
bool fitsCp850(const QString& text);
QByteArray toCp850(const QString& text);
QString fromCp850(const QByteArray& bytes);

// The stored bytes read back: UTF-8 when flagged or when valid UTF-8, otherwise CP850;
// "\" becomes "/".
QString decode(const QByteArray& raw, bool utf8Flag);

// Relative, absolute ("/..."), or unsafe: a ".." component, a drive letter, or empty.
enum class Kind { Relative, Absolute, Unsafe };
Kind classify(const QString& name);

}  // namespace archive::names
