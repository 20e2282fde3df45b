#pragma once
// Display patterns and number texts as the Norwegian Windows locale shows them:
// decimal comma, space as thousands separator, dates "dd.MM.yyyy".
#include <QDate>
#include <QDateTime>
#include <QString>

namespace machine {

// Delphi-style patterns: '0' a digit always shown, '#' a digit when significant, '.' the decimal
// separator, ',' in the integer part turns on thousands grouping, any other character is literal.
// Literals in front of every placeholder print; other literals before the first shown digit are
// dropped. The sign goes right before the first digit.
// Rounds half away from zero on the 15-digit decimal value; a value that rounds to zero has no sign.
// "### ### ##0.00": 1234.5 -> "1 234,50", 5 -> "5,00"; "00": 5 -> "05"; "#,##0.00": -5 -> "-5,00".
QString formatFloat(const QString& pattern, double value);

// The locale's currency format: 1234.5 -> "kr 1 234,50", -5 -> "kr -5,00".
inline const QString kCurrencyFormat = QStringLiteral("kr #,##0.00");

// The shortest text of a number (15 significant digits): 12.5 -> "12,5", 10 -> "10", 1e20 -> "1E20".
QString floatToStr(double value);

// Parses a number typed with a decimal comma (blanks around allowed); false when it is not one.
bool tryStrToFloat(const QString& text, double& value);

// The short date "dd.MM.yyyy"; "" for an invalid date.
QString formatShortDate(const QDate& date);
// A date by a display pattern written Delphi-style or Qt-style: d dd ddd dddd, m mm mmm mmmm (M, MM
// too), yy yyyy; text in quotes and every other character literal. "dd.mm.yyyy" -> "05.01.2026".
QString formatDate(const QString& pattern, const QDate& date);
// Parses "d.M.yyyy" (also two-digit years, as the locale reads them); an invalid date when it is not one.
QDate parseShortDate(const QString& text);

}  // namespace machine
