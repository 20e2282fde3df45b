#pragma once
// Windows-1252 text as Windows programs wrote it.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace machine {

QString fromWindows1252(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252.
QString fromUtf8OrWindows1252(const QByteArray& bytes);
// The same decided line by line, for a file edited by hand in both encodings (line breaks kept).
QString fromUtf8OrWindows1252PerLine(const QByteArray& bytes);

// A text file's lines as a Windows program loads them: Windows-1252 (UTF-8 after a byte-order
// mark), a line ends at CR, LF or CRLF, no empty line after the last break, a trailing Ctrl-Z
// dropped. std::runtime_error naming the file when it cannot be read.
QStringList readTextLines(const QString& path);
// The lines of a text as readTextLines splits them.
QStringList splitTextLines(const QString& text);
// The same file's text whole, and its lines as parts of it (a large file read without a string a
// line).
QString readText(const QString& path);
QList<QStringView> textLines(QStringView text);

// The text without leading and trailing blanks and control characters (everything up to U+0020).
QString trimControls(const QString& text);
QStringView trimControls(QStringView text);

}  // namespace machine
