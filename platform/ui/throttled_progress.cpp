#include "platform/ui/throttled_progress.h"

#include <QProgressBar>

namespace ui {

ThrottledProgress::ThrottledProgress(QProgressBar* bar, int intervalMs) : bar_(bar), intervalMs_(intervalMs) {}

void ThrottledProgress::setValue(int value) {
  pending_ = value;
  hasPending_ = true;
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= intervalMs_) show(value);
}

void ThrottledProgress::flush() {
  if (hasPending_) show(pending_);
}

void ThrottledProgress::show(int value) {
  hasPending_ = false;
  if (!bar_ || bar_->value() == value) return;
  sinceShown_.start();
  // The bar repaints itself, and only when the change shows (its text or a pixel of its groove).
  bar_->setValue(value);
}

}  // namespace ui
