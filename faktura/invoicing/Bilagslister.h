#pragma once
// The voucher lists without their windows: the invoice list of a year, the outstanding and
// overdue invoices with their totals, the credit notes and the reminders; and what the lists use
// of the main window. Every value is bound.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/data/connection.h"

namespace data {
class Dataset;
}

namespace bilagslister {

// What a list uses of the main window.
struct Hoved {
  data::Connection* db = nullptr;
  int aktivBedriftID = 1;
  data::Dataset* bedrift = nullptr;  // the company row; the reminder list follows it
  // The invoice window shows this voucher; false when it could not (a voucher being edited was
  // not saved): the list stays as it is.
  std::function<bool(int fakturaId)> visBilag;
  std::function<void()> oppfriskFaktura;  // the invoice window reads its voucher again
};

// ---- invoice list ----

// The years of every voucher's date (reminders included), ascending, as text.
QStringList Aarliste(data::Connection& db);

// Every voucher but reminders and collection notices dated in the year `:fra` .. `:til`, ordered
// by invoice number, with the sum of its lines (0 without lines) and `BetaltMerke` 1 when
// `Betalt` is "Ja" in any case.
extern const QString kFakturalisteSql;
// The bounds of the year text; a text that is no year binds nothing, so no row is listed.
data::Params AarParametre(const QString& aar);

// ---- outstanding invoices ----

// Every open claim whose `Betalt` is not "Ja" (in any case) and that has lines, by number.
extern const QString kUtestaendeSql;
// The sum of the lines of the open claims whose `Betalt` is "Nei" (in any case): `Total`.
extern const QString kUtestaendeTotalSql;

// ---- overdue invoices ----

// Open claims with lines, due before `:idag`, `Betalt` not "ja" (in any case); with the company
// `:bedrift` when medBedrift. Sums `SumOfSumUMva` and `SumOfVaresum` per voucher.
QString ForfaltSql(bool medBedrift);
// `Total` (excluding VAT) and `TotalInkMva` over the lines of exactly the rows ForfaltSql lists.
QString ForfaltTotalSql(bool medBedrift);
data::Params ForfaltParametre(const QDate& idag, int bedriftId);

// ---- credit notes and reminders ----

// Every credit note of every company by credit-note number, `SumOfVareSum` empty without lines.
extern const QString kKreditnotaSql;
// The reminders and collection notices of `:BedriftID` by reminder number, `SkrevetUt` also as
// the text "Ja"/"Nei" in `Fakturert`.
extern const QString kPurringSql;

// The hidden "Sett betalt" of the credit-note list: "Nei" when the voucher's `Betalt` is exactly
// "Ja", else "Ja"; only this voucher changes.
void VekslBetalt(data::Connection& db, qint64 fakturaId, const QString& betalt);

}  // namespace bilagslister
