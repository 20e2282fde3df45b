#pragma once
// INI files with Windows profile semantics, read from disk on every call.
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace machine {

class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  explicit IniFile(QString fileName) : fileName_(std::move(fileName)) {}
  const QString& fileName() const { return fileName_; }

  // Names case-insensitive; blanks trimmed; one pair of surrounding quotes removed;
  // a present empty key reads "", a missing one the default; the first match wins.
  QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
  int readInteger(const QString& section, const QString& key, int defaultValue) const;
  bool sectionExists(const QString& section) const;
  bool valueExists(const QString& section, const QString& key) const;
  QStringList readSection(const QString& section) const;  // key names

  // Replaces in place, appends a missing key or section; creates the file, never its folder.
  // IniError when the file cannot be written.
  void writeString(const QString& section, const QString& key, const QString& value);
  void writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
  }

 private:
  QStringList lines() const;
  QString fileName_;
};

}  // namespace machine
