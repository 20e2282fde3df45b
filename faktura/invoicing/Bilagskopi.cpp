/*
 * Makes reminders, credit notes and copies from a stored voucher, and deletes vouchers, each
 * public function inside its own transaction that is committed only as its last step. Each reads
 * the source row first (lesKilde), refuses where the source's marks forbid the new kind, and takes
 * the next number from the bilag series. It then inserts the row through bilag::SettInnFraKilde
 * and all the lines through a single INSERT … SELECT over Post. Any exception leaves its function
 * before the commit.
 */
#include "faktura/invoicing/Bilagskopi.h"

#include <QStringList>
#include <stdexcept>

#include "faktura/invoicing/okFakturaRegler.h"
#include "platform/data/transaction.h"

namespace bilagskopi {

namespace {

using bilag::Bilagsart;

// Purring searches this table by kind. The three reminders differ only in their fee text; the
// collection notice also has its own refusal, question and title.
const Purretekster kPurringer[] = {
    {Bilagsart::Purring1, "mnuPurring1Click", "Kan ikke purre på krediterte bilag eller kreditnotaer.",
     "Ønsker du å purre på denne fakturaen?", "Purring", "Purregebyr for 1. purring"},
    {Bilagsart::Purring2, "mnuPurring2Click", "Kan ikke purre på krediterte bilag eller kreditnotaer.",
     "Ønsker du å purre på denne fakturaen?", "Purring", "Purregebyr for 2. purring"},
    {Bilagsart::Purring3, "mnuPurring3Click", "Kan ikke purre på krediterte bilag eller kreditnotaer.",
     "Ønsker du å purre på denne fakturaen?", "Purring", "Purregebyr for 3. purring"},
    {Bilagsart::Inkassovarsel, "mnuInkassoVarselClick",
     "Kan ikke lage innkassovarsel på krediterte bilag eller kreditnotaer.",
     "Ønsker du å lage et inkassovarsel av denne faktura?", "Inkassovarsel", "Purregebyr for inkassovarsel"},
};

// The columns of a line that go along; on a credit note the quantity and the sums change sign
// (an empty one stays empty), price, discount and VAT rate keep theirs.
const struct {
  const char* kolonne;
  bool negeres;
} kLinjekolonner[] = {
    {"FakturaNr", false}, {"VareNr", false}, {"Beskrivelse", false}, {"Pris", false},       {"Antall", true},
    {"Mva", false},       {"Enhet", false},  {"Rabatt", false},      {"RabattType", false}, {"MvaSum", true},
    {"VareSum", true},    {"SumUMva", true}, {"MvaType", false},     {"MvaProsent", false},
};

// FakturaID is bound to the new id and each listed column is read from the source line, so the two
// lists stay aligned. On a negated copy, Antall 3 becomes "Antall * -1", which is -3, while Pris
// stays as it is. PostID is not copied, and the lines are inserted in the source's PostID order.
void kopierLinjer(data::Connection& db, qint64 kildeId, qint64 nyId, bool negert) {
  QStringList kolonner{"FakturaID"}, uttrykk{":ny"};
  for (const auto& k : kLinjekolonner) {
    const QString navn = QString::fromLatin1(k.kolonne);
    kolonner << navn;
    uttrykk << (negert && k.negeres ? navn + " * -1" : navn);
  }
  db.exec("INSERT INTO Post (" + kolonner.join(", ") + ") SELECT " + uttrykk.join(", ") +
              " FROM Post WHERE FakturaID = :kilde ORDER BY PostID",
          {{"ny", nyId}, {"kilde", kildeId}});
}

// fakturaNr is null for a voucher without an invoice number.
struct Kilde {
  QVariant fakturaNr;
  QString betalingsBet;
  bool kreditertEllerKreditnota = false;
};

Kilde lesKilde(data::Connection& db, qint64 kildeId) {
  const auto rs = db.query("SELECT FakturaNr, BetalingsBet, Kreditert OR Kreditnota FROM Devared WHERE FakturaID = :id",
                           {{"id", kildeId}});
  // A missing source throws before anything is written.
  if (rs.rows.isEmpty()) throw data::DbError("Fant ikke bilaget det skulle lages fra.");
  // The third column is the SQL OR of Kreditert and Kreditnota, non-zero when either is set.
  return {rs.rows[0][0], rs.rows[0][1].toString(), rs.rows[0][2].toInt() != 0};
}

// The row and its lines.
qint64 kopier(data::Connection& db, Bilagsart art, qint64 kildeId, const bilag::Opprettelse& o, bool negert) {
  // The row goes first because its lines need the new id.
  const qint64 nyId = bilag::SettInnFraKilde(db, art, kildeId, o);
  kopierLinjer(db, kildeId, nyId, negert);
  return nyId;
}

// Runs the copying steps; whatever fails there is the copying's own failure.
template <class Steg>
qint64 somKopiering(Steg steg) {
  // A KopiFeil is rethrown as it is, so it is not wrapped twice. Any other std::exception becomes
  // a KopiFeil with the same message. Exceptions that do not derive from std::exception pass
  // through unchanged.
  try {
    return steg();
  } catch (const KopiFeil&) {
    throw;
  } catch (const std::exception& e) {
    throw KopiFeil(e.what());
  }
}

}  // namespace

// A kind without an entry, such as Faktura, Kreditnota or Kopi, throws invalid_argument.
const Purretekster& Purring(Bilagsart art) {
  for (const Purretekster& p : kPurringer)
    if (p.art == art) return p;
  throw std::invalid_argument("Ingen purring av denne arten.");
}

qint64 LagPurring(data::Connection& db, Bilagsart art, qint64 kildeId, bilag::Opprettelse o, double gebyr) {
  // The texts are looked up before the transaction, so an unknown kind fails without opening one.
  const Purretekster& tekster = Purring(art);
  data::Transaction t(db);
  const Kilde kilde = lesKilde(db, kildeId);
  // The refusal is tested on the row as the transaction reads it, before any write.
  if (kilde.kreditertEllerKreditnota) throw KanIkkePurre(tekster.avvisning);
  bilag::MerkPurret(db, kilde.fakturaNr);
  // Only the number and the copy are wrapped, so the refusal stays KanIkkePurre and a failing fee
  // insert keeps its own error.
  const qint64 nyId = somKopiering([&] {
    // `o` is a by-value copy, so the caller's Opprettelse keeps its number.
    o.nummer = bilag::NyttPurreNummer(db, o.bedriftId);
    return kopier(db, art, kildeId, o, false);
  });
  // A fee of 0 or below adds no line. A fee of 65 adds one line: 1 stk. at 65 with no VAT, so
  // SumUMva and VareSum are 65 and MvaSum is 0.
  if (gebyr > 0) {
    db.exec(
        "INSERT INTO Post (FakturaID, Beskrivelse, Pris, Antall, Enhet, MvaType, Mva, SumUMva, VareSum, MvaSum) "
        "VALUES (:id, :tekst, :gebyr, 1, 'stk.', '0', 0, :gebyr, :gebyr, 0)",
        {{"id", nyId}, {"tekst", QString::fromUtf8(tekster.gebyrtekst)}, {"gebyr", gebyr}});
  }
  t.commit();
  return nyId;
}

qint64 LagKreditnota(data::Connection& db, qint64 kildeId, bilag::Opprettelse o) {
  data::Transaction t(db);
  const Kilde kilde = lesKilde(db, kildeId);
  if (kilde.kreditertEllerKreditnota) throw KanIkkeKreditere();
  // The voucher itself by its row, also without a number; then the other rows of its number.
  db.exec("UPDATE Devared SET Kreditert = 1 WHERE FakturaID = :id", {{"id", kildeId}});
  bilag::MerkKreditert(db, kilde.fakturaNr);
  // The number comes from the company's own credit-note series.
  o.nummer = bilag::NyttKreditnotaNr(db, o.bedriftId);
  // The lines are negated, so a line's VareSum x on the source is matched by -x on the credit
  // note.
  const qint64 nyId = kopier(db, Bilagsart::Kreditnota, kildeId, o, true);
  t.commit();
  return nyId;
}

// No refusal here: a credited voucher or a credit note can be copied.
qint64 LagKopi(data::Connection& db, qint64 kildeId, bilag::Opprettelse o) {
  data::Transaction t(db);
  const Kilde kilde = lesKilde(db, kildeId);
  o.nummer = bilag::NyttKopiNr(db, o.bedriftId);
  // Terms text without days gives 0, so the copy falls due today.
  o.kopiDager = faktura::dagerITekst(kilde.betalingsBet).value_or(0);
  const qint64 nyId = kopier(db, Bilagsart::Kopi, kildeId, o, false);
  t.commit();
  return nyId;
}

void SlettBilag(data::Connection& db, qint64 fakturaId) {
  data::Transaction t(db);
  // Zero deleted rows throw before the lines are touched; the lines go in the same transaction.
  if (db.exec("DELETE FROM Devared WHERE FakturaID = :id", {{"id", fakturaId}}) == 0)
    throw data::DbError("Bilaget finnes ikke lenger.");
  db.exec("DELETE FROM Post WHERE FakturaID = :id", {{"id", fakturaId}});
  t.commit();
}

}  // namespace bilagskopi
