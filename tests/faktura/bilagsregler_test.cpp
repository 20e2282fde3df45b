/*
 * Tests the numbering and marking rules for vouchers: the next number in each series for a new
 * invoice, copy, credit note or reminder, and when the highest invoice is offered for reuse. They
 * also cover how the paid, reminded and credited marks spread over the rows of one invoice number,
 * and which fields each kind of new voucher takes. Each test seeds a temporary copy of the
 * template with SQL built from voucher and linje, then calls the rules directly on the connection.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "faktura/invoicing/Bilagsregler.h"
#include "platform/data/dataset.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;
using namespace bilag;

namespace {

struct Db {
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  explicit Db(const QString& sql = {}) {
    db = data::SqliteConnection::open(templateCopy(dir.filePath("Data2000.mdb"), sql));
  }
  QStringList rows(const QString& sql) { return rader(*db, sql); }
};

// The series starts most cases use; expected numbers such as 1002, 508 and 234 continue from these
// or from the highest existing numbers.
const char* kStarter = "UPDATE Bedrift SET FakturaStart = 1000, KreditnotaStart = 500, PurringStart = 200;";

// A voucher row: id, number, customer name; lines are added separately.
QString voucher(int id, const char* nr, const char* kunde, int bedrift = 1) {
  // A null kunde gives a NULL name, and nr is inserted as written, so passing "NULL" or "0" makes
  // a row without number or one numbered 0.
  return QString(
             "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Kunde) "
             "VALUES (%1, %4, 'Devared', 1, %2, %3);")
      .arg(id)
      .arg(nr)
      .arg(kunde ? QString("'%1'").arg(kunde) : "NULL")
      .arg(bedrift);
}
// A minimal line; a voucher seeded without one counts as an invoice without lines.
QString linje(int fakturaId) {
  return QString("INSERT INTO Post (FakturaID, Beskrivelse) VALUES (%1, 'x');").arg(fakturaId);
}

}  // namespace

// A company whose number series were never set (the delivered template starts them).
const QString kIngenStarter = "UPDATE Bedrift SET FakturaStart = NULL, PurringStart = NULL, KreditnotaStart = NULL;";

// Worked case: with credit notes up to 507 and reminders up to 233 the next numbers are 508 and
// 234. Another company's invoice 5000 raises the copy number to 5001 but leaves the invoice number
// at 1001.
TEST(Nummerering, EverySeriesFirstAndNextNumber) {
  // The invalid QVariant expected when no FakturaStart is set and the new invoice stays without
  // number.
  const QVariant none;
  struct Case {
    const char* name;
    QString sql;
    QVariant faktura;           // number of a new invoice
    std::optional<qint64> tom;  // voucher the reuse question is about
    qint64 kopi, kreditnota, purring;
  } cases[] = {
      {"empty company takes the starts", kStarter, 1000, {}, 1000, 500, 200},
      {"no starts at all: the invoice stays without number, the others begin at 1", kIngenStarter, none, {}, 1, 1, 1},
      {"first invoice made without start: the next takes 1, nothing asked",
       kIngenStarter + voucher(1, "NULL", nullptr) + "UPDATE Bedrift SET KreditnotaStart = 500;",
       1,
       {},
       1,
       500,
       1},
      {"only blank credit notes: FakturaStart, nothing asked",
       QString(kStarter) +
           "INSERT INTO Devared (FakturaID, BedriftID, Kreditnota, KreditnotaNr) VALUES (1, 1, 1, 500);",
       1000,
       {},
       1000,
       501,
       200},
      {"highest complete: next number, nothing asked",
       QString(kStarter) + voucher(1, "1000", "Ola") + linje(1) + voucher(2, "1001", "Kari") + linje(2),
       1002,
       {},
       1002,
       500,
       200},
      {"highest without customer name",
       QString(kStarter) + voucher(1, "1000", "Ola") + linje(1) + voucher(2, "1001", "  ") + linje(2), 1002, 2, 1002,
       500, 200},
      {"highest without lines", QString(kStarter) + voucher(1, "1000", "Ola") + linje(1) + voucher(2, "1001", "Kari"),
       1002, 2, 1002, 500, 200},
      {"the reminder of the highest number does not hide its invoice",
       QString(kStarter) + voucher(1, "1000", nullptr) +
           "INSERT INTO Devared (FakturaID, BedriftID, Purring, FakturaNr, PurreNummer, Kunde) VALUES (2, 1, 1, 1000, "
           "200, 'Ola');" +
           linje(2),
       1001, 1, 1001, 500, 201},
      {"deleting the highest frees its number",
       QString(kStarter) + voucher(1, "1000", "Ola") + linje(1) + voucher(2, "1001", "Kari") + linje(2) +
           "DELETE FROM Devared WHERE FakturaID = 2;",
       1001,
       {},
       1001,
       500,
       200},
      {"another company's numbers count for copies and reminders, not for invoices and credit notes",
       QString(kStarter) + voucher(1, "1000", "Ola") + linje(1) + voucher(2, "5000", "Per", 2) + linje(2) +
           "INSERT INTO Devared (BedriftID, Kreditnota, FakturaNr, KreditnotaNr) VALUES (2, 1, 5000, 900);"
           "INSERT INTO Devared (BedriftID, Purring, FakturaNr, PurreNummer) VALUES (2, 1, 5000, 300);",
       1001,
       {},
       5001,
       500,
       301},
      {"credit notes and reminders go on from the highest",
       QString(kStarter) + voucher(1, "1000", "Ola") + linje(1) +
           "INSERT INTO Devared (BedriftID, Kreditnota, FakturaNr, KreditnotaNr) VALUES (1, 1, 1000, 507);"
           "INSERT INTO Devared (BedriftID, Purring, FakturaNr, PurreNummer) VALUES (1, 1, 1000, 233);",
       1001,
       {},
       1001,
       508,
       234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Db t(c.sql);
    // The result carries the next number and, when the highest invoice lacks a customer name
    // (blank counts as missing) or lines, that voucher's id for the reuse question.
    const NyFaktura ny = NyttFakturaNummer(*t.db, 1);
    EXPECT_EQ(ny.nummer, c.faktura);
    EXPECT_EQ(ny.tomFakturaId, c.tom);
    EXPECT_EQ(NyttKopiNr(*t.db, 1), c.kopi);
    EXPECT_EQ(NyttKreditnotaNr(*t.db, 1), c.kreditnota);
    EXPECT_EQ(NyttPurreNummer(*t.db, 1), c.purring);
  }
}

TEST(Betalingsstatus, ReachesEveryRowOfTheNumberAndOnlyThose) {
  // Invoice 1000 with two reminders and a credit note under the same number, plus 1001, a row
  // numbered 0 and one without number, all set unpaid.
  Db t(QString(kStarter) + voucher(1, "1000", "Ola") +
       "INSERT INTO Devared (FakturaID, BedriftID, Purring, FakturaNr) VALUES (2, 1, 1, 1000), (3, 1, 1, 1000);"
       "INSERT INTO Devared (FakturaID, BedriftID, Kreditnota, FakturaNr) VALUES (4, 1, 1, 1000);" +
       voucher(5, "1001", "Kari") + voucher(6, "0", "Null") + voucher(7, "NULL", "Uten") +
       "UPDATE Devared SET Betalt = 'Nei';");
  const char* status = "SELECT FakturaID || ':' || Betalt FROM Devared ORDER BY FakturaID";

  // Paying number 1000 sets Ja on rows 1 to 4 and nowhere else.
  SettBetalt(*t.db, 1000, true);
  EXPECT_EQ(t.rows(status), QStringList({"1:Ja", "2:Ja", "3:Ja", "4:Ja", "5:Nei", "6:Nei", "7:Nei"}));

  // A voucher without number is its caller's own row: rows numbered 0 are not its number.
  SettBetalt(*t.db, QVariant(), true);
  EXPECT_EQ(t.rows(status), QStringList({"1:Ja", "2:Ja", "3:Ja", "4:Ja", "5:Nei", "6:Nei", "7:Nei"}));

  // Working from a voucher id: 7 has no number, so only its own row changes; 3 is numbered 1000,
  // so clearing it sets Nei on all four rows of that number.
  SettBetaltForBilag(*t.db, 7, true);
  SettBetaltForBilag(*t.db, 3, false);
  EXPECT_EQ(t.rows(status), QStringList({"1:Nei", "2:Nei", "3:Nei", "4:Nei", "5:Nei", "6:Nei", "7:Ja"}));
}

TEST(Merker, RemindingThenCreditingLeavesNoOpenClaim) {
  Db t(QString(kStarter) + voucher(1, "1000", "Ola") + voucher(2, "1001", "Kari"));
  // kApentKrav is a condition spliced into the WHERE clause; the rows it selects are the open
  // claims.
  const QString apne = QString("SELECT FakturaID FROM Devared WHERE ") + kApentKrav + " ORDER BY FakturaID";
  // o.nummer is changed between inserts so each new row gets its own number in its series.
  Opprettelse o{QDate(2024, 3, 1), 14, "Netto pr. 14 dg", 0, 200, 1};

  // The mark is set before the reminder is inserted, so the invoice leaves the open list while the
  // new, unmarked reminder joins it.
  MerkPurret(*t.db, 1000);
  const qint64 p1 = SettInnFraKilde(*t.db, Bilagsart::Purring1, 1, o);
  EXPECT_EQ(t.rows(apne), QStringList({"2", QString::number(p1)}));

  MerkPurret(*t.db, 1000);
  o.nummer = 201;
  const qint64 p2 = SettInnFraKilde(*t.db, Bilagsart::Purring2, p1, o);
  EXPECT_EQ(t.rows(apne), QStringList({"2", QString::number(p2)}));

  // Crediting marks every row of 1000, the reminders included, and the credit note inserted next
  // is no open claim, so only invoice 1001 remains.
  MerkKreditert(*t.db, 1000);
  o.nummer = 500;
  SettInnFraKilde(*t.db, Bilagsart::Kreditnota, p2, o);
  EXPECT_EQ(t.rows(apne), QStringList({"2"}));
  MerkKreditert(*t.db, QVariant());  // a blank credit note's number marks nothing
  EXPECT_EQ(t.rows(apne), QStringList({"2"}));
}

TEST(Opprettelse, EachKindGetsItsValues) {
  Db t(QString(kStarter) +
       "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, LevDato, LevAdr, "
       "BetalingsBet, Betalt, Kunde, Adresse1, DeresRef, KID, SkrevetUt, Purret) VALUES (1, 1, 'Devared', 1, 1000, "
       "'2024-01-10', '2024-01-24', '2024-01-09', 'Brygga', 'Netto pr. 14 dg', 'Ja', 'Ola', 'Gata 1', 'Per', '123', 1, "
       "1);");
  const Opprettelse o{QDate(2024, 3, 1), 10, "Netto pr. 10 dg", 30, {}, 1};
  auto lag = [&](Bilagsart art, qint64 kilde, qint64 nr) {
    Opprettelse x = o;
    x.nummer = nr;
    return SettInnFraKilde(*t.db, art, kilde, x);
  };
  const qint64 purring = lag(Bilagsart::Inkassovarsel, 1, 200);
  const qint64 kreditnota = lag(Bilagsart::Kreditnota, 1, 500);
  // The copy is made from the credit note, so it is again a credit note.
  const qint64 kopi = lag(Bilagsart::Kopi, kreditnota, 1001);
  const QString cols =
      "Type, Devared, Kreditnota, Purring, FakturaNr, KreditnotaNr, PurreNummer, Kreditert, Purret, SkrevetUt, Dato, "
      "Forfall, Purredato, LevDato, LevAdr, BetalingsBet, Betalt, Kunde, Adresse1, DeresRef, KID";
  auto hent = [&](qint64 id) {
    return t.rows("SELECT " + cols + " FROM Devared WHERE FakturaID = " + QString::number(id)).value(0);
  };
  // Worked dates for the collection notice: Forfall 2024-03-11 is the creation day 2024-03-01 plus
  // 10 credit days, Purredato is the creation day, and Dato stays the source's 2024-01-10.
  EXPECT_EQ(hent(purring),
            "Inkassovarsel|0|0|1|1000|NULL|200|0|0|0|2024-01-10|2024-03-11|2024-03-01|NULL|NULL|Netto pr. 10 dg|Ja|Ola|"
            "Gata 1|Per|123");
  // The credit note is due on the creation day and keeps the source's payment text and paid mark,
  // but not its SkrevetUt or Purret marks.
  EXPECT_EQ(hent(kreditnota),
            "Kreditnota|0|1|0|1000|500|NULL|0|0|0|2024-01-10|2024-03-01|NULL|NULL|NULL|Netto pr. 14 dg|Ja|Ola|Gata 1|"
            "Per|123");
  // The copy is dated the creation day and due 2024-03-31, 30 days later, matching the creation
  // value 30 rather than the 10 credit days; it starts unpaid.
  EXPECT_EQ(hent(kopi),
            "Kreditnota|0|1|0|1001|NULL|NULL|0|0|0|2024-03-01|2024-03-31|NULL|NULL|NULL|Netto pr. 14 dg|Nei|Ola|Gata 1|"
            "Per|123");

  // The new invoice is appended in a dataset and filled there.
  data::Dataset ds(t.db.get());
  ds.setTableName("Devared", "FakturaID");
  ds.open();
  ds.append();
  Opprettelse ny = o;
  ny.nummer = 1002;
  // The invoice kind is filled into an appended dataset row instead of copied from a source;
  // Forfall 2024-03-11 is the creation day plus 10 credit days.
  FyllNyttBilag(ds, Bilagsart::Faktura, ny);
  ds.post();
  EXPECT_EQ(
      hent(t.db->lastInsertId()),
      "Devared|1|0|0|1002|NULL|NULL|0|0|0|2024-03-01|2024-03-11|NULL|2024-03-01|NULL|Netto pr. 10 dg|Nei|NULL|NULL|"
      "NULL|NULL");
  // Filling a new row as a copy is refused with DbError.
  EXPECT_THROW(FyllNyttBilag(ds, Bilagsart::Kopi, ny), data::DbError);
}
