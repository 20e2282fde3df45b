/*
 * A line edit with a trailing arrow action that opens a popup frame holding a calendar and a today
 * button. The text is the only stored value: date() parses it and setDate formats into it. Every
 * pick, by click, activation or the today button, goes through pick, which closes the popup and
 * writes the date unless the field is read-only or disabled.
 */
#include "platform/ui/date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "platform/machine/numberformat.h"

namespace ui {

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
  QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  drop->setObjectName(QStringLiteral("dropDown"));
  connect(drop, &QAction::triggered, this, [this] { isCalendarShown() ? hideCalendar() : showCalendar(); });

  // As a Qt::Popup it is its own top-level window, placed in global coordinates by showCalendar
  // and closed by a click outside it.
  popup_ = new QFrame(this, Qt::Popup);
  popup_->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(popup_);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  calendar_ = new QCalendarWidget(popup_);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setGridVisible(false);
  today_ = new QPushButton(popup_);
  today_->setFlat(true);
  layout->addWidget(calendar_);
  layout->addWidget(today_);
  connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& d) { pick(d); });
  connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) { pick(d); });
  connect(today_, &QPushButton::clicked, this, [this] { pick(QDate::currentDate()); });
}

QDate DateEdit::date() const { return machine::parseShortDate(text()); }

void DateEdit::setDate(const QDate& date) { setText(machine::formatShortDate(date)); }

void DateEdit::showCalendar() {
  const QDate today = QDate::currentDate();
  const QDate shown = hasValidDate() ? date() : today;
  calendar_->setSelectedDate(shown);
  calendar_->setCurrentPage(shown.year(), shown.month());
  // Today stands out in the grid and is one click away below it.
  QTextCharFormat mark;
  mark.setFontWeight(QFont::Bold);
  mark.setForeground(Qt::red);
  // An invalid date clears every date format, so the mark from an earlier opening does not remain
  // once the day has changed.
  calendar_->setDateTextFormat(QDate(), QTextCharFormat());
  calendar_->setDateTextFormat(today, mark);
  today_->setText(QStringLiteral("I dag: ") + machine::formatShortDate(today));
  popup_->adjustSize();
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // When the popup would run past the screen's usable bottom, it opens above the field instead.
    if (at.y() + popup_->height() > area.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - popup_->height());
    // Keeps the right edge on screen; qMax keeps the bounds in order when the popup is wider than
    // the screen, pinning it to the left edge.
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - popup_->width())));
  }
  popup_->move(at);
  popup_->show();
  calendar_->setFocus();
}

void DateEdit::hideCalendar() { popup_->hide(); }

bool DateEdit::isCalendarShown() const { return popup_->isVisible(); }

void DateEdit::pick(const QDate& date) {
  hideCalendar();
  // The popup closes even when the date is not applied.
  if (!date.isValid() || isReadOnly() || !isEnabled()) return;
  setDate(date);
  emit daySelected(date);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  // F4 and Alt+Down only open the calendar, never close it; every other key goes to the line edit.
  if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
    showCalendar();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace ui
