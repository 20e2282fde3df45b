#pragma once
// The voucher rules every command shares: the kinds and the values a new row gets, the numbering
// of the four series, the marks Purret and Kreditert, the payment status of an invoice number and
// the open claim. Window-free; all values bound.
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

#include "platform/data/connection.h"

namespace data {
class Dataset;
}

namespace bilag {

enum class Bilagsart {
  Faktura,          // new invoice
  Kreditnota,       // credit note of a voucher
  BlankKreditnota,  // credit note without a source
  Purring1,
  Purring2,
  Purring3,
  Inkassovarsel,
  Kopi,  // keeps its source's kind
};

// The kind as printed ("Devared", "Kreditnota", "1. purring", ..., "Inkassovarsel"); "" for a copy.
QString TypeTekst(Bilagsart art);

// What a new row of a kind gets. `nummer` is the new number of the kind's series (invoice number
// for an invoice or copy, credit-note number, reminder number); a null one stays empty.
struct Opprettelse {
  QDate idag;
  int kredittDager = 0;
  QString betalingsBet;  // the terms text for the credit days
  int kopiDager = 0;     // a copy: the days of its source's own terms text
  QVariant nummer;
  int bedriftId = 1;
};

// One column of a new row: a bound value, or (fraKilde not empty) the source row's column.
struct Kolonneverdi {
  QString kolonne;
  QVariant verdi;
  QString fraKilde;
};

// Every column a new row of the kind is given; the columns not listed stay empty.
QVector<Kolonneverdi> Opprettelsesverdier(Bilagsart art, const Opprettelse& o);

// Fills the row just appended to a voucher dataset (invoice, blank credit note: no source).
void FyllNyttBilag(data::Dataset& bilag, Bilagsart art, const Opprettelse& o);

// A new row of the kind (invoice, blank credit note) appended to `bilag`, filled from `o` with
// the number `nummer` reads, and posted, in one write transaction begun before the number is
// read: two programs on one file never draw the same number. On failure nothing is stored and
// the row is gone from the dataset again.
void LagNyttBilag(data::Connection& db, data::Dataset& bilag, Bilagsart art, Opprettelse o,
                  const std::function<QVariant(data::Connection&)>& nummer);

// A printed voucher is locked: it is credited and made again, never changed.
inline constexpr const char* kSkrevetUt =
    "Fakturaen er skrevet ut, og kan derfor ikke endres.\nOm den er feil, kan du kreditere denne, og lage en ny "
    "faktura.";
class SkrevetUt : public data::DbError {
 public:
  SkrevetUt() : data::DbError(kSkrevetUt) {}
};
// Inside the caller's write transaction: SkrevetUt when voucher `fakturaId` is printed as the file
// holds it now, perhaps marked by another program since the window read it.
void SjekkIkkeSkrevetUt(data::Connection& db, qint64 fakturaId);

// Inserts a row of the kind made from voucher `kildeId` in one statement; answers its id.
qint64 SettInnFraKilde(data::Connection& db, Bilagsart art, qint64 kildeId, const Opprettelse& o);

// The company's number series. An empty start is null.
struct Nummerserier {
  QVariant fakturaStart, kreditnotaStart, purringStart;
};
Nummerserier LesNummerserier(data::Connection& db, int bedriftId);

// The highest stored number of each series (an empty result reads 0).
qint64 HoyesteFakturaNr(data::Connection& db, int bedriftId);  // the company's
qint64 HoyesteFakturaNrAlle(data::Connection& db);             // every voucher, for copies
qint64 HoyesteKreditnotaNr(data::Connection& db, int bedriftId);
qint64 HoyestePurreNummer(data::Connection& db);

// New numbers of the series made from a source: start when the highest is below 1, else
// highest + 1. An empty start counts as 1, so that a series never hands out 0 again and again.
qint64 NyttKopiNr(data::Connection& db, int bedriftId);
qint64 NyttKreditnotaNr(data::Connection& db, int bedriftId);
qint64 NyttPurreNummer(data::Connection& db, int bedriftId);

// The number of a new invoice and the voucher the reuse question is about.
struct NyFaktura {
  // The number of a new row; null when the company has no voucher and FakturaStart is empty.
  QVariant nummer;
  // The voucher with the highest invoice number when it lacks a customer name or lines: the user
  // is asked whether to use it instead (on No the new row takes `nummer`).
  std::optional<qint64> tomFakturaId;
};
NyFaktura NyttFakturaNummer(data::Connection& db, int bedriftId);

// Marks every row of an invoice number; a null number marks nothing.
void MerkPurret(data::Connection& db, const QVariant& fakturaNr);
void MerkKreditert(data::Connection& db, const QVariant& fakturaNr);

// Payment status "Ja"/"Nei" on every row of the invoice number; a voucher without number is
// left alone (the caller posts its own row), never the rows that happen to carry 0.
void SettBetalt(data::Connection& db, const QVariant& fakturaNr, bool betalt);
// The same for one voucher by id: the rows of its number, or only itself when it has none.
void SettBetaltForBilag(data::Connection& db, qint64 fakturaId, bool betalt);
inline QString BetaltTekst(bool betalt) { return betalt ? QStringLiteral("Ja") : QStringLiteral("Nei"); }
// The payment status the payment field's text means: anything but "Nei" is paid.
inline bool BetaltFraTekst(const QString& tekst) { return tekst != QLatin1String("Nei"); }

// The open claim of an invoice number: neither a credit note, nor credited, nor reminded since.
inline bool ErApentKrav(bool kreditnota, bool kreditert, bool purret) { return !kreditnota && !kreditert && !purret; }
// The same as a condition on table Devared, for the lists.
inline constexpr const char* kApentKrav = "(Devared.Kreditnota = 0 AND Devared.Kreditert = 0 AND Devared.Purret = 0)";

}  // namespace bilag
