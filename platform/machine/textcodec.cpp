/*
 * Decodes bytes as Windows-1252 or UTF-8, splits text into lines at CR, LF or CRLF, and trims
 * blanks and control characters. readText picks the encoding from a byte-order mark, and
 * splitTextLines copies the views textLines cuts from the caller's string, which must outlive
 * those views.
 */
#include "platform/machine/textcodec.h"

#include <QFile>
#include <QStringDecoder>
#include <stdexcept>

namespace machine {
namespace {

// Windows-1252 0x80..0x9F; the rest is Latin-1. 0 marks the five unassigned bytes.
constexpr char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString fromWindows1252(const QByteArray& bytes) {
  // Each byte becomes one UTF-16 unit, so the output is exactly as long as the input.
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* to = out.data();
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes outside 0x80..0x9F, and table entries of 0, fall back to the code point equal to the
    // byte, so 0xE5 gives U+00E5.
    const char16_t u = b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : 0;
    *to++ = QChar(u ? u : b);
  }
  return out;
}

QString fromUtf8OrWindows1252(const QByteArray& bytes) {
  // Stateless, so hasError speaks for this call alone; any invalid sequence sends the whole input
  // to Windows-1252.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return fromWindows1252(bytes);
}

QString fromUtf8OrWindows1252PerLine(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  // "\n" and "\r" are the same byte in both encodings and never part of a UTF-8 sequence.
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    while (end < bytes.size() && (bytes[end] == '\n' || bytes[end] == '\r')) ++end;
    // Each chunk is one line with its whole run of breaks, so "a\r\n\r\nb" decodes "a\r\n\r\n",
    // then "b".
    text += fromUtf8OrWindows1252(bytes.mid(start, end - start));
    start = end;
  }
  return text;
}

QList<QStringView> textLines(QStringView text) {
  QList<QStringView> lines;
  const qsizetype n = text.size();
  // The reservation counts only LF, so a CR-only text grows the list as it goes.
  lines.reserve(text.count(u'\n') + 1);
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines << text.sliced(start, i - start);
    // A CRLF is one break; a lone CR or LF each end a line, so "a\n\nb" gives "a", "" and "b".
    if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // Trailing text without a break is still a line; "a\n" gives only "a", and empty text none.
  if (start < n) lines << text.sliced(start);
  return lines;
}

QStringList splitTextLines(const QString& text) {
  const QList<QStringView> views = textLines(text);
  QStringList lines;
  lines.reserve(views.size());
  for (const QStringView line : views) lines << line.toString();
  return lines;
}

QString readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("Kan ikke lese filen %1: %2").arg(path, f.errorString()).toStdString());
  QByteArray bytes = f.readAll();
  // The end mark of a DOS text file is no line.
  while (bytes.endsWith('\x1a')) bytes.chop(1);
  // Without the mark, even valid UTF-8 is read as Windows-1252.
  return bytes.startsWith("\xef\xbb\xbf") ? QString::fromUtf8(bytes.mid(3)) : fromWindows1252(bytes);
}

QStringList readTextLines(const QString& path) { return splitTextLines(readText(path)); }

QString trimControls(const QString& text) {
  const QStringView trimmed = trimControls(QStringView(text));
  // Gives the text itself when nothing was trimmed, avoiding toString.
  return trimmed.size() == text.size() ? text : trimmed.toString();
}

QStringView trimControls(QStringView text) {
  qsizetype first = 0, last = text.size();
  while (first < last && text[first].unicode() <= 0x20) ++first;
  while (last > first && text[last - 1].unicode() <= 0x20) --last;
  return text.sliced(first, last - first);
}

}  // namespace machine
