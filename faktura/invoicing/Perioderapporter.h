#pragma once
// The period reports without their windows: the journal's lines and totals, the invoiced and
// credited sums, the turnover of the open claims. Periods are ISO dates bound as `:fra` and `:til`,
// both days included; a `:fra` after `:til` is an empty period, the dates are never swapped.
#include <QDate>
#include <QString>

#include "platform/data/connection.h"

namespace perioderapporter {

data::Params Periode(const QDate& fra, const QDate& til);

// The longest amount the reports show whole: a credit note's -999 999 999 999,99.
constexpr double kLengsteBelop = -999999999999.99;

// The journal: the invoices dated in the period and the credit notes whose `Forfall` (their
// credit date) is in it, one line per voucher that has lines, with `SumAvVareSum` and `SumMva`.
extern const QString kJournalSql;
// One row: `SumAvVareSum` and `SumMva` over the lines of exactly the vouchers the journal lists
// (null when it lists none).
extern const QString kJournalSumSql;

// Invoices and credit notes both chosen by their `Dato`; an empty sum counts 0.
struct FakturertKreditert {
  double faktEksMva = 0, faktInkMva = 0, kredEksMva = 0, kredInkMva = 0;
  double sumEksMva() const { return faktEksMva + kredEksMva; }
  double sumInkMva() const { return faktInkMva + kredInkMva; }
};
FakturertKreditert BeregnSummer(data::Connection& db, const QDate& fra, const QDate& til);

// The turnover of the vouchers that are neither credit notes nor credited nor reminded:
// `SumEksMva`, `Mva`, `SumInkMva`; with a period, only those dated in it.
QString OmsetningSql(bool medPeriode);

}  // namespace perioderapporter
