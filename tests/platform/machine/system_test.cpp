/*
 * Checks that the machine paths follow the fixture's environment, that new GUIDs are distinct and
 * in upper-case braced form, and that the computer name is a short host name.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "tests/fixtures/temp_machine.h"

TEST(MachineRoots, FollowTheEnvironment) {
  fixtures::TempMachine m;
  EXPECT_EQ(machine::machineRoot(), m.path("machine"));
  EXPECT_EQ(machine::windowsFolder(), m.path("machine/windows"));
  EXPECT_EQ(machine::userConfigRoot(), m.path("home/.config/tavlund"));
  // With the root variable unset, the machine root falls back to a folder under the fixture's
  // home.
  qunsetenv("TAVLUND_MACHINE_ROOT");
  EXPECT_EQ(machine::machineRoot(), m.path("home/.local/share/tavlund/machine"));
}

TEST(MachineSystem, GuidsAreUpperCaseRegistryFormAndNew) {
  const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
  const QString a = machine::newGuid(), b = machine::newGuid();
  EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
}

TEST(MachineSystem, ComputerNameIsTheShortHostName) {
  const QString name = machine::computerName();
  EXPECT_FALSE(name.isEmpty());
  EXPECT_FALSE(name.contains(u'.'));
}
