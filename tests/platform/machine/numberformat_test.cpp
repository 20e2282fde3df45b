/*
 * Checks the number and date text helpers against fixed tables. It covers pattern-driven
 * formatting of doubles with a comma as decimal mark and a blank between digit groups, the
 * shortest text for a double, strict parsing into double and long double, and short-date and
 * pattern-based date text. Each loop echoes the failing input.
 */
#include <gtest/gtest.h>

#include "platform/machine/numberformat.h"

using namespace machine;

// In "### ### ##0.00" the zeros set the fewest digits shown, so 0 gives "0,00", and each blank
// marks a group break, so 1234.5 becomes "1 234,50". A comma in "#,##0.00" groups the same way.
// Digits wider than the pattern stay in the leading group.
TEST(NumberFormat, DisplayPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* expected;
  } cases[] = {
      {"### ### ##0.00", 5, "5,00"},
      {"### ### ##0.00", 0, "0,00"},
      {"### ### ##0.00", 1234.5, "1 234,50"},
      {"### ### ##0.00", 1234567.891, "1 234 567,89"},
      {"### ### ##0.00", -1234.5, "-1 234,50"},
      {"### ### ##0.00", 123456789012.3, "123456 789 012,30"},  // wider than the pattern
      {"### ### ### ##0.00", 1234.5, "1 234,50"},
      {"### ### ### ##0.00", 0, "0,00"},
      {"# 000.00", 5, "005,00"},
      {"# 000.00", 1234.5, "1 234,50"},
      {"0.00", 2.345, "2,35"},
      {"0.00", 2.335, "2,34"},  // 15 significant digits, then half away from zero
      {"0.00", -2.345, "-2,35"},
      {"0.00", -0.001, "0,00"},  // no sign on a zero
      {"0.00", 1234.5, "1234,50"},
      {"0.00", 0.995, "1,00"},
      {"#,##0.00", 1234567.5, "1 234 567,50"},
      {"#,##0.00", -5, "-5,00"},
      {"#,##0.00", 0.005, "0,01"},
      {"#,##0.00", 999.999, "1 000,00"},
      {"00", 5, "05"},
      {"00", 50.5, "51"},
      {"00", 123, "123"},
      {"0.##", 12.5, "12,5"},
      {"0.##", 12, "12"},
      {"kr #,##0.00", 1234.5, "kr 1 234,50"},  // the currency format
      {"kr #,##0.00", -5, "kr -5,00"},
      {"kr #,##0.00", 0, "kr 0,00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatFloat(c.pattern, c.value), QString::fromUtf8(c.expected)) << c.pattern << " " << c.value;
  // With kCurrencyFormat the minus sign follows the "kr " prefix rather than preceding it.
  EXPECT_EQ(formatFloat(kCurrencyFormat, -1234.5), "kr -1 234,50");
}

// Text is cut to 15 significant digits, so 0.1 + 0.2 prints "0,3" and 2/3 ends in 7. An "E"
// exponent appears for 1e20 and 1.5e-7 but not for 0.0001 or a 15-digit integer.
TEST(NumberFormat, ShortestText) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {{12.5, "12,5"},
               {10, "10"},
               {0.1 + 0.2, "0,3"},
               {-0.25, "-0,25"},
               {0, "0"},
               {1e20, "1E20"},
               {123456789012345.0, "123456789012345"},
               {0.0001, "0,0001"},
               {1.5e-7, "1,5E-7"},
               {2.0 / 3.0, "0,666666666666667"}};
  for (const Case& c : cases) EXPECT_EQ(floatToStr(c.value), c.expected) << c.value;
}

TEST(NumberFormat, ParsingNumbersAndDates) {
  double v = -1;
  EXPECT_TRUE(tryStrToFloat(" 12,5 ", v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_TRUE(tryStrToFloat("-3", v));
  EXPECT_DOUBLE_EQ(v, -3);
  // Only a comma is a decimal mark, and grouping blanks or a trailing unit make the whole text
  // invalid.
  for (const char* bad : {"", "abc", "1.5", "1,2,3", "12 kr"}) EXPECT_FALSE(tryStrToFloat(bad, v)) << bad;
  // The forms a typed or imported number may take, and the near misses refused.
  const struct {
    const char* text;
    double value;
  } forms[] = {{"5,", 5},      {",5", 0.5},         {"-,25", -0.25}, {"+1,5e2", 150},
               {"1E-2", 0.01}, {"\t007,50\r", 7.5}, {"0", 0},        {"12345678901234567890", 12345678901234567890.0}};
  for (const auto& f : forms) {
    // Reset for each row so the previous row's value cannot satisfy the check.
    v = -1;
    EXPECT_TRUE(tryStrToFloat(QString::fromUtf8(f.text), v)) << f.text;
    EXPECT_DOUBLE_EQ(v, f.value) << f.text;
  }
  // Refused: a sign or comma with no digits, an exponent with no digits, a repeated comma or sign,
  // inner blanks, an exponent beyond the double range, hexadecimal, inf, nan and a non-ASCII
  // character.
  for (const char* bad : {",", "+", "-", "1e", "1e+", "e5", ",e5", "1,5,", "- 1", "1 000", "1E99999", "++1", "1e5,0",
                          "\u0663", "0x10", "inf", "nan"})
    EXPECT_FALSE(tryStrToFloat(QString::fromUtf8(bad), v)) << bad;
  long double x = -1;
  EXPECT_TRUE(tryStrToExtended(" 0,1 ", x));
  EXPECT_EQ(x, 0.1L);  // rounded once to 64 bits, not through double
  EXPECT_NE(x, static_cast<long double>(0.1));
  EXPECT_TRUE(tryStrToExtended("-1,5E2", x));
  EXPECT_EQ(x, -150.0L);
  for (const char* bad : {"", "abc", "1.5", "1,2,3", "12 kr", "1E99999"}) EXPECT_FALSE(tryStrToExtended(bad, x)) << bad;
  EXPECT_EQ(formatShortDate(QDate(2026, 3, 7)), "07.03.2026");
  EXPECT_EQ(parseShortDate("7.3.2026"), QDate(2026, 3, 7));
  // The two-digit year 26 is read as 2026, and single-digit day and month are accepted.
  EXPECT_EQ(parseShortDate("07.03.26"), QDate(2026, 3, 7));
  // Other layouts and impossible days give an invalid QDate.
  EXPECT_FALSE(parseShortDate("2026-03-07").isValid());
  EXPECT_FALSE(parseShortDate("31.02.2026").isValid());
}

// Letters work in either case. Both "mm" and "MM" mean the month, "mmmm" gives its name, "ddddd"
// the short date, and quoted text is copied.
TEST(NumberFormat, DatePatternsDelphiOrQtStyle) {
  const QDate d(2026, 1, 5);
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {{"dd.mm.yyyy", "05.01.2026"}, {"dd.MM.yyyy", "05.01.2026"},       {"d.m.yy", "5.1.26"},
               {"DD.MM.YYYY", "05.01.2026"}, {"d. mmmm yyyy", "5. januar 2026"}, {"ddddd", "05.01.2026"},
               {"'uke' dd", "uke 05"},       {"yyyy-mm-dd", "2026-01-05"}};
  for (const auto& c : cases) EXPECT_EQ(formatDate(c.pattern, d), QString::fromUtf8(c.text)) << c.pattern;
  // An invalid date formats as an empty string.
  EXPECT_EQ(formatDate("dd.mm.yyyy", QDate()), "");
}
