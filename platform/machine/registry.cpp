/*
 * Keeps a registry in REGEDIT text files, one per root. RegistryHive parses a file into keys and
 * values, keeps each line it does not understand verbatim, and writes everything back. updateWith
 * re-reads the file under HiveLock, applies a change and commits the whole file. RegistryKey reads
 * from a snapshot it loads from disk, sends its changes through RegistryHive::update, and then
 * reloads the snapshot. Keys are looked up by lowercased path in index_, so lookups ignore case
 * while the stored spelling is kept.
 */
#include "platform/machine/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/machine/roots.h"
#include "platform/machine/textcodec.h"

namespace machine {
namespace {

// Atomic because one thread may change the wait while another thread is waiting for a lock.
std::atomic<int> lockWaitMs{kRegistryLockWaitMs};

QString unescape(QStringView s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // A backslash makes the next character literal: `a\"b` gives `a"b`. A backslash at the very
    // end is kept.
    if (s[i] == u'\\' && i + 1 < s.size()) ++i;
    out.append(s[i]);
  }
  return out;
}

QString escape(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  for (QChar c : s) {
    if (c == u'\\' || c == u'"') out.append(u'\\');
    out.append(c);
  }
  return out;
}

// Reads a quoted string starting at pos (on the opening quote); pos ends after the closing quote.
bool readQuoted(const QString& line, qsizetype& pos, QString& out) {
  if (pos >= line.size() || line[pos] != u'"') return false;
  qsizetype i = pos + 1;
  while (i < line.size()) {
    // An escaped character is skipped together with its backslash, so \" does not end the string.
    // Without a closing quote, pos stays unchanged and the result is false.
    if (line[i] == u'\\') {
      i += 2;
      continue;
    }
    if (line[i] == u'"') {
      out = unescape(QStringView(line).mid(pos + 1, i - pos - 1));
      pos = i + 1;
      return true;
    }
    ++i;
  }
  return false;
}

// Text a quoted REGEDIT string cannot carry on one line, or that UTF-8 cannot carry exactly.
bool needsHex(const QString& s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    // These characters would break or end the line that holds a quoted value; Unicode treats 0x85,
    // U+2028 and U+2029 as line breaks.
    if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    // Surrogates must come as a high-low pair, which is skipped as one character; a lone surrogate
    // has no exact UTF-8 form.
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= s.size() || !s[i + 1].isLowSurrogate()) return true;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return true;
    }
  }
  return false;
}

// hex(1): the string in UTF-16LE with its terminating NUL, wrapped as REGEDIT wraps.
QString hexString(const QString& s, qsizetype prefixLength) {
  QByteArray bytes;
  // Low byte first, as UTF-16LE: "A" becomes 41,00, and the two NULs end the string, giving
  // hex(1):41,00,00,00.
  for (QChar c : s) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
  bytes.append(2, '\0');
  QString out = QStringLiteral("hex(1):");
  qsizetype column = prefixLength + out.size();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    out += QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QChar(u'0'));
    column += 2;
    if (i + 1 < bytes.size()) {
      out += u',';
      ++column;
      // prefixLength is the width of the name and "=" before this text. Once a line passes 76
      // columns it continues after a backslash with a two-space indent, which isHexContinuation
      // accepts when the file is read back.
      if (column > 76) {
        out += QStringLiteral("\\\n  ");
        column = 2;
      }
    }
  }
  return out;
}

// The bytes of a hex form's list ("41,00,0a,00"), continuations already joined; false when malformed.
bool parseHexBytes(QStringView list, QByteArray& out) {
  out.clear();
  for (QStringView part : list.split(u',')) {
    part = part.trimmed();
    if (part.isEmpty()) continue;
    bool ok = false;
    const uint b = part.toUInt(&ok, 16);
    if (!ok || b > 0xFF) return false;
    out.append(char(b));
  }
  return true;
}

bool fromHexString(QStringView list, QString& out) {
  QByteArray bytes;
  if (!parseHexBytes(list, bytes) || bytes.size() % 2 != 0) return false;
  out.clear();
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
    out.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
  if (out.endsWith(QChar(u'\0'))) out.chop(1);
  return true;
}

