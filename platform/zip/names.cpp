/*
 * Converts member names between text and code page 850 bytes, decodes a stored name, and sorts a
 * name by how it may be placed. decode reads raw bytes as UTF-8, falling back to CP850 when the
 * UTF-8 flag is unset and they are not valid UTF-8, and turns backslashes into slashes; classify
 * then judges the result part by part.
 */
#include "platform/zip/names.h"

#include <QStringDecoder>
#include <QStringList>

namespace archive::names {
namespace {

// CP850 0x80..0xFF; below 0x80 it is ASCII.
constexpr char16_t kHigh850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Returns the CP850 byte for u, or -1 when CP850 has none, by a linear search of the 128 high
// entries.
int cp850Code(char16_t u) {
  if (u < 0x80) return u;
  for (int i = 0; i < 128; ++i)
    if (kHigh850[i] == u) return 0x80 + i;
  return -1;
}

}  // namespace

bool fitsCp850(const QString& text) {
  for (QChar ch : text)
    if (cp850Code(ch.unicode()) < 0) return false;
  return true;
}

QByteArray toCp850(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar ch : text) {
    const int code = cp850Code(ch.unicode());
    // A character CP850 lacks becomes '?', one byte per UTF-16 unit; fitsCp850 tells beforehand
    // whether any would.
    out.append(static_cast<char>(code < 0 ? '?' : code));
  }
  return out;
}

QString fromCp850(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Every byte has an entry, so this conversion cannot fail.
    out.append(QChar(b < 0x80 ? char16_t(b) : kHigh850[b - 0x80]));
  }
  return out;
}

QString decode(const QByteArray& raw, bool utf8Flag) {
  QString name;
  if (utf8Flag) {
    name = QString::fromUtf8(raw);
  } else {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    name = utf8.decode(raw);
    // Any UTF-8 error makes the whole name CP850, never a mix.
    if (utf8.hasError()) name = fromCp850(raw);
  }
  // Backslashes become slashes, so "a\b" splits into the same parts as "a/b".
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name;
}

Kind classify(const QString& name) {
  // Empty parts are skipped: "a//b" gives two parts, and "/" gives none and is Unsafe.
  const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return Kind::Unsafe;
  for (const QString& part : parts)
    if (part == QLatin1String("..")) return Kind::Unsafe;
  const QString& first = parts.first();
  // A first part like "C:" is Unsafe, even in "/C:/x".
  if (first.size() >= 2 && first.at(1) == QLatin1Char(':') && first.at(0).isLetter()) return Kind::Unsafe;
  return name.startsWith(QLatin1Char('/')) ? Kind::Absolute : Kind::Relative;
}

}  // namespace archive::names
