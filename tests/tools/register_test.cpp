// The set-up's registration: what the installer would write is what the lookups find.
#include <gtest/gtest.h>

#include <QProcess>

#include "shared/Tavlundcommon.h"
#include "tests/fixtures/temp_machine.h"

namespace {

int runRegister(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(TAVLUND_BIN_DIR "/tlregister"), args);
  return p.waitForFinished(30000) ? p.exitCode() : -1;
}

}  // namespace

TEST(Register, TheBuiltDevaredIsFoundAsAnInstalledOne) {
  fixtures::TempMachine machine;  // the child inherits its roots
  EXPECT_EQ(GetFakturaInstallDir(), "");
  ASSERT_EQ(runRegister({}), 0);
  EXPECT_EQ(GetFakturaInstallDir(), QStringLiteral(TAVLUND_BIN_DIR "/"));

  // A folder without the program is refused and changes nothing.
  EXPECT_EQ(runRegister({machine.root()}), 1);
  EXPECT_EQ(GetFakturaInstallDir(), QStringLiteral(TAVLUND_BIN_DIR "/"));
}
