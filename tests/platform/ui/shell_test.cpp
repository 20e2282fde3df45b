#include <gtest/gtest.h>

#include <QStringList>

#include "platform/ui/shell.h"

TEST(UiShell, ShellOpenGoesThroughTheReplaceableHandler) {
  QStringList opened;
  ui::setShellOpenHandlerForTesting([&](const QString& what) {
    opened << what;
    return true;
  });
  EXPECT_TRUE(ui::shellOpen("mailto:post@example.no"));
  ui::setShellOpenHandlerForTesting({});
  EXPECT_EQ(opened, QStringList{"mailto:post@example.no"});
}
