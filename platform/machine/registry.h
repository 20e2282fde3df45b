#pragma once
// The registry as REGEDIT4 text hives: HKLM below the machine root, HKCU below the user root.
// Key and value names are case-insensitive and case-preserving; values are strings or dwords.
#include <QMap>
#include <functional>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

namespace machine {

enum class RootKey { LocalMachine, CurrentUser };

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RegistryValue {
  QString name;  // as first written
  bool isDword = false;
  QString text;
  quint32 dword = 0;
};

// A hive's keys as read from its file.
class RegistryHive {
 public:
  struct Key {
    QString path;  // as first written, without the root
    QList<RegistryValue> values;
  };

  static QString fileFor(RootKey root);
  static QString rootName(RootKey root);
  static RegistryHive load(RootKey root);
  // Locked read-modify-write; throws RegistryError when the hive cannot be written.
  template <typename Change>
  static void update(RootKey root, Change&& change);

  const Key* find(const QString& path) const;
  Key& findOrCreate(const QString& path);

  static QString normalize(const QString& path);

 private:
  static void updateWith(RootKey root, const std::function<void(RegistryHive&)>& change);
  void parse(const QString& text);
  QString serialize(RootKey root) const;

  QMap<QString, Key> keys_;  // by lower-case normalized path
};

template <typename Change>
void RegistryHive::update(RootKey root, Change&& change) {
  updateWith(root, std::function<void(RegistryHive&)>(std::forward<Change>(change)));
}

// TRegistry's shape: open a key, read and write its values. Each open reads the hive afresh.
class RegistryKey {
 public:
  explicit RegistryKey(RootKey root) : root_(root) {}

  // Opens a key; a path without a leading backslash is relative to the open key.
  // False when the key is missing and may not be created, or cannot be created.
  bool openKey(const QString& path, bool canCreate);
  bool openKeyReadOnly(const QString& path);
  void closeKey();
  bool keyExists(const QString& path) const;
  QString currentPath() const { return current_; }

  bool valueExists(const QString& name) const;
  // "" when the value is missing; RegistryError when it is a dword.
  QString readString(const QString& name) const;
  // RegistryError when the value is missing or not a dword.
  int readInteger(const QString& name) const;
  bool readBool(const QString& name) const { return readInteger(name) != 0; }
  QStringList valueNames() const;

  // RegistryError when no key is open or the hive cannot be written.
  void writeString(const QString& name, const QString& value);
  void writeInteger(const QString& name, int value);
  bool deleteValue(const QString& name);

 private:
  QString absolute(const QString& path) const;
  const RegistryValue* value(const QString& name) const;
  void write(const RegistryValue& v);

  RootKey root_;
  QString current_;
  bool open_ = false;
  RegistryHive snapshot_;
};

}  // namespace machine
