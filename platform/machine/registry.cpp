#include "platform/machine/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include "platform/machine/roots.h"

namespace machine {
namespace {

QString unescape(QStringView s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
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

bool folderWritable(const QString& path) {
  QFileInfo info(path);
  if (!info.exists()) return folderWritable(info.absolutePath());
  // Permission bits, not access(): root must still see a read-only hive as read-only.
  return info.permissions().testFlag(QFileDevice::WriteOwner) && info.isWritable();
}

}  // namespace

QString RegistryHive::rootName(RootKey root) {
  return root == RootKey::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                       : QStringLiteral("HKEY_CURRENT_USER");
}

QString RegistryHive::fileFor(RootKey root) {
  if (root == RootKey::LocalMachine) return machineRoot() + "/registry/HKEY_LOCAL_MACHINE.reg";
  return userConfigRoot() + "/HKEY_CURRENT_USER.reg";
}

QString RegistryHive::normalize(const QString& path) {
  const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
  return parts.join(u'\\');
}

RegistryHive RegistryHive::load(RootKey root) {
  RegistryHive hive;
  QFile file(fileFor(root));
  if (file.open(QIODevice::ReadOnly)) hive.parse(QString::fromUtf8(file.readAll()));
  return hive;
}

void RegistryHive::parse(const QString& text) {
  Key* current = nullptr;
  const QString prefix1 = "HKEY_LOCAL_MACHINE\\", prefix2 = "HKEY_CURRENT_USER\\";
  for (QString line : text.split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line == u"REGEDIT4") continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      QString path = line.mid(1, line.size() - 2);
      if (path.startsWith(prefix1, Qt::CaseInsensitive)) path = path.mid(prefix1.size());
      else if (path.startsWith(prefix2, Qt::CaseInsensitive)) path = path.mid(prefix2.size());
      else if (path.compare(prefix1.chopped(1), Qt::CaseInsensitive) == 0 ||
               path.compare(prefix2.chopped(1), Qt::CaseInsensitive) == 0)
        path.clear();
      current = &findOrCreate(path);
      continue;
    }
    if (!current) continue;
    RegistryValue v;
    qsizetype pos = 0;
    if (line.startsWith(u'@')) {
      pos = 1;
    } else if (!readQuoted(line, pos, v.name)) {
      continue;
    }
    while (pos < line.size() && line[pos].isSpace()) ++pos;
    if (pos >= line.size() || line[pos] != u'=') continue;
    ++pos;
    while (pos < line.size() && line[pos].isSpace()) ++pos;
    const QString rest = line.mid(pos);
    if (rest.startsWith(u"dword:", Qt::CaseInsensitive)) {
      bool ok = false;
      v.dword = rest.mid(6).trimmed().toUInt(&ok, 16);
      if (!ok) continue;
      v.isDword = true;
    } else if (!readQuoted(line, pos, v.text)) {
      continue;
    }
    auto& values = current->values;
    auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& x) {
      return x.name.compare(v.name, Qt::CaseInsensitive) == 0;
    });
    if (it == values.end()) values.append(v);
    else {
      const QString keep = it->name;
      *it = v;
      it->name = keep;
    }
  }
}

QString RegistryHive::serialize(RootKey root) const {
  QString out = "REGEDIT4\n";
  for (const Key& key : keys_) {
    out += "\n[" + rootName(root) + (key.path.isEmpty() ? "" : "\\" + key.path) + "]\n";
    for (const RegistryValue& v : key.values) {
      out += v.name.isEmpty() ? QStringLiteral("@") : "\"" + escape(v.name) + "\"";
      if (v.isDword) out += QStringLiteral("=dword:%1\n").arg(v.dword, 8, 16, QChar(u'0'));
      else out += "=\"" + escape(v.text) + "\"\n";
    }
  }
  return out;
}

const RegistryHive::Key* RegistryHive::find(const QString& path) const {
  auto it = keys_.constFind(normalize(path).toLower());
  return it == keys_.constEnd() ? nullptr : &it.value();
}

