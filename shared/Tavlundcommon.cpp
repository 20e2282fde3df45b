/*
 * Finds the installation, data and database folders of the Tavlund products. The sources are the
 * HKLM product family key and its Wow6432Node twin, older Devared keys, tavlund.ini in the Windows
 * folder and a per-user setting. Unreadable sources mostly give "" instead of an exception, so
 * callers test for an empty string. A process-wide program choice, set through SetTavlundProgram,
 * changes only the fallback for Tavlund Total's installation folder. The rest are helpers:
 * recursive deletion, the document folder read from the database, trimming, and the PDF printer
 * values that SetPdfPrinterOutput writes before printing and ResetPdfPrinterOutput reverts
 * afterwards.
 */
#include "shared/Tavlundcommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/machine/inifile.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "platform/report/pdfprinter.h"
#include "shared/Serverlink.h"

namespace {

// The same family key in the Wow6432Node branch; GetTotalInstallDir asks it only when the main key
// gives nothing.
constexpr const char* kWowFamilyKey = "\\SOFTWARE\\Wow6432Node\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul\\";
constexpr const char* kDevaredProgram = "devared";

// A function-local static, so the setting exists before any caller uses it and is shared by the
// whole process; it stays Devared until SetTavlundProgram changes it.
TavlundProgram& currentProgram() {
  static TavlundProgram program = TavlundProgram::Devared;
  return program;
}

// A value of the product family key; "" when the key or the value is missing or unreadable.
QString readFamilyValue(const QString& valueName) {
  try {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    // Any exception from the registry layer is swallowed, so callers only ever see a value or "".
    if (reg.openKey(kTavlundFamilyKey, false) && reg.valueExists(valueName)) return reg.readString(valueName);
  } catch (const std::exception&) {
  }
  return {};
}

QString existingDataDir(const QString& installDir) {
  // The "Data" child is found without regard to case, and the result is "" unless that path is an
  // existing folder.
  const QString data = machine::childCaseInsensitive(installDir, QStringLiteral("Data"));
  return QFileInfo(data).isDir() ? data : QString();
}

bool isDevaredProgram(const QString& file) {
  const QFileInfo info(file);
  // The path must be an existing regular file whose name is exactly "devared", compared with case.
  return info.isFile() && info.fileName() == QLatin1String(kDevaredProgram);
}

// The older Devared keys name either the program's folder or the program itself; either way
// the caller needs the folder.
QString devaredFolderFrom(const QString& stored) {
  if (stored.isEmpty()) return {};
  // Example: "/opt/dv/devared" gives "/opt/dv/", "/opt/dv" gives "/opt/dv/" when that folder holds
  // a devared file, and anything else gives "".
  if (isDevaredProgram(stored)) return machine::includeTrailingSlash(machine::extractFileDir(stored));
  if (QFileInfo(stored).isDir() && isDevaredProgram(machine::joinPath(stored, kDevaredProgram)))
    return machine::includeTrailingSlash(stored);
  return {};
}

QString olderDevaredKey(const QString& keyPath, const QString& valueName) {
  return devaredFolderFrom(ReadMachineString(keyPath, valueName));
}

}  // namespace

void SetTavlundProgram(TavlundProgram program) { currentProgram() = program; }
TavlundProgram GetTavlundProgram() { return currentProgram(); }

QString GetFileVersionValue(const QString& fileName, const QString& valueName) {
  return machine::fileVersionValue(fileName, valueName);
}

QString GetTotalInstallDir() {
  QString result;
  try {
    // An unreadable value ends both reads: the twin is asked only for a missing or empty one.
    const QString name = QStringLiteral("InstallDir");
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    if (reg.openKey(kTavlundFamilyKey, false) && reg.valueExists(name)) result = reg.readString(name);
    if (result.isEmpty() && reg.openKey(kWowFamilyKey, false) && reg.valueExists(name)) result = reg.readString(name);
  } catch (const std::exception&) {
    result.clear();
  }
  // trimmed() lets a blank stored value count as missing, but only in TLBackup; the other program
  // gets blanks back as stored.
  if (GetTavlundProgram() == TavlundProgram::TLBackup && result.trimmed().isEmpty()) {
    // TLBackup is installed in a folder of Tavlund Total's installation.
    const QString folder = machine::programFolder();
    // Keeps everything up to and including the last "/": "/opt/total/TLBackup" gives
    // "/opt/total/", and a folder without any "/" gives "".
    result = folder.left(folder.lastIndexOf(u'/') + 1);
  }
  return result;
}

