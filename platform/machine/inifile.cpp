/*
 * Reads and writes an INI text file, reading the whole file again on every call, so nothing is
 * cached between calls. Section and key names compare case-insensitively. Reads scan every section
 * of the given name and take the first matching key. A write changes only the first matching
 * section, replacing its key or inserting one. If no section matches, it appends one, then saves
 * the whole file as UTF-8 with CRLF line ends through QSaveFile.
 */
#include "platform/machine/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

#include "platform/machine/textcodec.h"

namespace machine {
namespace {

// Text after the closing bracket is ignored; "[]" gives an empty name and "[abc" is no section at
// all.
std::optional<QString> sectionName(const QString& line) {
  const QString t = line.trimmed();
  if (t.startsWith(u'[')) {
    const qsizetype end = t.indexOf(u']');
    if (end > 0) return t.mid(1, end - 1).trimmed();
  }
  return std::nullopt;
}

struct Entry {
  QString key;
  QString value;
};

std::optional<Entry> entry(const QString& line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(u';')) return std::nullopt;
  const qsizetype eq = t.indexOf(u'=');
  if (eq < 0) return std::nullopt;
  Entry e{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
  // Only the first '=' splits, so "a=b=c" has value "b=c". A value inside matching quotes loses
  // them: "'x'" gives x, "'x" stays.
  if (e.value.size() >= 2 && (e.value.front() == u'"' || e.value.front() == u'\'') && e.value.back() == e.value.front())
    e.value = e.value.mid(1, e.value.size() - 2);
  return e;
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QStringList IniFile::lines() const {
  QFile file(fileName_);
  // A missing or unreadable file reads as empty, so reads return their defaults and a write
  // creates the file.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = fromUtf8OrWindows1252(file.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace("\r\n", "\n");
  return text.split(u'\n');
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
  bool inSection = false;
  for (const QString& line : lines()) {
    if (auto s = sectionName(line)) {
      inSection = same(*s, section);
      continue;
    }
    if (!inSection) continue;
    if (auto e = entry(line); e && same(e->key, key)) return e->value;
  }
  return defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
  const QString text = readString(section, key, QString());
  bool ok = false;
  // "0x1F" gives 31. An absent key reads as empty text, which fails to parse and so returns the
  // default.
  const int value = text.startsWith("0x", Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok);
  return ok ? value : defaultValue;
}

bool IniFile::sectionExists(const QString& section) const {
  for (const QString& line : lines())
    if (auto s = sectionName(line); s && same(*s, section)) return true;
  return false;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
  // True even when the key's value is empty.
  return readSection(section).contains(key, Qt::CaseInsensitive);
}

QStringList IniFile::readSection(const QString& section) const {
  QStringList keys;
  bool inSection = false;
  for (const QString& line : lines()) {
    if (auto s = sectionName(line)) {
      inSection = same(*s, section);
      continue;
    }
    if (inSection)
      if (auto e = entry(line); e && !keys.contains(e->key, Qt::CaseInsensitive)) keys.append(e->key);
  }
  return keys;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  QStringList text = lines();
  while (!text.isEmpty() && text.back().trimmed().isEmpty()) text.removeLast();
  const QString newLine = key + "=" + value;
  qsizetype sectionStart = -1, lastInSection = -1;
  bool done = false;
  for (qsizetype i = 0; i < text.size() && !done; ++i) {
    if (auto s = sectionName(text[i])) {
      // Stops at the next header after the first matching section, so later sections of the same
      // name are never changed.
      if (sectionStart >= 0 && lastInSection >= 0) break;  // first matching section only
      if (same(*s, section) && sectionStart < 0) {
        sectionStart = i;
        lastInSection = i;
      }
      continue;
    }
    if (sectionStart < 0) continue;
    // The last non-blank line is tracked so a new key goes after the section's entries and before
    // blank lines that precede the next header.
    if (!text[i].trimmed().isEmpty()) lastInSection = i;
    if (auto e = entry(text[i]); e && same(e->key, key)) {
      text[i] = newLine;
      done = true;
    }
  }
  if (!done) {
    if (sectionStart < 0) {
      if (!text.isEmpty()) text.append(QString());
      text.append("[" + section + "]");
      text.append(newLine);
    } else {
      // With the header at 0, entries at 1 and 2 and a blank line at 3, the new entry is inserted
      // at 3.
      text.insert(lastInSection + 1, newLine);
    }
  }
  if (!QFileInfo(QFileInfo(fileName_).absolutePath()).isDir())
    throw IniError("Kan ikke skrive til " + fileName_.toStdString());
  QSaveFile out(fileName_);
  if (!out.open(QIODevice::WriteOnly)) throw IniError("Kan ikke skrive til " + fileName_.toStdString());
  // The file is replaced only when commit succeeds, so a failed write leaves the old file whole.
  out.write((text.join("\r\n") + "\r\n").toUtf8());
  if (!out.commit()) throw IniError("Kan ikke skrive til " + fileName_.toStdString());
}

}  // namespace machine
