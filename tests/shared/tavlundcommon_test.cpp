/*
 * Checks how the shared helpers find folders and files on a temporary machine. Install, Bin and
 * Data folders come from the family registry key, and the TLPrisverk folders and data file from
 * their own values. GetFakturaInstallDir tries four sources in order. Further cases read raw
 * registry strings, find the SQL Server backup folder, delete a folder tree, and ask for the
 * document folder of an unreachable database. AsProgram sets which program runs and from where,
 * because the fallbacks use the running program's own folder; each case builds its own TempMachine
 * with only the values and folders that change the answer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/machine/roots.h"
#include "platform/ui/scripted_dialogs.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"
#include "tests/fixtures/hive_text.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/temp_machine.h"

namespace {

const QString kFamily = "SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul";
const QString kWowFamily = "SOFTWARE\\Wow6432Node\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul";

// Runs the lookups as one program started from <root>/A/B, and puts the machine back after.
class AsProgram {
 public:
  // The program file sits in <root>/A/B, so "the folder above its own" is <root>/A; TLBackup uses
  // that fallback and Devared does not.
  AsProgram(const fixtures::TempMachine& m, TavlundProgram program) {
    SetTavlundProgram(program);
    machine::setProgramFileForTesting(m.path(program == TavlundProgram::TLBackup ? "A/B/tlbackup" : "A/B/devared"));
  }
  // Restores the default program and clears the program file so the next case does not inherit
  // this one's.
  ~AsProgram() {
    SetTavlundProgram(TavlundProgram::Devared);
    machine::setProgramFileForTesting({});
  }
};

// Fills "{root}" in expected paths and registry values with this machine's temporary root, which
// differs per machine.
QString rooted(const fixtures::TempMachine& m, QString s) { return s.replace("{root}", m.root()); }

QList<fixtures::RegValue> rootedValues(const fixtures::TempMachine& m, QList<fixtures::RegValue> values) {
  for (auto& v : values) v.text = rooted(m, v.text);
  return values;
}

struct TotalCase {
  const char* name;
  TavlundProgram program;
  QList<fixtures::RegValue> hklm;  // "{root}" in values replaced
  QStringList folders;             // made below the root
  QString install, bin, data;      // expected; "{root}" replaced
};

TEST(Tavlundcommon, TotalInstallBinAndDataFolders) {
  const auto D = TavlundProgram::Devared;
  const auto B = TavlundProgram::TLBackup;
  // Rows read as rules. Bin keeps an existing folder's case ("BIN") or else is named "Bin", while
  // Data is returned only when it exists. A stored InstallDir keeps its trailing separator, yet
  // Bin and Data are joined with a single one. An empty or missing InstallDir asks the Wow6432Node
  // twin; a blank or dword value does not. Then TLBackup falls back to <root>/A/, while Devared
  // keeps the blanks or, for a dword, gives no install folder and its own folder as Bin.
  const QList<TotalCase> cases = {
      {"TLBackup without the family key falls back to the folder above its own",
       B,
       {},
       {"A/Data"},
       "{root}/A/",
       "{root}/A/Bin",
       "{root}/A/Data"},
      {"Devared without the family key", D, {}, {"A/Data"}, "", "{root}/A/B/", ""},
      {"InstallDir with existing Bin in other case",
       D,
       {{kFamily, "InstallDir", "{root}/tlt"}},
       {"tlt/BIN"},
       "{root}/tlt",
       "{root}/tlt/BIN",
       ""},
      {"InstallDir with trailing separator, Data in other case",
       B,
       {{kFamily, "InstallDir", "{root}/tlt/"}},
       {"tlt/bin", "tlt/data"},
       "{root}/tlt/",
       "{root}/tlt/bin",
       "{root}/tlt/data"},
      {"missing folders keep their names",
       D,
       {{kFamily, "InstallDir", "{root}/tlt"}},
       {},
       "{root}/tlt",
       "{root}/tlt/Bin",
       ""},
      {"empty InstallDir: the Wow6432Node twin",
       D,
       {{kFamily, "InstallDir", ""}, {kWowFamily, "InstallDir", "{root}/wow"}},
       {},
       "{root}/wow",
       "{root}/wow/Bin",
       ""},
      {"InstallDir wins over the twin",
       B,
       {{kFamily, "InstallDir", "{root}/tlt"}, {kWowFamily, "InstallDir", "{root}/wow"}},
       {},
       "{root}/tlt",
       "{root}/tlt/Bin",
       ""},
      {"only the twin holds a key",
       B,
       {{kWowFamily, "InstallDir", "{root}/wow"}},
       {},
       "{root}/wow",
       "{root}/wow/Bin",
       ""},
      {"blank InstallDir: the twin is not asked, Devared keeps the blanks",
       D,
       {{kFamily, "InstallDir", "  "}, {kWowFamily, "InstallDir", "{root}/wow"}},
       {},
       "  ",
       "  /Bin",
       ""},
      {"blank InstallDir: TLBackup falls back",
       B,
       {{kFamily, "InstallDir", "  "}, {kWowFamily, "InstallDir", "{root}/wow"}},
       {},
       "{root}/A/",
       "{root}/A/Bin",
       ""},
      {"InstallDir stored as a dword is unreadable",
       B,
       {{kFamily, "InstallDir", "dword:00000001"}},
       {},
       "{root}/A/",
       "{root}/A/Bin",
       ""},
      {"InstallDir stored as a dword: the twin is not asked either",
       D,
       {{kFamily, "InstallDir", "dword:00000001"}, {kWowFamily, "InstallDir", "{root}/wow"}},
       {},
       "",
       "{root}/A/B/",
       ""},
  };
  for (const TotalCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempMachine m;
    // Lives for one case, so its destructor resets the program before the next case starts.
    AsProgram as(m, c.program);
    // Skipped for rows without values, which then run with no family key at all.
    if (!c.hklm.isEmpty()) m.writeHklm(fixtures::regeditText(rootedValues(m, c.hklm)));
    for (const QString& folder : c.folders) QDir().mkpath(m.path(folder));
    EXPECT_EQ(GetTotalInstallDir(), rooted(m, c.install));
    EXPECT_EQ(GetTotalBinDir(), rooted(m, c.bin));
    EXPECT_EQ(GetTotalDataDir(), rooted(m, c.data));
  }
}

TEST(Tavlundcommon, PrisverkFoldersAndDataFile) {
  fixtures::TempMachine m;
  // The TLPrisverk_InstallDir value starts with a blank, and the TLPrisverk2_InstallDir value ends
  // in a separator.
  m.writeHklm(fixtures::regeditText(rootedValues(m, {{kFamily, "TLPrisverk_InstallDir", " {root}/pv1"},
                                                     {kFamily, "TLPrisverk2_InstallDir", "{root}/pv2/"},
                                                     {kFamily, "DataFile", "{root}/tlt/data/tl2002.mdf"}})));
  QDir().mkpath(m.path("pv2/DATA"));
  QDir().mkpath(m.path("pv1/Data"));
  // The leading blank is kept, and although pv1/Data exists the data folder comes back empty. The
  // second folder keeps its separator, and its data folder is returned in the case it has on disk
  // ("DATA").
  EXPECT_EQ(GetPrisverkInstallDir(), " " + m.path("pv1"));  // as stored, blanks included
  EXPECT_EQ(GetPrisverkDataDir(), "");
  EXPECT_EQ(GetPrisverk2InstallDir(), m.path("pv2/"));
  EXPECT_EQ(GetPrisverk2DataDir(), m.path("pv2/DATA"));
  EXPECT_EQ(GetTotalDataFile(), m.path("tlt/data/tl2002.mdf"));

  // A second TempMachine with nothing written makes every lookup return empty while m is still
  // alive.
  fixtures::TempMachine empty;
  EXPECT_EQ(GetPrisverkInstallDir(), "");
  EXPECT_EQ(GetPrisverk2DataDir(), "");
  EXPECT_EQ(GetTotalDataFile(), "");
}

struct FakturaCase {
  const char* name;
  QList<fixtures::RegValue> hklm;
  QString windowsKatalog;  // "" for no tavlund.ini in the Windows folder
  QString expected;
};

TEST(Tavlundcommon, FakturaInstallDirSourcesInOrder) {
  // Folders with the program: f1..f4; "tom" without it.
  const QList<fixtures::RegValue> katalog = {{"SOFTWARE\\Tavlund\\Devared", "Katalog", "{root}/f2"}};
  const QList<fixtures::RegValue> path = {{"SOFTWARE\\Tavlund2002\\Devared", "Path", "{root}/f4/devared"}};
  // Registry values may name the folder or the program file itself. The INI value passes only with
  // a final separator. A path to any file other than devared yields nothing.
  const QList<FakturaCase> cases = {
      {"nothing anywhere", {}, "", ""},
      {"family value without separator", {{kFamily, "TLFaktura_InstallDir", "{root}/f1"}}, "", "{root}/f1/"},
      {"family value wins over every other source",
       {{kFamily, "TLFaktura_InstallDir", "{root}/f1/"}, katalog[0], path[0]},
       "{root}/f3/",
       "{root}/f1/"},
      {"family value without the program: the older key",
       {{kFamily, "TLFaktura_InstallDir", "{root}/tom"}, katalog[0], path[0]},
       "{root}/f3/",
       "{root}/f2/"},
      {"older key naming the program file",
       {{"SOFTWARE\\Tavlund\\Devared", "Katalog", "{root}/f2/devared"}},
       "",
       "{root}/f2/"},
      {"older key naming a folder without the program: the Windows folder's INI",
       {{"SOFTWARE\\Tavlund\\Devared", "Katalog", "{root}/tom"}, path[0]},
       "{root}/f3/",
       "{root}/f3/"},
      {"INI value without the final separator never passes", path, "{root}/f3", "{root}/f4/"},
      {"the oldest key", path, "", "{root}/f4/"},
      {"the oldest key naming a folder", {{"SOFTWARE\\Tavlund2002\\Devared", "Path", "{root}/f4"}}, "", "{root}/f4/"},
      {"the oldest key naming another file", {{"SOFTWARE\\Tavlund2002\\Devared", "Path", "{root}/f4/annet"}}, "", ""},
  };
  for (const FakturaCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempMachine m;
    // Each of f1..f4 holds the program file, so a source naming one of them passes; "tom" stays
    // empty so a source naming it fails.
    for (const char* folder : {"f1", "f2", "f3", "f4"}) m.writeFile(QString(folder) + "/devared", "program");
    m.writeFile("f4/annet", "");
    QDir().mkpath(m.path("tom"));
    if (!c.hklm.isEmpty()) m.writeHklm(fixtures::regeditText(rootedValues(m, c.hklm)));
    if (!c.windowsKatalog.isEmpty())
      m.writeFile("machine/windows/Tavlund.INI", ("[DEVARED]\r\nKatalog=" + rooted(m, c.windowsKatalog)).toUtf8());
    EXPECT_EQ(GetFakturaInstallDir(), rooted(m, c.expected));
  }
}

TEST(Tavlundcommon, ReadMachineString) {
  fixtures::TempMachine m;
  m.writeHklm(
      fixtures::regeditText({{"SOFTWARE\\Firma", "Navn", "Grenvik"}, {"SOFTWARE\\Firma", "Tall", "dword:00000007"}}));
  // Key and value names match ignoring case, and the key may carry leading and trailing
  // backslashes.
  EXPECT_EQ(ReadMachineString("software\\firma", "NAVN"), "Grenvik");
  EXPECT_EQ(ReadMachineString("\\SOFTWARE\\Firma\\", "Navn"), "Grenvik");
  // A dword value reads as empty, as does a missing value or key.
  EXPECT_EQ(ReadMachineString("SOFTWARE\\Firma", "Tall"), "");
  EXPECT_EQ(ReadMachineString("SOFTWARE\\Firma", "Mangler"), "");
  EXPECT_EQ(ReadMachineString("SOFTWARE\\Mangler", "Navn"), "");
}

TEST(Tavlundcommon, SqlServerBackupFolder) {
  fixtures::TempMachine m;
  const QString setup = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\";
  // Each instance's Setup key gives its SQLPath. "annen" ends in a separator and already has a
  // BACKUP folder; "borte" points at nothing, and "fil" at a file.
  m.writeHklm(fixtures::regeditText(rootedValues(m, {{setup + "TAVLUND\\Setup", "SQLPath", "{root}/mssql/tavlund"},
                                                     {setup + "annen\\Setup", "SQLPath", "{root}/mssql/annen/"},
                                                     {setup + "borte\\Setup", "SQLPath", "{root}/mssql/borte"},
                                                     {setup + "fil\\Setup", "SQLPath", "{root}/mssql/fil"}})));
  QDir().mkpath(m.path("mssql/tavlund"));
  QDir().mkpath(m.path("mssql/annen/BACKUP"));
  m.writeFile("mssql/fil", "ikke en mappe");
  // The instance name matches ignoring case; a missing Backup folder is created, and the same path
  // comes back on the next call.
  EXPECT_EQ(GetSqlServerBackupDir("tavlund"), m.path("mssql/tavlund/Backup"));
  EXPECT_TRUE(QFileInfo(m.path("mssql/tavlund/Backup")).isDir());
  EXPECT_EQ(GetSqlServerBackupDir("tavlund"), m.path("mssql/tavlund/Backup"));
  // An existing backup folder is returned in its own case; a SQLPath that is missing or is a file
  // gives empty, and nothing is created.
  EXPECT_EQ(GetSqlServerBackupDir("annen"), m.path("mssql/annen/BACKUP"));
  EXPECT_EQ(GetSqlServerBackupDir("borte"), "");
  EXPECT_FALSE(QFileInfo::exists(m.path("mssql/borte")));
  EXPECT_EQ(GetSqlServerBackupDir("fil"), "");
  EXPECT_EQ(GetSqlServerBackupDir("ukjent"), "");
}

TEST(Tavlundcommon, DeleteDirectoryTree) {
  fixtures::TempMachine m;
  // The tree holds a hidden file, a hidden folder and links to a folder and a file outside it.
  // Deleting by a path with a trailing separator must remove all of them without following the
  // links into "utenfor".
  m.writeFile("tre/.skjult", "x");
  m.writeFile("tre/a/b/.skjult/fil.txt", "x");
  m.writeFile("tre/a/fil", "x");
  m.writeFile("utenfor/beholdes.txt", "x");
  QFile::link(m.path("utenfor"), m.path("tre/a/lenke"));
  QFile::link(m.path("utenfor/beholdes.txt"), m.path("tre/fillenke"));
  DeleteDirectoryTree(m.path("tre/"));
  EXPECT_FALSE(QFileInfo::exists(m.path("tre")));
  EXPECT_TRUE(QFileInfo::exists(m.path("utenfor/beholdes.txt")));

  // A link given as the tree is removed as a link.
  QFile::link(m.path("utenfor"), m.path("lenke"));
  DeleteDirectoryTree(m.path("lenke"));
  EXPECT_FALSE(QFileInfo(m.path("lenke")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(m.path("utenfor/beholdes.txt")));

  DeleteDirectoryTree(m.path("finnes-ikke"));  // nothing to do, nothing thrown
}

TEST(Tavlundcommon, DocumentFolderOfAnUnreachableDatabase) {
  fixtures::TempMachine m;
  m.writeHklm(fixtures::regeditText(rootedValues(m, {{kFamily, "InstallDir", "{root}/tlt"}})));
  // An unreachable server gives no folder, and the install folder named in the registry is not
  // created either.
  EXPECT_EQ(GetDocumentFolder(BuildDefaultConnectionString("annenmaskin\\tavlund", "tl2002", "sa", "", false)), "");
  EXPECT_FALSE(QFileInfo::exists(m.path("tlt")));
}

}  // namespace
