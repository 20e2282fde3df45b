#pragma once
// Windows-1252 text as Windows programs wrote it.
#include <QByteArray>
#include <QString>

namespace machine {

QString fromWindows1252(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252.
QString fromUtf8OrWindows1252(const QByteArray& bytes);

}  // namespace machine
