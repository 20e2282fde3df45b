#pragma once
// Windows-1252 and CP850 text as Windows programs wrote it.
#include <QByteArray>
#include <QString>

namespace machine {

QString fromWindows1252(const QByteArray& bytes);
QByteArray toWindows1252(const QString& text);
// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252.
QString fromUtf8OrWindows1252(const QByteArray& bytes);

}  // namespace machine
