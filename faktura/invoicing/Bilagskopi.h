#pragma once
// Vouchers made from another voucher: reminders and collection notices with their fee line,
// credit notes with negated lines, copies under a new invoice number, and deletion. Each runs in
// one transaction: a reminder without its lines or a credit note without its marks would be a
// claim lost or counted twice. Window-free; the caller shows the new voucher by its id.
#include <QString>

#include "faktura/invoicing/Bilagsregler.h"
#include "platform/data/connection.h"

namespace bilagskopi {

// A failure while the voucher row and its lines were copied; the caller reports it under the
// copying step's own name.
class KopiFeil : public data::DbError {
 public:
  using data::DbError::DbError;
};

// The four reminder commands: one procedure, these texts apart.
struct Purretekster {
  bilag::Bilagsart art;
  const char* handler;
  const char* avvisning;  // for a credit note or a credited voucher
  const char* sporsmal;
  const char* tittel;
  const char* gebyrtekst;  // the fee line's text
};
const Purretekster& Purring(bilag::Bilagsart art);

// The refusal of a reminder or collection notice of a credit note or a credited voucher, in the
// kind's own words (Purretekster::avvisning).
class KanIkkePurre : public data::DbError {
 public:
  using data::DbError::DbError;
};

// A reminder or collection notice of voucher `kildeId`: every row of its invoice number marked
// Purret, the new row (next reminder number, due today + credit days, terms o.betalingsBet) with
// the source's lines, and a fee line when `gebyr` is above 0. Answers the new id; KanIkkePurre,
// with nothing changed, when the voucher is a credit note or credited as the transaction finds it.
qint64 LagPurring(data::Connection& db, bilag::Bilagsart art, qint64 kildeId, bilag::Opprettelse o, double gebyr);

// The refusal of a voucher that cannot be credited: a credit note, or a voucher credited already
// (perhaps by another program since it was shown).
inline constexpr const char* kKanIkkeKreditere =
    "Kan ikke kreditere en kreditnota eller en allerede kreditert faktura.";
class KanIkkeKreditere : public data::DbError {
 public:
  KanIkkeKreditere() : data::DbError(kKanIkkeKreditere) {}
};

// A credit note of voucher `kildeId`: the voucher itself and every row of its invoice number
// marked Kreditert, the new row with the next credit-note number and the source's lines,
// quantities and sums negated. Answers the new id; KanIkkeKreditere, with nothing changed, when
// the voucher is a credit note or credited as the transaction finds it.
qint64 LagKreditnota(data::Connection& db, qint64 kildeId, bilag::Opprettelse o);

// A copy of voucher `kildeId` with its lines under the next invoice number, dated today, due
// after the days of its terms text, unpaid and unprinted. The source is not changed.
qint64 LagKopi(data::Connection& db, qint64 kildeId, bilag::Opprettelse o);

// Deletes a voucher with its lines; the other rows of its number keep their marks.
void SlettBilag(data::Connection& db, qint64 fakturaId);

}  // namespace bilagskopi
