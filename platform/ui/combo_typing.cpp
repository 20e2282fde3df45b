#include "platform/ui/combo_typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace ui {
namespace {

// Sits on the completer's list ahead of the completer, which would swallow the press.
class ClickThrough : public QObject {
 public:
  ClickThrough(QWidget* popup, QComboBox* box) : QObject(popup), popup_(popup), box_(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != popup_ || event->type() != QEvent::MouseButtonPress || !box_) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPointF global = press->globalPosition();
    if (popup_->rect().contains(popup_->mapFromGlobal(global).toPoint())) return false;
    popup_->hide();
    // Only within the box's own window: another window may be blocked by a modal one.
    QWidget* window = box_->window();
    QWidget* target = QApplication::widgetAt(global.toPoint());
    QWindow* handle = window->windowHandle();
    if (!target || target->window() != window || !handle) return true;
    // Delivered as the window's own press, so the release that follows finds the pressed widget.
    const QPointF local = handle->mapFromGlobal(global);
    QMouseEvent again(QEvent::MouseButtonPress, local, local, global, press->button(), press->buttons(),
                      press->modifiers(), press->pointingDevice());
    QCoreApplication::sendEvent(handle, &again);
    return true;
  }

 private:
  QWidget* popup_;
  QPointer<QComboBox> box_;
};

}  // namespace

void dropDownWhileTyping(QComboBox* box) {
  QCompleter* completer = box->completer();
  if (!completer) return;
  completer->setCompletionMode(QCompleter::PopupCompletion);
  QWidget* popup = completer->popup();  // made now, so the filter below comes after the completer's own
  // The press goes on to its target here; Qt must not send it a second time.
  popup->setAttribute(Qt::WA_NoMouseReplay);
  popup->installEventFilter(new ClickThrough(popup, box));
}

}  // namespace ui
