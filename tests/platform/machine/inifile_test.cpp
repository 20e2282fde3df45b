/*
 * Reads and writes INI files through IniFile and checks the results against exact file contents.
 * Sections and keys match without regard to case, and the first match wins. Values are trimmed and
 * lose one pair of matching quotes. Writes replace a value in place or append what is missing,
 * keep the file's CRLF lines, and never create a missing folder. Files in Windows-1252 and in
 * UTF-8 must read to the same text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/machine/inifile.h"
#include "tests/fixtures/temp_machine.h"

using machine::IniFile;

namespace {

// Returns the whole file decoded as UTF-8, so the write test can compare every byte and line
// ending.
QString read(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

}  // namespace

TEST(IniFile, ReadRules) {
  fixtures::TempMachine m;
  const QString file = m.writeFile("tavlund.ini",
                                   "; kommentar\r\n"
                                   "[Config]\r\n"
                                   "OnlineVersion = 1 \r\n"
                                   "[db]\r\n"
                                   "  datasrc =  (local)\\tavlund  \r\n"
                                   "pwd=\"Lur4pis!\"\r\n"
                                   "uid='sa'\r\n"
                                   "tom=\r\n"
                                   "halv=\"x\r\n"
                                   "DATASRC=andre\r\n"
                                   "[DB]\r\n"
                                   "database=tredje\r\n");
  // The file mixes CRLF lines, a comment, padded keys, quoted values, a duplicate key in other
  // case and a second section that differs from the first only in case.
  IniFile ini(file);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"config", "onlineversion", "1"},       // names without case, blanks trimmed
      {"db", "datasrc", "(local)\\tavlund"},  // first match wins
      {"DB", "pwd", "Lur4pis!"},              // one pair of quotes removed
      {"db", "uid", "sa"},
      {"db", "tom", ""},             // present and empty is not the default
      {"db", "halv", "\"x"},         // an unpaired quote stays
      {"db", "database", "tredje"},  // a repeated section still reads
      {"db", "mangler", "STANDARD"},
      {"mangler", "datasrc", "STANDARD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.readString(c.section, c.key, "STANDARD"), c.expected) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.sectionExists("CONFIG"));
  EXPECT_FALSE(ini.sectionExists("Devared"));
  EXPECT_EQ(ini.readInteger("Config", "OnlineVersion", 7), 1);
  // "sa" is not a number, so the default comes back, just as for a missing key.
  EXPECT_EQ(ini.readInteger("db", "uid", 7), 7);
}

TEST(IniFile, WritesReplaceInPlaceAndAppendMissingKeysAndSections) {
  fixtures::TempMachine m;
  // The blank line between sections shows where an appended key lands: at the end of its own
  // section, before the gap.
  const QString file = m.writeFile("x.ini", "[Utskrift]\r\nVertikal=0\r\nHorisontal=0\r\n\r\n[Annet]\r\nA=1\r\n");
  IniFile ini(file);
  ini.writeString("utskrift", "VERTIKAL", "5");
  ini.writeString("Utskrift", "Ny", "x");
  ini.writeString("db", "pwd", "a;b");
  // The replaced key takes the spelling of the new write, "Ny" follows the last key of Utskrift,
  // and the new section db comes after a blank line at the end of the file.
  EXPECT_EQ(read(file),
            "[Utskrift]\r\nVERTIKAL=5\r\nHorisontal=0\r\nNy=x\r\n\r\n[Annet]\r\nA=1\r\n\r\n[db]\r\npwd=a;b\r\n");
  // A semicolon inside a value is kept on reading and is not taken as the start of a comment.
  EXPECT_EQ(ini.readString("db", "pwd", ""), "a;b");
}

TEST(IniFile, CreatesTheFileButNotItsFolder) {
  fixtures::TempMachine m;
  IniFile fresh(m.path("ny.ini"));
  fresh.writeString("db", "datasrc", "x");
  EXPECT_EQ(fresh.readString("db", "datasrc", ""), "x");
  IniFile nowhere(m.path("finnes/ikke/ny.ini"));
  // Writing below a folder that does not exist throws IniError, and the check after it shows no
  // folder was made along the way.
  EXPECT_THROW(nowhere.writeString("db", "datasrc", "x"), machine::IniError);
  EXPECT_FALSE(QDir(m.path("finnes")).exists());
}

TEST(IniFile, ReadsWindows1252AndUtf8) {
  fixtures::TempMachine m;
  // The same path is written once as Windows-1252 bytes and once as UTF-8, and both must read to
  // the same string.
  IniFile latin(m.writeFile("a.ini",
                            "[Devared]\r\nkatalog=C:\\Bl\xe5"
                            "b\xe6r\r\n"));
  IniFile utf8(m.writeFile("b.ini",
                           "[Devared]\r\nkatalog=C:\\Bl\xc3\xa5"
                           "b\xc3\xa6r\r\n"));
  EXPECT_EQ(latin.readString("Devared", "katalog", ""), QString::fromUtf8("C:\\Blåbær"));
  EXPECT_EQ(utf8.readString("Devared", "katalog", ""), QString::fromUtf8("C:\\Blåbær"));
}
