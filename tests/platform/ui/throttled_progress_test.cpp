#include "platform/ui/throttled_progress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {

// A bar on screen and the count of its paints.
struct Bar : QObject {
  QProgressBar bar;
  int paints = 0;
  explicit Bar(int maximum) {
    bar.setRange(0, maximum);
    bar.show();
    exposed = QTest::qWaitForWindowExposed(&bar);
    bar.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  bool exposed = false;
};

}  // namespace

TEST(ThrottledProgress, ALongLoopPaintsTheBarAFewTimesASecondAndEndsOnItsLastValue) {
  Bar b(1000000);
  ASSERT_TRUE(b.exposed);
  bool eventsProcessed = false;
  QTimer::singleShot(0, [&] { eventsProcessed = true; });

  ui::ThrottledProgress progress(&b.bar);
  QElapsedTimer clock;
  clock.start();
  int value = 0;
  // Every value a step of its own, as an import gives them, for a fifth of a second.
  while (clock.elapsed() < 200 && value < 1000000) progress.setValue(++value);
  const qint64 ms = clock.elapsed();
  EXPECT_GT(b.paints, 0);  // the bar moves while the loop runs
  EXPECT_LE(b.paints, ms / ui::ThrottledProgress::kIntervalMs + 2) << value << " values in " << ms << " ms";
  progress.flush();
  EXPECT_EQ(b.bar.value(), value);
  EXPECT_FALSE(eventsProcessed);  // nothing else runs inside the loop
  QCoreApplication::processEvents();
  EXPECT_TRUE(eventsProcessed);
}

TEST(ThrottledProgress, TheValueItShowsIsNotPaintedAgain) {
  Bar b(100);
  ASSERT_TRUE(b.exposed);
  ui::ThrottledProgress progress(&b.bar, 0);
  progress.setValue(5);
  const int afterFirst = b.paints;
  EXPECT_EQ(b.bar.value(), 5);
  // A backup's percentage repeats for many blocks: only its change is painted.
  for (int i = 0; i < 1000; ++i) progress.setValue(5);
  progress.flush();
  EXPECT_EQ(b.paints, afterFirst);
  progress.setValue(6);
  EXPECT_EQ(b.bar.value(), 6);
  EXPECT_GT(b.paints, afterFirst);
}
