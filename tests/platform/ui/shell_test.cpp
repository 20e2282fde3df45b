#include "platform/ui/shell.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "tests/fixtures/stand_in_opener.h"

using fixtures::StandInOpener;

TEST(UiShell, ShellOpenGoesThroughTheReplaceableHandler) {
  QStringList opened;
  // The handler records each argument and reports success, so no real opener starts.
  ui::setShellOpenHandlerForTesting([&](const QString& what) {
    opened << what;
    return true;
  });
  EXPECT_TRUE(ui::shellOpen("mailto:post@example.no"));
  // An empty handler is set again so later tests do not reach this lambda and its dead reference.
  ui::setShellOpenHandlerForTesting({});
  EXPECT_EQ(opened, QStringList{"mailto:post@example.no"});
}

// The opener is started and watched, never waited for: only an opener that ends with a failure
// status soon after its start has shown nothing.
TEST(UiShell, AWatchedOpenReportsOnlyAnOpenerThatFailsSoonAfterItsStart) {
  QTemporaryDir dir;
  // The spaces in the name check that the opener gets a fully encoded file URL.
  const QString page = dir.filePath("side med mellomrom.html");
  QFile(page).open(QIODevice::WriteOnly);
  const struct Case {
    const char* name;
    StandInOpener::Then then;
    bool failed;
  } cases[] = {
      {"no handler", StandInOpener::Then::FindsNoHandler, true},
      {"opened", StandInOpener::Then::Opens, false},
      {"failing only after the page was shown", StandInOpener::Then::FailsLate, false},
      {"still running", StandInOpener::Then::StaysRunning, false},
  };
  for (const Case& c : cases) {
    StandInOpener opener(c.then);
    bool failed = false;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(ui::shellOpenWatched(
        page, [&] { failed = true; }, 1000))
        << c.name;
    // The call must return before the 1000 passed to it has gone by, so it cannot have waited for
    // the opener.
    EXPECT_LT(clock.elapsed(), 1000) << c.name << ": the caller waited for the opener";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.asked().isEmpty(); })) << c.name;
    EXPECT_EQ(opener.asked(), QStringList{QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded)}) << c.name;
    if (c.then == StandInOpener::Then::StaysRunning) {
      QTest::qWait(300);
      EXPECT_TRUE(opener.anyRunning()) << c.name;
      opener.endRunning();  // the user closes the browser
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.anyRunning(); })) << c.name;
    // Gives a failure report a moment to arrive after the opener has ended.
    QTest::qWait(20);
    EXPECT_EQ(failed, c.failed) << c.name;
  }

  // With no opener present, the call fails at once and the callback is never called.
  StandInOpener none(StandInOpener::Then::IsNotThere);
  bool failed = false;
  EXPECT_FALSE(ui::shellOpenWatched(page, [&] { failed = true; }));
  QTest::qWait(20);
  EXPECT_FALSE(failed);
}
