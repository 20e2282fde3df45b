#pragma once
// A progress bar fed from a long loop that holds the GUI thread. The bar takes every value, but
// is repainted (the bar alone, synchronously, with no event processing) at most about 30 times a
// second and never for the value it already shows: a loop of thousands of small steps would
// otherwise spend most of its time painting.
#include <QElapsedTimer>
#include <QPointer>

class QProgressBar;

namespace ui {

class ThrottledProgress {
 public:
  static constexpr int kIntervalMs = 33;

  explicit ThrottledProgress(QProgressBar* bar, int intervalMs = kIntervalMs);
  ThrottledProgress(const ThrottledProgress&) = delete;
  ThrottledProgress& operator=(const ThrottledProgress&) = delete;

  // Takes the loop's value; the bar shows it when its last repaint is an interval old.
  void setValue(int value);
  // Shows the last value taken at once (the end of the loop, before the window goes).
  void flush();

 private:
  void show(int value);

  QPointer<QProgressBar> bar_;
  int intervalMs_;
  QElapsedTimer sinceShown_;
  int pending_ = 0;
  bool hasPending_ = false;
};

}  // namespace ui