QString GetTotalBinDir() {
  const QString install = GetTotalInstallDir();
  // Without an installation folder the program's own folder is used, with a trailing slash;
  // otherwise the "Bin" child is found without regard to case.
  if (install.isEmpty()) return machine::includeTrailingSlash(machine::programFolder());
  return machine::childCaseInsensitive(install, QStringLiteral("Bin"));
}

QString GetTotalDataDir() { return existingDataDir(GetTotalInstallDir()); }
QString GetPrisverkInstallDir() { return readFamilyValue(QStringLiteral("TLPrisverk_InstallDir")); }
QString GetPrisverk2InstallDir() { return readFamilyValue(QStringLiteral("TLPrisverk2_InstallDir")); }
QString GetPrisverkDataDir() { return existingDataDir(GetPrisverkInstallDir()); }
QString GetPrisverk2DataDir() { return existingDataDir(GetPrisverk2InstallDir()); }
QString GetTotalDataFile() { return readFamilyValue(QStringLiteral("DataFile")); }

QString GetFakturaInstallDir() {
  // The family key's value is accepted only when that folder actually holds the devared program;
  // otherwise the older sources are tried in turn.
  const QString family = ReadMachineString(QStringLiteral("SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"),
                                           QStringLiteral("TLFaktura_InstallDir"));
  if (isDevaredProgram(machine::joinPath(family, kDevaredProgram))) return machine::includeTrailingSlash(family);

  // Next comes the older Devared key, whose value may name either the folder or the program
  // itself.
  if (QString folder = olderDevaredKey(QStringLiteral("\\SOFTWARE\\Tavlund\\Devared"), QStringLiteral("Katalog"));
      !folder.isEmpty())
    return folder;

  try {
    // Errors while opening or reading the ini file are ignored, so a missing or broken tavlund.ini
    // just moves on to the last source.
    const machine::IniFile ini(machine::childCaseInsensitive(machine::windowsFolder(), QStringLiteral("tavlund.ini")));
    // No separator is inserted here: only a value that ends with one finds the program.
    const QString katalog = ini.readString(QStringLiteral("Devared"), QStringLiteral("katalog"), QString());
    if (!katalog.isEmpty() && isDevaredProgram(katalog + kDevaredProgram)) return katalog;
  } catch (const std::exception&) {
  }

  // This is the last source; it gives "" when it too holds no program.
  return olderDevaredKey(QStringLiteral("\\SOFTWARE\\Tavlund2002\\Devared"), QStringLiteral("Path"));
}

QString GetFakturaDataDir() {
  // Only a path is built here; nothing is created, so callers must cope with a folder that does
  // not exist yet.
  return machine::joinPath(machine::specialFolderPath(machine::kCsidlAppData), "Grenvik_Tavlund_AS/Tavlund Devared");
}

bool ReadUseLocalDbPath() {
  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  // A missing key means off; the value is only read once the key is open.
  if (!reg.openKeyReadOnly("Software\\Tavlund\\Devared\\Settings")) return false;
  try {
    return reg.valueExists("UseLocalDbPath") && reg.readBool("UseLocalDbPath");
  } catch (const machine::RegistryError&) {
    return false;  // a text value counts as off
  }
}

QString GetFakturaDatabase(const QString& installFolder) {
  const QString name = QStringLiteral("Data2000.mdb");
  // The trailing slash is removed first so that the database name is looked up as a child of the
  // folder itself.
  if (ReadUseLocalDbPath()) return machine::childCaseInsensitive(machine::excludeTrailingSlash(installFolder), name);
  return machine::joinPath(GetFakturaDataDir(), name);
}

