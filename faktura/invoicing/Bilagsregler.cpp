/*
 * Rules for creating voucher rows, their number series, and the Betalt, Purret and Kreditert
 * marks. Opprettelsesverdier is the one list of what a new row of each kind gets, each column
 * either bound to a value or copied from the same column of a source row. FyllNyttBilag writes
 * that list into a dataset row being appended, for kinds without a source, while SettInnFraKilde
 * turns it into one INSERT … SELECT. A new number is the highest stored one plus one, or the
 * company's start value while none is stored. The marks are set on every row that shares an
 * invoice number.
 */
#include "faktura/invoicing/Bilagsregler.h"

#include <QStringList>

#include "platform/data/dataset.h"
#include "platform/data/transaction.h"

namespace bilag {

namespace {

QVariant scalar(data::Connection& db, const QString& sql, const data::Params& p = {}) {
  const auto rs = db.query(sql, p);
  // No row, no column, or an SQL NULL such as max over no rows all read as a null QVariant.
  return rs.rows.isEmpty() || rs.rows[0].isEmpty() ? QVariant() : rs.rows[0][0];
}

// The highest value read as an integer, empty reading 0.
qint64 hoyeste(data::Connection& db, const QString& sql, const data::Params& p = {}) {
  const QVariant v = scalar(db, sql, p);
  // An empty max reads 0, which startEllerNeste treats as "nothing stored".
  return v.isNull() ? 0 : v.toLongLong();
}

// A highest number of 41 gives 42. A highest of 0 gives the company's start value, for example
// 1000, or 1 when the company has none.
qint64 startEllerNeste(qint64 hoyeste, const QVariant& start) {
  if (hoyeste >= 1) return hoyeste + 1;
  return start.isNull() ? 1 : start.toLongLong();
}

// These are copied from the source for every kind that has one, after the kind's own columns.
const QStringList kKundefelt = {"KundeNr", "Kunde",    "Adresse1", "Adresse2", "PostNr",
                                "Sted",    "DeresRef", "VorRef",   "Merknad",  "KID"};

}  // namespace

QString TypeTekst(Bilagsart art) {
  switch (art) {
    case Bilagsart::Faktura: return QStringLiteral("Devared");
    case Bilagsart::Kreditnota:
    case Bilagsart::BlankKreditnota: return QStringLiteral("Kreditnota");
    case Bilagsart::Purring1: return QStringLiteral("1. purring");
    case Bilagsart::Purring2: return QStringLiteral("2. purring");
    case Bilagsart::Purring3: return QStringLiteral("3. purring");
    case Bilagsart::Inkassovarsel: return QStringLiteral("Inkassovarsel");
    // A copy has no text of its own; Opprettelsesverdier copies Type from the source instead.
    case Bilagsart::Kopi: break;
  }
  return {};
}

// A Kolonneverdi with an empty fraKilde is a bound value; otherwise fraKilde names the source
// column to read. Here each kilde column reads the source column of its own name.
QVector<Kolonneverdi> Opprettelsesverdier(Bilagsart art, const Opprettelse& o) {
  QVector<Kolonneverdi> v;
  auto bound = [&](const QString& c, const QVariant& x) { v.append({c, x, {}}); };
  auto kilde = [&](const QString& c) { v.append({c, {}, c}); };

  bound("BedriftID", o.bedriftId);
  if (art == Bilagsart::Kopi) {
    // A copy keeps all four kind columns of its source, so a copy of a credit note is again a
    // credit note.
    for (const char* c : {"Type", "Devared", "Kreditnota", "Purring"}) kilde(c);
  } else {
    const bool kreditnota = art == Bilagsart::Kreditnota || art == Bilagsart::BlankKreditnota;
    // Purring1-3 and Inkassovarsel; Kopi took the other branch.
    const bool purring = !kreditnota && art != Bilagsart::Faktura;
    bound("Type", TypeTekst(art));
    bound("Devared", art == Bilagsart::Faktura ? 1 : 0);
    bound("Kreditnota", kreditnota ? 1 : 0);
    bound("Purring", purring ? 1 : 0);
  }
  // Every new row starts without the credited, reminded and printed marks.
  bound("Kreditert", 0);
  bound("Purret", 0);
  bound("SkrevetUt", 0);

  switch (art) {
    case Bilagsart::Faktura:
      bound("FakturaNr", o.nummer);
      bound("Dato", o.idag);
      // For example, 14 credit days make the invoice due 14 days after today.
      bound("Forfall", o.idag.addDays(o.kredittDager));
      bound("LevDato", o.idag);
      bound("BetalingsBet", o.betalingsBet);
      bound("Betalt", BetaltTekst(false));
      // Faktura and BlankKreditnota return before the customer columns, which need a source row.
      return v;
    case Bilagsart::BlankKreditnota:
      bound("KreditnotaNr", o.nummer);
      bound("Dato", o.idag);
      bound("Betalt", BetaltTekst(false));
      return v;
    case Bilagsart::Kreditnota:
      // A credit note keeps its source's invoice number, date and paid status, and falls due
      // today.
      kilde("FakturaNr");
      bound("KreditnotaNr", o.nummer);
      kilde("Dato");
      bound("Forfall", o.idag);
      kilde("BetalingsBet");
      kilde("Betalt");
      break;
    case Bilagsart::Purring1:
    case Bilagsart::Purring2:
    case Bilagsart::Purring3:
    case Bilagsart::Inkassovarsel:
      // A reminder keeps its source's numbers and date; only its due date, reminder date and terms
      // are new.
      kilde("FakturaNr");
      kilde("KreditnotaNr");
      bound("PurreNummer", o.nummer);
      kilde("Dato");
      bound("Forfall", o.idag.addDays(o.kredittDager));
      bound("Purredato", o.idag);
      bound("BetalingsBet", o.betalingsBet);
      kilde("Betalt");
      break;
    case Bilagsart::Kopi:
      bound("FakturaNr", o.nummer);
      bound("Dato", o.idag);
      // kopiDager comes from the source's terms text (LagKopi).
      bound("Forfall", o.idag.addDays(o.kopiDager));
      kilde("BetalingsBet");
      bound("Betalt", BetaltTekst(false));
      break;
  }
  for (const QString& c : kKundefelt) kilde(c);
  return v;
}

// Only kinds with no source column can be filled. Faktura and BlankKreditnota have none; any other
// kind throws at its first source column, after the columns before it were set.
void FyllNyttBilag(data::Dataset& bilag, Bilagsart art, const Opprettelse& o) {
  for (const Kolonneverdi& k : Opprettelsesverdier(art, o)) {
    if (!k.fraKilde.isEmpty()) throw data::DbError("Bilag med kilde kan ikke fylles uten kilde.");
    bilag.fieldByName(k.kolonne).setValue(k.verdi);
  }
}

void LagNyttBilag(data::Connection& db, data::Dataset& bilag, Bilagsart art, Opprettelse o,
                  const std::function<QVariant(data::Connection&)>& nummer) {
  try {
    data::Transaction t(db);
    // The number is read inside the transaction that stores it.
    o.nummer = nummer(db);
    bilag.append();
    FyllNyttBilag(bilag, art, o);
    bilag.post();
    t.commit();
  } catch (...) {
    // A failure before post leaves the row in insert mode and is cancelled. A failure after it, at
    // the commit, needs a refresh to drop the posted row.
    if (bilag.isEditing())
      bilag.cancel();
    else if (bilag.isActive())
      bilag.refresh();  // posted, then rolled back: the row is not stored
    throw;
  }
}

void SjekkIkkeSkrevetUt(data::Connection& db, qint64 fakturaId) {
  // A missing voucher reads null, which is 0, so it passes without throwing.
  if (scalar(db, "SELECT SkrevetUt FROM Devared WHERE FakturaID = :id", {{"id", fakturaId}}).toInt() != 0)
    throw SkrevetUt();
}

// Bound values become parameters :v0, :v1 …, and source columns stay as bare names in the SELECT
// over the source row. For a copy, BedriftID is bound as :v0 and Type is read as Type.
qint64 SettInnFraKilde(data::Connection& db, Bilagsart art, qint64 kildeId, const Opprettelse& o) {
  QStringList kolonner, uttrykk;
  data::Params p;
  for (const Kolonneverdi& k : Opprettelsesverdier(art, o)) {
    kolonner << k.kolonne;
    if (!k.fraKilde.isEmpty()) {
      uttrykk << k.fraKilde;
    } else {
      // One entry is inserted for each bound value, so the names never repeat and never meet
      // "kilde".
      const QString navn = "v" + QString::number(p.size());
      uttrykk << ":" + navn;
      p.insert(navn, k.verdi);
    }
  }
  p.insert("kilde", kildeId);
  const qint64 n = db.exec("INSERT INTO Devared (" + kolonner.join(", ") + ") SELECT " + uttrykk.join(", ") +
                               " FROM Devared WHERE FakturaID = :kilde",
                           p);
  // Any count other than 1 means the source row was not found.
  if (n != 1) throw data::DbError("Fant ikke bilaget det skulle lages fra.");
  return db.lastInsertId();
}

Nummerserier LesNummerserier(data::Connection& db, int bedriftId) {
  const auto rs = db.query("SELECT FakturaStart, KreditnotaStart, PurringStart FROM Bedrift WHERE BedriftID = :b",
                           {{"b", bedriftId}});
  // For an unknown company, all three start values are null.
  if (rs.rows.isEmpty()) return {};
  return {rs.rows[0][0], rs.rows[0][1], rs.rows[0][2]};
}

qint64 HoyesteFakturaNr(data::Connection& db, int bedriftId) {
  return hoyeste(db, "SELECT max(FakturaNr) FROM Devared WHERE BedriftID = :b", {{"b", bedriftId}});
}

// Copies number over every company's invoices.
qint64 HoyesteFakturaNrAlle(data::Connection& db) { return hoyeste(db, "SELECT max(FakturaNr) FROM Devared"); }

qint64 HoyesteKreditnotaNr(data::Connection& db, int bedriftId) {
  return hoyeste(db, "SELECT max(KreditnotaNr) FROM Devared WHERE BedriftID = :b", {{"b", bedriftId}});
}

// The reminder series is not filtered by company.
qint64 HoyestePurreNummer(data::Connection& db) { return hoyeste(db, "SELECT max(PurreNummer) FROM Devared"); }

qint64 NyttKopiNr(data::Connection& db, int bedriftId) {
  // The highest number comes from all companies, the start value from this company.
  return startEllerNeste(HoyesteFakturaNrAlle(db), LesNummerserier(db, bedriftId).fakturaStart);
}

qint64 NyttKreditnotaNr(data::Connection& db, int bedriftId) {
  return startEllerNeste(HoyesteKreditnotaNr(db, bedriftId), LesNummerserier(db, bedriftId).kreditnotaStart);
}

qint64 NyttPurreNummer(data::Connection& db, int bedriftId) {
  return startEllerNeste(HoyestePurreNummer(db), LesNummerserier(db, bedriftId).purringStart);
}

// With no rows for the company, the start value is returned as it is, even null. With rows but no
// invoice number, the start value or 1 is used. Otherwise the number is the highest plus one, and
// the voucher holding that highest number is offered for reuse when it has no customer name or no
// lines. For example, a highest of 57 on a voucher without lines gives 58 with that voucher's id.
NyFaktura NyttFakturaNummer(data::Connection& db, int bedriftId) {
  const QVariant start = LesNummerserier(db, bedriftId).fakturaStart;
  const bool harRader =
      !db.query("SELECT 1 FROM Devared WHERE BedriftID = :b LIMIT 1", {{"b", bedriftId}}).rows.isEmpty();
  if (!harRader) return {start.isNull() ? QVariant() : QVariant(start.toLongLong()), std::nullopt};

  const QVariant m = scalar(db, "SELECT max(FakturaNr) FROM Devared WHERE BedriftID = :b", {{"b", bedriftId}});
  if (m.isNull()) {
    // Rows without any invoice number (blank credit notes, a first invoice made without a start):
    // there is no voucher to offer, and the series begins.
    return {start.isNull() ? 1 : start.toLongLong(), std::nullopt};
  }
  NyFaktura svar{m.toLongLong() + 1, std::nullopt};
  // This lookup is over every company, lowest FakturaID first.
  const auto rs = db.query("SELECT FakturaID, Kunde FROM Devared WHERE FakturaNr = :m ORDER BY FakturaID LIMIT 1",
                           {{"m", m.toLongLong()}});
  if (rs.rows.isEmpty()) return svar;
  const qint64 id = rs.rows[0][0].toLongLong();
  const bool utenNavn = rs.rows[0][1].toString().trimmed().isEmpty();
  const bool utenLinjer = db.query("SELECT 1 FROM Post WHERE FakturaID = :id LIMIT 1", {{"id", id}}).rows.isEmpty();
  if (utenNavn || utenLinjer) svar.tomFakturaId = id;
  return svar;
}

void MerkPurret(data::Connection& db, const QVariant& fakturaNr) {
  // A voucher without a number changes nothing here. Otherwise every row with that number is
  // marked, in any company.
  if (fakturaNr.isNull()) return;
  db.exec("UPDATE Devared SET Purret = 1 WHERE FakturaNr = :nr", {{"nr", fakturaNr.toLongLong()}});
}

void MerkKreditert(data::Connection& db, const QVariant& fakturaNr) {
  if (fakturaNr.isNull()) return;
  db.exec("UPDATE Devared SET Kreditert = 1 WHERE FakturaNr = :nr", {{"nr", fakturaNr.toLongLong()}});
}

void SettBetalt(data::Connection& db, const QVariant& fakturaNr, bool betalt) {
  if (fakturaNr.isNull()) return;
  db.exec("UPDATE Devared SET Betalt = :b WHERE FakturaNr = :nr",
          {{"b", BetaltTekst(betalt)}, {"nr", fakturaNr.toLongLong()}});
}

void SettBetaltForBilag(data::Connection& db, qint64 fakturaId, bool betalt) {
  const auto rs = db.query("SELECT FakturaNr FROM Devared WHERE FakturaID = :id", {{"id", fakturaId}});
  // A missing voucher changes nothing. One without a number is set alone; otherwise every row of
  // its number is set.
  if (rs.rows.isEmpty()) return;
  if (rs.rows[0][0].isNull())
    db.exec("UPDATE Devared SET Betalt = :b WHERE FakturaID = :id", {{"b", BetaltTekst(betalt)}, {"id", fakturaId}});
  else
    SettBetalt(db, rs.rows[0][0], betalt);
}

}  // namespace bilag
