#include "platform/ui/combo_typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

namespace ui {
namespace {

// Sits on the completer's list ahead of the completer, which would swallow the press.
class ClickThrough : public QObject {
 public:
  ClickThrough(QCompleter* completer, QComboBox* box)
      : QObject(completer->popup()), completer_(completer), popup_(completer->popup()), box_(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != popup_) return false;
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
      fitToEntries();
      return false;
    }
    if (event->type() != QEvent::MouseButtonPress || !box_) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPointF global = press->globalPosition();
    // A press on an entry picks it; anywhere else, the list's frame and empty part included, it
    // closes the list and reaches what lies beneath.
    if (popup_->indexAt(popup_->viewport()->mapFromGlobal(global.toPoint())).isValid()) return false;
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
  // The completer sizes its list with room to spare below the entries; the list is only as tall
  // as the entries it shows, so it covers no more of the controls beneath than it must.
  void fitToEntries() {
    const int rows = popup_->model() ? qMin(popup_->model()->rowCount(), completer_->maxVisibleItems()) : 0;
    if (rows <= 0) return;
    int height = 2 * popup_->frameWidth();
    for (int r = 0; r < rows; ++r) height += popup_->sizeHintForRow(r);
    if (popup_->horizontalScrollBar()->isVisible()) height += popup_->horizontalScrollBar()->height();
    if (popup_->height() > height) popup_->resize(popup_->width(), height);
  }

  QCompleter* completer_;
  QAbstractItemView* popup_;
  QPointer<QComboBox> box_;
};

}  // namespace

void dropDownWhileTyping(QComboBox* box) {
  QCompleter* completer = box->completer();
  if (!completer) return;
  completer->setCompletionMode(QCompleter::PopupCompletion);
  QAbstractItemView* popup = completer->popup();  // made now, so the filter below comes after the completer's own
  // The press goes on to its target here; Qt must not send it a second time.
  popup->setAttribute(Qt::WA_NoMouseReplay);
  popup->installEventFilter(new ClickThrough(completer, box));
}

}  // namespace ui