// The hive's text: UTF-16 after its byte-order mark, else UTF-8 when valid, else each line as UTF-8
// when valid and Windows-1252 otherwise (a hive written in one and edited by hand in the other).
// False for text that is neither (NUL bytes, a cut UTF-16 file).
bool decodeHive(const QByteArray& bytes, QString& text) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    text = utf16.decode(bytes.mid(2));
    // A UTF-16 file cut in the middle of a code unit has an odd size and is rejected.
    return !utf16.hasError() && bytes.size() % 2 == 0;
  }
  // Outside UTF-16, a NUL byte means binary data rather than text.
  if (bytes.contains('\0')) return false;
  text = fromUtf8OrWindows1252PerLine(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
  return true;
}

bool folderWritable(const QString& path) {
  QFileInfo info(path);
  // A missing file or folder is judged by its nearest existing ancestor, where it would be
  // created.
  if (!info.exists()) return folderWritable(info.absolutePath());
  // Permission bits, not access(): root must still see a read-only hive as read-only.
  return info.permissions().testFlag(QFileDevice::WriteOwner) && info.isWritable();
}

// A lock on a file beside the hive, held until destroyed. The system frees it when its holder
// dies, so no lock is ever stale; waiters retry often enough to take their turn.
class HiveLock {
 public:
  explicit HiveLock(const QString& hive) {
    // The lock sits on a separate file because QSaveFile replaces the hive with a new file, which
    // would not carry a lock taken on the old one. O_CLOEXEC keeps child processes from inheriting
    // and holding the lock.
    const QByteArray name = QFile::encodeName(hive + ".lock");
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw RegistryError("Kan ikke låse registeret: " + hive.toStdString());
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      // EINTR and a lock held elsewhere are retried until the wait limit; any other error fails at
      // once. The descriptor is closed here because a constructor that throws never reaches its
      // destructor.
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() > registryLockWaitMs()) {
        ::close(fd_);
        throw RegistryError("Registeret er låst: " + hive.toStdString());
      }
      QThread::usleep(500 + QRandomGenerator::global()->bounded(2000));
    }
  }
  ~HiveLock() { ::close(fd_); }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  int fd_ = -1;
};

// A value line's name and value part: false when the line is no value.
bool splitValueLine(const QString& line, RegistryValue& v, qsizetype& pos) {
  pos = 0;
  if (line.startsWith(u'@')) {
    pos = 1;
  } else if (!readQuoted(line, pos, v.name)) {
    return false;
  }
  while (pos < line.size() && line[pos].isSpace()) ++pos;
  if (pos >= line.size() || line[pos] != u'=') return false;
  ++pos;
  while (pos < line.size() && line[pos].isSpace()) ++pos;
  return true;
}

bool isHexForm(const QString& line) {
  RegistryValue v;
  qsizetype pos = 0;
  return splitValueLine(line, v, pos) && QStringView(line).mid(pos).startsWith(u"hex", Qt::CaseInsensitive);
}

// A line that carries on a hex form: byte pairs and commas, perhaps ending in another backslash.
// Anything else (a value, a key, a comment, a blank line, the end of the file) ends the form, so a
// value cut short never takes the line after it.
bool isHexContinuation(QStringView line) {
  line = line.trimmed();
  if (line.endsWith(u'\\')) line.chop(1);
  if (line.trimmed().isEmpty()) return false;
  return std::all_of(line.begin(), line.end(), [](QChar c) {
    const char16_t u = c.toLower().unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || u == u',' || c.isSpace();
  });
}

}  // namespace

int registryLockWaitMs() { return lockWaitMs; }
void setRegistryLockWaitMs(int ms) { lockWaitMs = ms; }

