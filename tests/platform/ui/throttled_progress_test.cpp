#include "platform/ui/throttled_progress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {

// Counts the bar's paints.
struct Paints : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

}  // namespace

TEST(ThrottledProgress, ALongLoopPaintsTheBarAFewTimesASecondAndEndsOnItsLastValue) {
  QProgressBar bar;
  bar.setRange(0, 1000000);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  Paints paints;
  bar.installEventFilter(&paints);
  bool eventsProcessed = false;
  QTimer::singleShot(0, [&] { eventsProcessed = true; });

  ui::ThrottledProgress progress(&bar);
  QElapsedTimer clock;
  clock.start();
  int value = 0;
  // Every value a step of its own, as an import gives them, for a fifth of a second.
  while (clock.elapsed() < 200 && value < 1000000) progress.setValue(++value);
  const qint64 ms = clock.elapsed();
  EXPECT_GT(paints.count, 0);  // the bar moves while the loop runs
  EXPECT_LE(paints.count, ms / ui::ThrottledProgress::kIntervalMs + 2) << value << " values in " << ms << " ms";
  progress.flush();
  EXPECT_EQ(bar.value(), value);
  EXPECT_FALSE(eventsProcessed);  // nothing else runs inside the loop
  QCoreApplication::processEvents();
  EXPECT_TRUE(eventsProcessed);
}

TEST(ThrottledProgress, TheValueItShowsIsNotPaintedAgain) {
  QProgressBar bar;
  bar.setRange(0, 100);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  Paints paints;
  bar.installEventFilter(&paints);
  ui::ThrottledProgress progress(&bar, 0);
  progress.setValue(5);
  const int afterFirst = paints.count;
  EXPECT_EQ(bar.value(), 5);
  // A backup's percentage repeats for many blocks: only its change is painted.
  for (int i = 0; i < 1000; ++i) progress.setValue(5);
  progress.flush();
  EXPECT_EQ(paints.count, afterFirst);
  progress.setValue(6);
  EXPECT_EQ(bar.value(), 6);
  EXPECT_GT(paints.count, afterFirst);
}
