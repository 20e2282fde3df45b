#pragma once
// The date picker of the windows: a line edit that takes any text (empty and not-a-date included:
// the windows check it and answer "Ikke gyldig dato."), with a drop-down calendar that shows week
// numbers and today's date.
#include <QDate>
#include <QLineEdit>

class QCalendarWidget;
class QFrame;
class QPushButton;

namespace ui {

class DateEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit DateEdit(QWidget* parent = nullptr);

  // The text read as a short date ("dd.MM.yyyy"); invalid when empty or not a date.
  QDate date() const;
  bool hasValidDate() const { return date().isValid(); }
  // Shows the date as a short date; an invalid date empties the text.
  void setDate(const QDate& date);

  // The drop-down calendar (Alt+Down, F4 or the arrow); it starts on the date shown, else today.
  void showCalendar();
  void hideCalendar();
  bool isCalendarShown() const;
  QCalendarWidget* calendar() const { return calendar_; }
  QPushButton* todayButton() const { return today_; }

 signals:
  // The user picked a day in the calendar; the text already shows it.
  void daySelected(const QDate& date);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void pick(const QDate& date);

  QFrame* popup_;
  QCalendarWidget* calendar_;
  QPushButton* today_;
};

}  // namespace ui
