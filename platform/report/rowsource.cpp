/*
 * MemoryRowSource keeps each row as a value list in the order of its field names, with a cursor
 * index that first and next move. Every read or write first turns the field into a column by a
 * case-insensitive search, then acts on the cursor's row. displayValue turns a value into printed
 * text, and displayText feeds it the column's pattern.
 */
#include "platform/report/rowsource.h"

#include <QDate>
#include <QDateTime>

#include "platform/machine/numberformat.h"
#include "platform/report/geometry.h"

namespace report {

MemoryRowSource& MemoryRowSource::addRow(const QVariantList& values) {
  // Every row must have exactly one value per field, so any column index found later is in range
  // for every row.
  if (values.size() != fields_.size())
    throw ReportError(
        QStringLiteral("Raden har %1 verdier, men kilden har %2 felt").arg(values.size()).arg(fields_.size()));
  rows_.append(values);
  return *this;
}

int MemoryRowSource::column(const QString& field) const {
  // A linear scan; if two field names differ only in case, the first one wins.
  for (qsizetype i = 0; i < fields_.size(); ++i)
    if (fields_[i].compare(field, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  throw ReportError(QStringLiteral("Feltet «%1» finnes ikke").arg(field));
}

void MemoryRowSource::setDisplayFormat(const QString& field, const QString& pattern) {
  // Patterns are kept by column index; an unknown field throws, and a second call replaces the
  // earlier pattern.
  formats_[column(field)] = pattern;
}

void MemoryRowSource::setValue(const QString& field, const QVariant& v) {
  // The column is looked up before the cursor is checked, so an unknown field throws even past the
  // last row.
  const int c = column(field);
  if (eof()) throw ReportError(QStringLiteral("Ingen gjeldende rad"));
  rows_[row_][c] = v;
}

QVariant MemoryRowSource::value(const QString& field) const {
  const int c = column(field);
  // Past the last row, reads give a null value instead of throwing, unlike setValue.
  if (eof()) return {};
  return rows_[row_][c];
}

QString MemoryRowSource::displayText(const QString& field) const {
  const int c = column(field);
  if (eof()) return {};
  // A column with no pattern gets an empty string here, so numbers fall back to their plain text.
  return displayValue(rows_[row_][c], formats_.value(c));
}

QString displayValue(const QVariant& value, const QString& pattern) {
  if (!value.isValid() || value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      if (!pattern.isEmpty()) return machine::formatFloat(pattern, value.toDouble());
      // Without a pattern, only floating types go through floatToStr; an Int 42 prints as "42".
      if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return machine::floatToStr(value.toDouble());
      return value.toString();
    case QMetaType::QDate: return machine::formatShortDate(value.toDate());
    // A date-time prints its date only; the time is dropped.
    case QMetaType::QDateTime: return machine::formatShortDate(value.toDateTime().date());
    default: return value.toString();
  }
}

}  // namespace report
