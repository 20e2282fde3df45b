/*
 * Tests ui::DateEdit, a line edit that keeps whatever text is typed and reads dates written as
 * dd.MM.yyyy or as short d.M.yy. Its calendar pop-up opens on Alt+Down or F4, shows ISO week
 * numbers and a today button, writes the picked day as text and emits daySelected.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/date_edit.h"

TEST(DateEdit, HoldsAnyTextAndReadsShortDates) {
  ui::DateEdit edit;
  struct Case {
    const char* text;
    QDate date;
  } cases[] = {
      {"", {}},          {"05.01.2026", {2026, 1, 5}}, {"5.1.26", {2026, 1, 5}}, {"31.02.2026", {}}, {"i morgen", {}},
      {"2026-01-05", {}}};
  // The text is kept exactly as typed, even when it is no date. "31.02.2026" and the ISO form give
  // a null date, and hasValidDate follows the date.
  for (const Case& c : cases) {
    edit.setText(QString::fromUtf8(c.text));
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text)) << "the text stays as typed";
    EXPECT_EQ(edit.date(), c.date) << c.text;
    EXPECT_EQ(edit.hasValidDate(), c.date.isValid()) << c.text;
  }
  // setDate writes zero-padded dd.MM.yyyy, and a null date clears the text.
  edit.setDate({2024, 12, 24});
  EXPECT_EQ(edit.text(), "24.12.2024");
  edit.setDate({});
  EXPECT_EQ(edit.text(), "");
}

TEST(DateEdit, CalendarShowsWeeksAndTodayAndReportsThePickedDay) {
  ui::DateEdit edit;
  edit.show();
  // `edited` counts textEdited, so the test can show that a pick is not counted as typing.
  QSignalSpy picked(&edit, &ui::DateEdit::daySelected);
  QSignalSpy edited(&edit, &QLineEdit::textEdited);

  // Empty text: the calendar opens on today.
  QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit.isCalendarShown());
  EXPECT_EQ(edit.calendar()->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
  EXPECT_EQ(edit.calendar()->selectedDate(), QDate::currentDate());
  EXPECT_EQ(edit.todayButton()->text(), "I dag: " + QDate::currentDate().toString("dd.MM.yyyy"));
  // Emitting clicked stands in for a mouse click: the pop-up closes, the text is set and
  // daySelected fires once.
  emit edit.calendar()->clicked(QDate(2026, 3, 14));
  EXPECT_FALSE(edit.isCalendarShown());
  EXPECT_EQ(edit.text(), "14.03.2026");
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked[0][0].toDate(), QDate(2026, 3, 14));

  // A date in the text: the calendar opens on it; "today" picks today.
  QTest::keyClick(&edit, Qt::Key_F4);
  // F4 reopens the calendar on the date now in the text.
  EXPECT_EQ(edit.calendar()->selectedDate(), QDate(2026, 3, 14));
  edit.todayButton()->click();
  EXPECT_EQ(edit.date(), QDate::currentDate());
  EXPECT_EQ(picked.size(), 2);
  EXPECT_EQ(edited.size(), 0) << "picking is no typing";

  // A disabled picker picks nothing.
  edit.setEnabled(false);
  // While the edit is disabled, a click on the calendar neither emits daySelected nor changes the
  // date.
  edit.showCalendar();
  emit edit.calendar()->clicked(QDate(2020, 1, 1));
  EXPECT_EQ(picked.size(), 2);
  EXPECT_EQ(edit.date(), QDate::currentDate());
}
