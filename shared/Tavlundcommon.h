#pragma once
// Installation and folder lookups shared by both programs.
#include <QString>

// HKLM key of the product family: installation folders and Tavlund Total's connection values.
inline constexpr const char* kTavlundFamilyKey = "\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul\\";

// Which program the library runs in: Tavlund Total's installation folder falls back to the
// folder above the program only in TLBackup. Each program's main sets it; Devared by default.
enum class TavlundProgram { Devared, TLBackup };
void SetTavlundProgram(TavlundProgram program);
TavlundProgram GetTavlundProgram();

// A string value ("FileVersion", ...) of a program file's version resource; "" when it has none.
QString GetFileVersionValue(const QString& fileName, const QString& valueName);

// Tavlund Total's installation folder as stored; in TLBackup never empty.
QString GetTotalInstallDir();
// The installation folder's "Bin" folder; the program's own folder (with "/") without one.
QString GetTotalBinDir();
// The installation folder's "Data" folder when it exists, else "".
QString GetTotalDataDir();
// Tavlund Total's documents folder, created when missing; "" when the database cannot be read.
QString GetDocumentFolder(const QString& connectionString);
QString GetPrisverkInstallDir();
QString GetPrisverk2InstallDir();
QString GetPrisverkDataDir();
QString GetPrisverk2DataDir();
// Devared's installation folder from the first source that holds its program; "" when none does.
QString GetFakturaInstallDir();
// Devared's per-user data folder (its database and "Devared.INI"), whether or not it exists yet.
QString GetFakturaDataDir();
// HKCU "Software\Tavlund\Devared\Settings" value UseLocalDbPath; only a non-zero dword is true.
bool ReadUseLocalDbPath();
// The invoice database Devared opens for this user: "Data2000.mdb" in the data folder, or beside
// the program in installFolder when UseLocalDbPath is set. Whether or not it exists.
QString GetFakturaDatabase(const QString& installFolder);
// A string value below HKEY_LOCAL_MACHINE; "" when the key or the value is missing.
QString ReadMachineString(const QString& keyPath, const QString& valueName);
// The "Backup" folder of a SQL Server instance, created when missing; "" when unknown.
QString GetSqlServerBackupDir(const QString& instanceName);
// Deletes the folder with everything in it; what cannot be deleted stays.
void DeleteDirectoryTree(const QString& folder);
// Tavlund Total's database file as the product family key names it.
QString GetTotalDataFile();

// The text without leading and trailing blanks and control characters.
QString TrimKontrolltegn(const QString& text);
// The PDF printer's values under the current user's key of its driver: while a voucher prints
// "CombinePDFs" 9000, "OutputFile" the path (as given) and "BypassSaveAs" "1". A path that is
// empty once trimmed writes nothing. RegistryError when the hive cannot be written.
void SetPdfPrinterOutput(const QString& path);
// Afterwards: "CombinePDFs" 0, no "OutputFile", "BypassSaveAs" "0".
void ResetPdfPrinterOutput();
