#include "platform/ui/window.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <optional>

#include "platform/ui/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/stacking.h"
#include "platform/ui/wait_cursor.h"

namespace ui {

bool runGuarded(const QString& prefix, const CatchRule& rule, const std::function<void()>& body) {
  const QString shownPrefix = rule.prefix ? QString::fromUtf8(rule.prefix) : prefix;
  auto withCursor = [&] {
    // The cursor comes back before any message is shown.
    std::optional<WaitCursor> wait;
    if (rule.hourglass) wait.emplace();
    body();
  };
  switch (rule.kind) {
    case CatchRule::Kind::Standard: return guardStandard(withCursor);
    case CatchRule::Kind::Silent:
      try {
        withCursor();
        return true;
      } catch (...) {
        return false;
      }
    case CatchRule::Kind::Report: break;
  }
  bool done = false;
  // What the handler passes on reaches the application, which shows its standard error dialog.
  guardStandard([&] {
    try {
      withCursor();
      done = true;
    } catch (const std::exception& e) {
      dialogs().message(shownPrefix + QString::fromUtf8(e.what()) + " ");
    } catch (...) {
      if (!rule.other) throw;
      dialogs().message(shownPrefix + QString::fromUtf8(rule.other));
    }
  });
  return done;
}

QString shortClassName(const char* qualified) {
  const QString name = QString::fromLatin1(qualified);
  const qsizetype colon = name.lastIndexOf(u':');
  return colon < 0 ? name : name.mid(colon + 1);
}

namespace {

// Ends a local loop when the window it watches is hidden or closed.
class HideWatcher : public QObject {
 public:
  HideWatcher(QWidget* window, QEventLoop* loop) : loop_(loop) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) loop_->quit();
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop* loop_;
};

}  // namespace

int runModal(QWidget* window) {
  if (!window) return 0;
  placeAbove(window);
  if (auto* dialog = qobject_cast<QDialog*>(window)) return dialog->exec();
  QPointer<QWidget> guard(window);
  QEventLoop loop;
  HideWatcher watcher(window, &loop);
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  if (window->isVisible()) loop.exec(QEventLoop::DialogExec);
  if (guard) guard->removeEventFilter(&watcher);
  return 0;
}

void showAbove(QWidget* window) {
  placeAbove(window);
  window->show();
  window->raise();
  window->activateWindow();
}

int captionWidth(const QWidget* window) {
  // The window manager's title font is not ours to know: the program's font in bold, and room for
  // the icon and the three buttons (minimise, maximise, close) at about a title bar's height each.
  QFont font = window->font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int bar = qMax(metrics.height() + 8, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
  return metrics.horizontalAdvance(window->windowTitle()) + 5 * bar;
}

void fitCaption(QWidget* window) {
  if (!window || !window->isWindow() || window->windowTitle().isEmpty()) return;
  // The size Qt would give the window at its show, so that widening keeps its height; a window
  // wide enough is left for Qt to size as before.
  const bool sized = window->testAttribute(Qt::WA_Resized);
  if (!sized) window->adjustSize();
  const int need = captionWidth(window);
  if (window->width() >= need) {
    window->setAttribute(Qt::WA_Resized, sized);
    return;
  }
  const bool fixed = window->minimumWidth() == window->maximumWidth();
  if (window->maximumWidth() < need) window->setMaximumWidth(need);
  if (fixed) window->setMinimumWidth(need);
  window->resize(need, window->height());
}

void reserveWidth(QLabel* label, const QString& longest) {
  const QString shown = label->text();
  label->setText(longest);
  label->setMinimumWidth(qMax(label->minimumWidth(), label->sizeHint().width()));
  label->setText(shown);
}

namespace {

class DefaultWhileFocused : public QObject {
 public:
  DefaultWhileFocused(QWidget* edit, QPushButton* button, QPushButton* otherwise)
      : QObject(edit), button_(button), otherwise_(otherwise) {
    edit->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && button_) {
      button_->setDefault(true);
    } else if (event->type() == QEvent::FocusOut && button_) {
      button_->setDefault(false);
      if (otherwise_) otherwise_->setDefault(true);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QPushButton> button_, otherwise_;
};

}  // namespace

void defaultWhileFocused(QWidget* edit, QPushButton* button, QPushButton* otherwise) {
  new DefaultWhileFocused(edit, button, otherwise);
}

void centreOnMainWindow(QWidget* window) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(top) && top->isVisible()) {
      window->move(top->frameGeometry().center() - window->rect().center());
      return;
    }
  }
}

}  // namespace ui