QString RegistryHive::rootName(RootKey root) {
  return root == RootKey::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

QString RegistryHive::fileFor(RootKey root) {
  if (root == RootKey::LocalMachine) return machineRoot() + "/registry/HKEY_LOCAL_MACHINE.reg";
  return userConfigRoot() + "/HKEY_CURRENT_USER.reg";
}

QString RegistryHive::normalize(const QString& path) {
  const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
  // Empty parts are dropped, so a leading, trailing or doubled backslash disappears:
  // "\Software\\X\" becomes "Software\X".
  return parts.join(u'\\');
}

bool RegistryHive::read(RootKey root, RegistryHive& out, QString* why) {
  out = RegistryHive();
  const QString path = fileFor(root);
  QFile file(path);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (why) *why = file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFile::NoError) {
    if (why) *why = file.errorString();
    return false;
  }
  QString text;
  if (!decodeHive(bytes, text)) {
    if (why) *why = QStringLiteral("ukjent tegnkoding");
    return false;
  }
  out.parse(text, root);
  return true;
}

RegistryHive RegistryHive::load(RootKey root) {
  RegistryHive hive;
  // Any read failure gives an empty hive. updateWith calls read() instead, so that an unreadable
  // file is reported rather than overwritten.
  if (!read(root, hive, nullptr)) hive = RegistryHive();
  return hive;
}

void RegistryHive::parse(const QString& text, RootKey root) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  const QStringList physical = normalized.split(u'\n');
  const QString prefix = rootName(root) + "\\";
  Key* current = nullptr;
  for (qsizetype n = 0; n < physical.size(); ++n) {
    QString raw = physical[n];
    QString line = raw.trimmed();
    // A hex form goes on over the lines of bytes that follow a trailing backslash.
    if (isHexForm(line)) {
      while (line.endsWith(u'\\') && n + 1 < physical.size() && isHexContinuation(physical[n + 1])) {
        raw += u'\n' + physical[++n];
        // raw keeps the physical lines for verbatim output, while line joins them without the
        // backslashes for parsing.
        line = line.chopped(1) + physical[n].trimmed();
      }
    }
    // Blank lines are dropped, because serialize puts one blank line before each key itself.
    if (line.isEmpty()) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      QString path = line.mid(1, line.size() - 2);
      bool foreign = false;
      // Headers under this root lose the root prefix, and the root itself maps to the empty path.
      // A header of another root becomes a foreign key whose lines are all kept verbatim.
      if (path.startsWith(prefix, Qt::CaseInsensitive))
        path = path.mid(prefix.size());
      else if (path.compare(rootName(root), Qt::CaseInsensitive) == 0)
        path.clear();
      else
        foreign = true;
      if (foreign) {
        // Foreign keys are not put in index_, so find never returns them. current is taken again
        // after every append, because appending can move the elements of keys_.
        keys_.append(Key{path, {}, raw.trimmed(), true});
        current = &keys_.last();
      } else {
        current = &findOrCreate(path);
        // A key that appears twice keeps the header of its first appearance and collects the
        // values of both.
        if (current->header.isEmpty()) current->header = raw.trimmed();
      }
      continue;
    }
    auto keep = [&] {
      RegistryValue l;
      l.kept = raw;
      l.isLine = true;
      // Lines before the first key, such as the REGEDIT4 line and comments, go to preamble_. Later
      // ones stay in their key as isLine entries, which keeps their position.
      if (current)
        current->values.append(l);
      else
        preamble_.append(raw);
    };
    if (!current || current->foreign) {
      keep();
      continue;
    }
    RegistryValue v;
    qsizetype pos = 0;
    if (!splitValueLine(line, v, pos)) {
      keep();
      continue;
    }
    const QString rest = line.mid(pos);
    if (rest.startsWith(u"dword:", Qt::CaseInsensitive)) {
      bool ok = false;
      // "dword:000000ff" gives 255. Text that is not hex keeps the whole line verbatim.
      v.dword = rest.mid(6).trimmed().toUInt(&ok, 16);
      v.isDword = ok;
      if (!ok) v.kept = raw;
    } else if (rest.startsWith(u"hex(1):", Qt::CaseInsensitive)) {
      if (!fromHexString(QStringView(rest).mid(7), v.text)) v.kept = raw;
    } else if (!readQuoted(line, pos, v.text)) {
      v.kept = raw;  // hex:, hex(2):, a deletion, or a form unknown here
    }
    auto& values = current->values;
    auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& x) {
      return !x.isLine && x.name.compare(v.name, Qt::CaseInsensitive) == 0;
    });
    // A repeated name in one key replaces the earlier value in place and keeps the earlier
    // spelling of the name.
    if (it == values.end()) {
      values.append(v);
    } else {
      const QString name = it->name;
      *it = v;
      it->name = name;
    }
  }
}