QString ReadMachineString(const QString& keyPath, const QString& valueName) {
  try {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    // A backslash is put in front of keyPath; any registry exception gives "" just as a missing
    // key or value does.
    if (reg.openKeyReadOnly("\\" + keyPath) && reg.valueExists(valueName)) return reg.readString(valueName);
  } catch (const std::exception&) {
  }
  return {};
}

QString GetSqlServerBackupDir(const QString& instanceName) {
  // Example: instance "TAVLUND" reads SQLPath from the key "SOFTWARE\Microsoft\Microsoft SQL
  // Server\TAVLUND\Setup".
  const QString setup =
      ReadMachineString("SOFTWARE\\Microsoft\\Microsoft SQL Server\\" + instanceName + "\\Setup", "SQLPath");
  if (setup.isEmpty() || !QFileInfo(setup).isDir()) return {};
  const QString backup = machine::childCaseInsensitive(setup, QStringLiteral("Backup"));
  // An existing Backup folder is returned as it is. A missing one is made with a single mkdir,
  // which is enough because its parent, the setup folder, was checked above; the result is "" when
  // that mkdir fails.
  if (QFileInfo(backup).isDir() || QDir().mkdir(backup)) return backup;
  return {};
}

void DeleteDirectoryTree(const QString& folder) {
  const QFileInfo info(folder);
  // A link is removed as a link: what it points to lies outside the tree.
  if (info.isSymLink()) {
    // The result of the removal is not checked; a link that stays is left for the caller to
    // notice.
    QFile::remove(folder);
    return;
  }
  // A path that is neither a link nor a folder, including a missing one, is left alone.
  if (!info.isDir()) return;
  // Hidden entries included; links inside the tree are removed, never followed.
  QDir(folder).removeRecursively();
}

QString GetDocumentFolder(const QString& connectionString) {
  try {
    auto connection = serverlink::open(connectionString);
    const data::ResultSet rows =
        connection->query(QStringLiteral("SELECT info FROM tl_system WHERE beskrivelse='DokumentKatalog'"));
    const QString folder =
        rows.rows.isEmpty()
            ? machine::resolveCaseInsensitive(machine::joinPath(GetTotalInstallDir(), "data/dokumenter"))
            : rows.rows.front().value(0).toString();
    // mkpath creates any missing parents, but its result is not checked, so the returned path may
    // still not exist.
    if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
    // The connection is closed explicitly only on success; after an exception the unique_ptr
    // destroys it and the function returns "".
    connection->close();
    return folder;
  } catch (const std::exception&) {
    return {};
  }
}

QString TrimKontrolltegn(const QString& text) {
  // Strips from both ends every character whose code is at or below the space, which covers blanks
  // and the control characters below 32; inner ones stay. For example, "\t ab c\r\n" gives "ab c".
  qsizetype from = 0, to = text.size();
  while (from < to && text[from].unicode() <= u' ') ++from;
  while (to > from && text[to - 1].unicode() <= u' ') --to;
  return text.mid(from, to - from);
}

void SetPdfPrinterOutput(const QString& path) {
  // The trimming is only a test; when it passes, the path is written exactly as given.
  if (TrimKontrolltegn(path).isEmpty()) return;
  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  reg.openKey(QString::fromLatin1(report::kPdfPrinterKey), true);
  reg.writeInteger(QStringLiteral("CombinePDFs"), 9000);
  reg.writeString(QStringLiteral("OutputFile"), path);
  reg.writeString(QStringLiteral("BypassSaveAs"), QStringLiteral("1"));
  reg.closeKey();
}

// Unlike SetPdfPrinterOutput, this has no guard and always writes its three values.
void ResetPdfPrinterOutput() {
  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  reg.openKey(QString::fromLatin1(report::kPdfPrinterKey), true);
  reg.writeInteger(QStringLiteral("CombinePDFs"), 0);
  reg.deleteValue(QStringLiteral("OutputFile"));
  reg.writeString(QStringLiteral("BypassSaveAs"), QStringLiteral("0"));
  reg.closeKey();
}