RegistryHive::Key& RegistryHive::findOrCreate(const QString& path) {
  const QString norm = normalize(path);
  // Parents exist implicitly in REGEDIT files; create them so a parent key can be opened.
  const QStringList parts = norm.split(u'\\', Qt::SkipEmptyParts);
  QString prefix;
  for (const QString& part : parts) {
    prefix = prefix.isEmpty() ? part : prefix + "\\" + part;
    const QString lower = prefix.toLower();
    if (!keys_.contains(lower)) keys_.insert(lower, Key{prefix, {}});
  }
  if (parts.isEmpty() && !keys_.contains(QString())) keys_.insert(QString(), Key{QString(), {}});
  return keys_[norm.toLower()];
}

void RegistryHive::updateWith(RootKey root, const std::function<void(RegistryHive&)>& change) {
  const QString path = fileFor(root);
  const QString folder = QFileInfo(path).absolutePath();
  if (!folderWritable(path)) throw RegistryError("Ingen skrivetilgang til registeret: " + path.toStdString());
  if (!QDir().mkpath(folder)) throw RegistryError("Kan ikke opprette registermappen " + folder.toStdString());
  QLockFile lock(path + ".lock");
  lock.setStaleLockTime(10000);
  if (!lock.tryLock(10000)) throw RegistryError("Registeret er låst: " + path.toStdString());
  RegistryHive hive = load(root);
  change(hive);
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) throw RegistryError("Kan ikke skrive registeret: " + path.toStdString());
  out.write(hive.serialize(root).toUtf8());
  if (!out.commit()) throw RegistryError("Kan ikke skrive registeret: " + path.toStdString());
}

QString RegistryKey::absolute(const QString& path) const {
  if (path.startsWith(u'\\') || !open_) return RegistryHive::normalize(path);
  return RegistryHive::normalize(current_ + "\\" + path);
}

bool RegistryKey::openKey(const QString& path, bool canCreate) {
  const QString target = absolute(path);
  snapshot_ = RegistryHive::load(root_);
  if (!snapshot_.find(target)) {
    if (!canCreate) return false;
    try {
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
  open_ = false;
  current_.clear();
}

bool RegistryKey::keyExists(const QString& path) const {
  return RegistryHive::load(root_).find(absolute(path)) != nullptr;
}

const RegistryValue* RegistryKey::value(const QString& name) const {
  if (!open_) return nullptr;
  const auto* key = snapshot_.find(current_);
  if (!key) return nullptr;
  for (const RegistryValue& v : key->values)
    if (v.name.compare(name, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

bool RegistryKey::valueExists(const QString& name) const { return value(name) != nullptr; }

QString RegistryKey::readString(const QString& name) const {
  const RegistryValue* v = value(name);
  if (!v) return {};
  if (v->isDword) throw RegistryError("Ugyldig datatype for '" + name.toStdString() + "'");
  return v->text;
}

int RegistryKey::readInteger(const QString& name) const {
  const RegistryValue* v = value(name);
  if (!v) throw RegistryError("Kan ikke lese data for '" + name.toStdString() + "'");
  if (!v->isDword) throw RegistryError("Ugyldig datatype for '" + name.toStdString() + "'");
  return static_cast<int>(v->dword);
}

QStringList RegistryKey::valueNames() const {
  QStringList names;
  if (const auto* key = open_ ? snapshot_.find(current_) : nullptr)
    for (const RegistryValue& v : key->values) names.append(v.name);
  return names;
}

void RegistryKey::write(const RegistryValue& v) {
  if (!open_) throw RegistryError("Ingen registernøkkel er åpen");
  const QString key = current_;
  RegistryHive::update(root_, [&](RegistryHive& h) {
    auto& values = h.findOrCreate(key).values;
    for (RegistryValue& existing : values) {
      if (existing.name.compare(v.name, Qt::CaseInsensitive) == 0) {
        const QString keep = existing.name;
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
  v.dword = static_cast<quint32>(number);
  write(v);
}

bool RegistryKey::deleteValue(const QString& name) {
  if (!valueExists(name)) return false;
  const QString key = current_;
  RegistryHive::update(root_, [&](RegistryHive& h) {
    auto& values = h.findOrCreate(key).values;
    values.removeIf([&](const RegistryValue& v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
  });
  snapshot_ = RegistryHive::load(root_);
  return true;
}

}  // namespace machine
