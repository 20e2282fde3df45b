#pragma once
// The registry as REGEDIT4 text hives: HKLM below the machine root, HKCU below the user root.
// Key and value names are case-insensitive and case-preserving; values are strings or dwords.
//
// Hives may be edited by hand, so the store reads them as found and rewrites only what it changes:
// - read as UTF-16 when they start with its byte-order mark, else UTF-8 when valid, else
//   Windows-1252; lines end in CR LF, LF or CR alone; written back as UTF-8 with LF;
// - comments, value forms the store does not use (hex:, hex(2):, ... with their continuation
//   lines) and keys outside the hive's root are kept as they are; a continuation goes on only over
//   lines of hex bytes, so a value cut short (at the end of the file, or by a hand edit) ends there
//   and never takes the value or key after it;
// - a string holding a line break or another control character is written as hex(1): bytes
//   (UTF-16LE, as REGEDIT writes a string), so no value can start a line of its own; strings in
//   either form read back exactly as written;
// - a hive that exists but cannot be read (no access, undecodable) is never replaced: the write
//   fails instead;
// - writers take turns on a lock beside the hive that the system frees when a holder dies, and
//   wait up to registryLockWaitMs() (kRegistryLockWaitMs unless set) for it, then fail with
//   "Registeret er låst".
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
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
  // Read but not understood (another value type), or not a value at all (a comment): kept as
  // these lines. Lines are not values; other values are, and read as a wrong data type.
  QString kept;
  bool isLine = false;
  bool isOther() const { return !kept.isEmpty() && !isLine; }
};

inline constexpr int kRegistryLockWaitMs = 60000;
// The wait for the lock, for the whole process; tests shorten it to see a wait and its end quickly.
int registryLockWaitMs();
void setRegistryLockWaitMs(int ms);

// A hive's keys as read from its file.
class RegistryHive {
 public:
  struct Key {
    QString path;                 // as first written, without the root
    QList<RegistryValue> values;  // with the kept lines in file order
    QString header;               // the "[...]" line as read; "" for a new key
    bool foreign = false;         // a section outside the root: kept, never found
  };

  static QString fileFor(RootKey root);
  static QString rootName(RootKey root);
  // The hive as far as it can be read (an unreadable one reads as empty).
  static RegistryHive load(RootKey root);
  // False with a reason when the file exists but cannot be read; a missing file reads as empty.
  static bool read(RootKey root, RegistryHive& out, QString* why);
  // Locked read-modify-write; throws RegistryError when the hive cannot be written.
  template <typename Change>
  static void update(RootKey root, Change&& change);

  const Key* find(const QString& path) const;
  Key& findOrCreate(const QString& path);

  static QString normalize(const QString& path);

 private:
  static void updateWith(RootKey root, const std::function<void(RegistryHive&)>& change);
  void parse(const QString& text, RootKey root);
  QString serialize(RootKey root) const;

  QStringList preamble_;             // lines before the first key, "REGEDIT4" among them
  QList<Key> keys_;                  // in file order, new keys at the end
  QHash<QString, qsizetype> index_;  // by lower-case normalized path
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