QString RegistryHive::serialize(RootKey root) const {
  QString out = preamble_.isEmpty() ? QStringLiteral("REGEDIT4\n") : preamble_.join(u'\n') + u'\n';
  for (const Key& key : keys_) {
    out +=
        "\n" +
        (key.header.isEmpty() ? "[" + rootName(root) + (key.path.isEmpty() ? "" : "\\" + key.path) + "]" : key.header) +
        "\n";
    for (const RegistryValue& v : key.values) {
      if (!v.kept.isEmpty()) {
        out += v.kept + "\n";
        continue;
      }
      const QString name = v.name.isEmpty() ? QStringLiteral("@") : "\"" + escape(v.name) + "\"";
      out += name + "=";
      if (v.isDword)
        out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QChar(u'0'));
      else if (needsHex(v.text))
        out += hexString(v.text, name.size() + 1);
      else
        out += "\"" + escape(v.text) + "\"";
      out += "\n";
    }
  }
  return out;
}

const RegistryHive::Key* RegistryHive::find(const QString& path) const {
  const auto it = index_.constFind(normalize(path).toLower());
  return it == index_.constEnd() ? nullptr : &keys_[*it];
}

RegistryHive::Key& RegistryHive::findOrCreate(const QString& path) {
  const QString norm = normalize(path);
  // Parents exist implicitly in REGEDIT files; create them so a parent key can be opened.
  const QStringList parts = norm.split(u'\\', Qt::SkipEmptyParts);
  QString prefix;
  auto ensure = [&](const QString& p) {
    const QString lower = p.toLower();
    if (!index_.contains(lower)) {
      index_.insert(lower, keys_.size());
      keys_.append(Key{p, {}, {}, false});
    }
  };
  for (const QString& part : parts) {
    // Each ancestor becomes its own key: "A\B\C" adds "A", "A\B" and "A\B\C" where they are
    // missing.
    prefix = prefix.isEmpty() ? part : prefix + "\\" + part;
    ensure(prefix);
  }
  if (parts.isEmpty()) ensure(QString());
  return keys_[index_.value(norm.toLower())];
}

void RegistryHive::updateWith(RootKey root, const std::function<void(RegistryHive&)>& change) {
  const QString path = fileFor(root);
  const QString folder = QFileInfo(path).absolutePath();
  // Writability is checked before the folder is created. The file is re-read only once the lock is
  // held, so a change another process made in between is not overwritten.
  if (!folderWritable(path)) throw RegistryError("Ingen skrivetilgang til registeret: " + path.toStdString());
  if (!QDir().mkpath(folder)) throw RegistryError("Kan ikke opprette registermappen " + folder.toStdString());
  HiveLock lock(path);
  RegistryHive hive;
  QString why;
  if (!read(root, hive, &why))
    throw RegistryError("Kan ikke lese registeret " + path.toStdString() + ": " + why.toStdString());
  change(hive);
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) throw RegistryError("Kan ikke skrive registeret: " + path.toStdString());
  // Written as UTF-8 without a byte-order mark. QSaveFile puts the file in place only on commit,
  // so readers see either the old file or the new one, never a half-written one.
  out.write(hive.serialize(root).toUtf8());
  if (!out.commit()) throw RegistryError("Kan ikke skrive registeret: " + path.toStdString());
}

QString RegistryKey::absolute(const QString& path) const {
  // A leading backslash, or no open key, means a path from the root. Otherwise the path is
  // relative: open key "Software\A" plus "B" gives "Software\A\B".
  if (path.startsWith(u'\\') || !open_) return RegistryHive::normalize(path);
  return RegistryHive::normalize(current_ + "\\" + path);
}

bool RegistryKey::openKey(const QString& path, bool canCreate) {
  const QString target = absolute(path);
  if (needsHex(target)) return false;  // no key line could hold it
  snapshot_ = RegistryHive::load(root_);
  if (!snapshot_.find(target)) {
    if (!canCreate) return false;
    try {
      // Lock and write failures arrive as RegistryError and become false here.
      RegistryHive::update(root_, [&](RegistryHive& h) { h.findOrCreate(target); });
    } catch (const RegistryError&) {
      return false;
    }
    snapshot_ = RegistryHive::load(root_);
  }
  current_ = target;
  open_ = true;
  return true;
}

