/*
 * Checks the path, temp, GUID and version helpers against a TempMachine, whose home and tmp
 * folders the expected paths come from. Three folder ids map to fixed places, and any other id
 * gives an empty string. Version lookup is checked on the two built programs, on a plain text
 * file, on a missing file and with an unknown key.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include "shared/Tavlundcommon.h"
#include "shared/Windowsapi.h"
#include "tests/fixtures/temp_machine.h"

TEST(Windowsapi, SpecialFoldersTempAndGuid) {
  fixtures::TempMachine m;
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), m.path("home/.local/share"));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), m.path("home/.local/state"));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  for (int other : {0, 2, 36, 38, 0x1a + 1, -1}) EXPECT_EQ(GetSpecialFolderPath(other), "") << other;
  EXPECT_EQ(GetTempDirectory(), m.path("tmp/"));
  EXPECT_EQ(NewGuidString().size(), 38);
}

TEST(Tavlundcommon, FileVersionOfTheProgramsAndOfOtherFiles) {
  const QString bin = TAVLUND_BIN_DIR;
  for (const QString program : {"devared", "tlbackup"}) {
    const QString version = GetFileVersionValue(bin + "/" + program, "FileVersion");
    EXPECT_EQ(version.split(u'.').size(), 4) << program.toStdString();
    // The key is matched without regard to case.
    EXPECT_EQ(GetFileVersionValue(bin + "/" + program, "fileversion"), version);
  }
  fixtures::TempMachine m;
  EXPECT_EQ(GetFileVersionValue(m.writeFile("tekst.txt", "ingen versjon"), "FileVersion"), "");
  EXPECT_EQ(GetFileVersionValue(m.path("mangler.exe"), "FileVersion"), "");
  EXPECT_EQ(GetFileVersionValue(bin + "/devared", "Finnes"), "");
}
