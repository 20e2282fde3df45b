/*
 * Keeps the program's top-level windows in the order they gained focus, fed by a focus watcher
 * installed at start-up. The list picks the window that a new dialog should open over. placeAbove
 * turns on stay-on-top for a hidden window when any other visible window has it. It also hangs the
 * window as transient over the active top window, unless that window is itself or its owner.
 */
#include "platform/ui/stacking.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace ui {
namespace {

// The windows that were active, the latest last.
QList<QPointer<QWidget>>& activated() {
  static QList<QPointer<QWidget>> windows;
  return windows;
}

// Popups, tool tips and splash screens never count as windows to open over, nor as windows that
// force stay-on-top.
bool isPopup(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen;
}

void remember(QWindow* focused) {
  if (!focused) return;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowHandle() != focused || isPopup(w)) continue;
    auto& list = activated();
    // Drops deleted windows and this window's earlier entry, so each window appears once, at its
    // latest place.
    list.removeIf([w](const QPointer<QWidget>& p) { return !p || p == w; });
    list.append(w);
    return;
  }
}

void startWatching() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, &remember);
}
Q_COREAPP_STARTUP_FUNCTION(startWatching)

constexpr const char* kOwnStaysOnTop = "ui_ownStaysOnTop";

}  // namespace

QWidget* activeTopWindow() {
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  const auto& list = activated();
  for (auto it = list.crbegin(); it != list.crend(); ++it)
    if (*it && (*it)->isVisible()) return *it;
  // With no visible remembered window, this falls back to the modal widget, which may be null.
  return QApplication::activeModalWidget();
}

void placeAbove(QWidget* window) {
  if (!window || !window->isWindow()) return;
  // The window's own choice, kept for the next time it is shown.
  QVariant own = window->property(kOwnStaysOnTop);
  if (!own.isValid()) {
    own = bool(window->windowFlags() & Qt::WindowStaysOnTopHint);
    window->setProperty(kOwnStaysOnTop, own);
  }
  bool onTop = own.toBool();
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != window && other->isVisible() && !isPopup(other) && (other->windowFlags() & Qt::WindowStaysOnTopHint))
      onTop = true;
  // Flags change only while the window is hidden, because setWindowFlag on a visible window hides
  // it.
  if (!window->isVisible() && bool(window->windowFlags() & Qt::WindowStaysOnTopHint) != onTop)
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);

  QWidget* over = activeTopWindow();
  if (!over || over->window() == window) return;
  const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  if (over->window() == owner) return;
  window->winId();  // the native window, to hang it over the other
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(over->window()->windowHandle());
}

}  // namespace ui