bool RegistryKey::openKeyReadOnly(const QString& path) { return openKey(path, false); }

void RegistryKey::closeKey() {
  // snapshot_ is kept, but value() and valueNames() return nothing while no key is open.
  open_ = false;
  current_.clear();
}

bool RegistryKey::keyExists(const QString& path) const {
  return RegistryHive::load(root_).find(absolute(path)) != nullptr;
}

const RegistryValue* RegistryKey::value(const QString& name) const {
  if (!open_) return nullptr;
  // Lookups use the snapshot taken at the last open or write, not the file's current content. The
  // returned pointer lasts until snapshot_ is replaced.
  const auto* key = snapshot_.find(current_);
  if (!key) return nullptr;
  for (const RegistryValue& v : key->values)
    if (!v.isLine && v.name.compare(name, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

bool RegistryKey::valueExists(const QString& name) const { return value(name) != nullptr; }

QString RegistryKey::readString(const QString& name) const {
  const RegistryValue* v = value(name);
  // A missing value reads as an empty string, while a dword or a form kept verbatim throws.
  if (!v) return {};
  if (v->isDword || v->isOther()) throw RegistryError("Ugyldig datatype for '" + name.toStdString() + "'");
  return v->text;
}

int RegistryKey::readInteger(const QString& name) const {
  const RegistryValue* v = value(name);
  if (!v) throw RegistryError("Kan ikke lese data for '" + name.toStdString() + "'");
  if (!v->isDword) throw RegistryError("Ugyldig datatype for '" + name.toStdString() + "'");
  // The stored 32-bit pattern is reinterpreted, so dword:ffffffff reads as -1.
  return static_cast<int>(v->dword);
}

QStringList RegistryKey::valueNames() const {
  QStringList names;
  if (const auto* key = open_ ? snapshot_.find(current_) : nullptr)
    for (const RegistryValue& v : key->values)
      if (!v.isLine) names.append(v.name);
  return names;
}

void RegistryKey::write(const RegistryValue& v) {
  if (!open_) throw RegistryError("Ingen registernøkkel er åpen");
  // A name is written quoted on its line: a line break in it would start another.
  if (needsHex(v.name)) throw RegistryError("Ugyldig verdinavn i registeret");
  const QString key = current_;
  RegistryHive::update(root_, [&](RegistryHive& h) {
    // findOrCreate also restores the key if another process removed it after it was opened.
    auto& values = h.findOrCreate(key).values;
    for (RegistryValue& existing : values) {
      if (!existing.isLine && existing.name.compare(v.name, Qt::CaseInsensitive) == 0) {
        const QString keep = existing.name;
        // Replacing a value keeps the existing spelling of its name and its position in the key.
        existing = v;
        existing.name = keep;
        return;
      }
    }
    values.append(v);
  });
  snapshot_ = RegistryHive::load(root_);
}

void RegistryKey::writeString(const QString& name, const QString& text) {
  RegistryValue v;
  v.name = name;
  v.text = text;
  write(v);
}

void RegistryKey::writeInteger(const QString& name, int number) {
  RegistryValue v;
  v.name = name;
  v.isDword = true;
  // A negative number keeps its two's-complement bits: -1 is written as dword:ffffffff.
  v.dword = static_cast<quint32>(number);
  write(v);
}

bool RegistryKey::deleteValue(const QString& name) {
  // Existence is checked in the snapshot. Every entry with the name is removed, and the result is
  // true even if another process removed the value meanwhile.
  if (!valueExists(name)) return false;
  const QString key = current_;
  RegistryHive::update(root_, [&](RegistryHive& h) {
    auto& values = h.findOrCreate(key).values;
    values.removeIf(
        [&](const RegistryValue& v) { return !v.isLine && v.name.compare(name, Qt::CaseInsensitive) == 0; });
  });
  snapshot_ = RegistryHive::load(root_);
  return true;
}

}  // namespace machine
