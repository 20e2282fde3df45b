/*
 * Tests the voucher-copying commands (reminders, credit notes, copies and deletion) against a
 * temporary copy of the database template seeded with kBilag. Each test checks the row and lines a
 * command writes and the marks it sets on the rows that share the source's invoice number. Helpers
 * read rows back as pipe-joined strings, with NULL for empty columns, so expectations are compared
 * as text. FeilendeForbindelse wraps the real connection and throws a DbError at a chosen
 * statement. That lets the tests show that a failure at any one statement leaves every row as it
 * was, and which of those failures a reminder reports as KopiFeil.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "faktura/invoicing/Bilagskopi.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;
using bilag::Bilagsart;

namespace {

// Invoice 1 (number 105, printed and paid) with 2 x 100.00 at 25 % and a text line without
// amounts; invoice 2 is the highest number, 110; 3 is a row numbered 0, which no mark may touch.
const char* kBilag =
    "UPDATE Bedrift SET FakturaStart = 1000, KreditnotaStart = 500, PurringStart = 200, KredittPrDager = 14;"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, BetalingsBet, Betalt,"
    " SkrevetUt, KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted, DeresRef, VorRef, Merknad, KID, LevDato, LevAdr)"
    " VALUES (1, 1, 'Devared', 1, 105, '2024-03-01', '2024-03-11', 'Netto pr. 10 dg', 'Ja', 1, '100',"
    " 'Ola Nordmann', 'Storgata 1', 'Bakgården', '0150', 'OSLO', 'Kari', 'Per', 'Takk', '0010510', '2024-03-01',"
    " 'Lageret');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Betalt, Kunde)"
    " VALUES (2, 1, 'Devared', 1, 110, '2024-04-01', 'Nei', 'Kari');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Betalt, Kunde)"
    " VALUES (3, 1, 'Devared', 1, 0, '2024-04-02', 'Nei', 'Null');"
    "INSERT INTO Post (PostID, FakturaID, FakturaNr, VareNr, Beskrivelse, Pris, Antall, Enhet, Rabatt, RabattType,"
    " Mva, MvaProsent, MvaType, SumUMva, MvaSum, VareSum) VALUES"
    " (10, 1, 105, 'R-100', 'Rørkobling', 100, 2, 'stk', 0, '%', 25, 25, '1', 200, 50, 250),"
    " (11, 1, NULL, '-1', 'Arbeidet er utført etter avtale.', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
    "  NULL, NULL),"
    " (12, 2, 110, 'A-1', 'Arbeid', 650, 1, 't', NULL, NULL, 25, 25, '1', 650, 162.5, 812.5);";

// PostID and FakturaID are left out, so a copy's lines can compare equal to its source's even
// though they sit under another voucher.
const char* kLinjekolonner =
    "FakturaNr, VareNr, Beskrivelse, Pris, Antall, Enhet, Rabatt, RabattType, Mva, MvaProsent, MvaType, SumUMva, "
    "MvaSum, VareSum";

// Ordering by PostID keeps the list order stable, so two vouchers' lines compare position by
// position.
QStringList linjer(data::Connection& db, qint64 id) {
  return rader(db, QString("SELECT %1 FROM Post WHERE FakturaID = :id ORDER BY PostID").arg(kLinjekolonner),
               {{"id", id}});
}

// If no voucher has that id, value(0) of the empty list gives an empty string rather than
// throwing.
QString felt(data::Connection& db, qint64 id, const QString& kolonner) {
  return rader(db, "SELECT " + kolonner + " FROM Devared WHERE FakturaID = :id", {{"id", id}}).value(0);
}

// Stored dates come back in this yyyy-MM-dd form, as in 2024-03-01, so computed dates are
// formatted the same way before comparing.
QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

// dir is declared before db, so the connection is destroyed before the temporary directory holding
// its file.
struct Db {
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  explicit Db(const QString& sql = QString::fromUtf8(kBilag)) {
    db = data::SqliteConnection::open(templateCopy(dir.filePath("Data2000.mdb"), sql));
  }
};

// Expected due dates such as today + 14 for reminders follow from the 14 credit days set here.
bilag::Opprettelse opprettelse(const QString& betalingsBet = "Netto pr. 14 dg") {
  bilag::Opprettelse o;
  o.idag = QDate::currentDate();
  o.kredittDager = 14;
  o.betalingsBet = betalingsBet;
  return o;
}

// Runs every statement on the real connection until the chosen one, which fails.
class FeilendeForbindelse : public data::Connection {
 public:
  explicit FeilendeForbindelse(data::Connection& db) : db_(db) {}
  int feilVed = 0;  // 1-based; 0: none fails
  // Counts query and exec calls since the test last reset it; transaction calls pass through
  // uncounted, so a failure can only land on an SQL statement.
  int antall = 0;

  bool isOpen() const override { return db_.isOpen(); }
  void close() override { db_.close(); }
  data::ResultSet query(const QString& sql, const data::Params& p) override {
    tell();
    return db_.query(sql, p);
  }
  qint64 exec(const QString& sql, const data::Params& p) override {
    tell();
    return db_.exec(sql, p);
  }
  qint64 lastInsertId() override { return db_.lastInsertId(); }
  void beginTransaction() override { db_.beginTransaction(); }
  void commit() override { db_.commit(); }
  // Rollback reaches the real connection unchanged, so whatever the command undoes after the
  // thrown error is undone in the file the test dumps.
  void rollback() override { db_.rollback(); }

 private:
  // The counter rises before the statement runs, so with feilVed = 3 the first two statements
  // reach the database and the third throws without running.
  void tell() {
    if (++antall == feilVed) throw data::DbError("disken er full");
  }
  data::Connection& db_;
};

}  // namespace

// Chains four reminders, each made from the previous one; all kinds share the reminder series from
// PurringStart 200, so the i-th gets 200 + i.
TEST(Bilagskopi, RemindersOfEveryKindShareTheSeriesAndEachRemindsThePrevious) {
  Db t;
  const QDate idag = QDate::currentDate();
  const struct {
    Bilagsart art;
    const char* type;
    double gebyr;
    const char* gebyrlinje;  // after FakturaNr and VareNr; nullptr: no fee line
  } kinds[] = {
      {Bilagsart::Purring1, "1. purring", 50, "Purregebyr for 1. purring|50|1|stk.|NULL|NULL|0|NULL|0|50|0|50"},
      {Bilagsart::Purring2, "2. purring", 0, nullptr},
      {Bilagsart::Purring3, "3. purring", 62.5, "Purregebyr for 3. purring|62.5|1|stk.|NULL|NULL|0|NULL|0|62.5|0|62.5"},
      {Bilagsart::Inkassovarsel, "Inkassovarsel", 70,
       "Purregebyr for inkassovarsel|70|1|stk.|NULL|NULL|0|NULL|0|70|0|70"},
  };
  // laget holds every row numbered 105 made so far, starting with invoice 1, so the marks of all
  // of them can be checked after each step.
  qint64 kilde = 1;
  QList<qint64> laget{1};
  for (int i = 0; i < 4; ++i) {
    const auto& k = kinds[i];
    SCOPED_TRACE(k.type);
    // The source's lines are read before the call, so the expectation is those lines as they were,
    // with only this kind's fee line added.
    const QStringList kildelinjer = linjer(*t.db, kilde);
    const qint64 ny = bilagskopi::LagPurring(*t.db, k.art, kilde, opprettelse(), k.gebyr);

    // The reminder keeps the source's number 105, date and paid mark, takes today as reminder date
    // and today + 14 as due date, and clears SkrevetUt and the delivery fields.
    EXPECT_EQ(felt(*t.db, ny,
                   "Type, Devared, Kreditnota, Purring, FakturaNr, KreditnotaNr, PurreNummer, Dato, Forfall, "
                   "Purredato, BetalingsBet, Betalt, Kreditert, Purret, SkrevetUt, LevDato, LevAdr"),
              QString("%1|0|0|1|105|NULL|%2|2024-03-01|%3|%4|Netto pr. 14 dg|Ja|0|0|0|NULL|NULL")
                  .arg(k.type)
                  .arg(200 + i)
                  .arg(iso(idag.addDays(14)), iso(idag)));
    EXPECT_EQ(felt(*t.db, ny, "KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted, DeresRef, VorRef, Merknad, KID"),
              "100|Ola Nordmann|Storgata 1|Bakgården|0150|OSLO|Kari|Per|Takk|0010510");
    // The source's lines, earlier fee lines included, and this kind's fee line after them.
    QStringList ventet = kildelinjer;
    // A fee of 0 gives no line, as for the second reminder; the two leading NULLs are the fee
    // line's empty invoice and item numbers.
    if (k.gebyrlinje) ventet << QString("NULL|NULL|") + k.gebyrlinje;
    EXPECT_EQ(linjer(*t.db, ny), ventet);

    // Every earlier row of the number is reminded; the new one is the open claim.
    laget << ny;
    // Only the newest row stays unmarked; after the third reminder the invoice and the first two
    // reminders all read Purret 1.
    for (qint64 id : laget) EXPECT_EQ(felt(*t.db, id, "Purret"), id == ny ? "0" : "1") << id;
    // Invoice 110 and the row numbered 0 keep Purret 0, so marking reaches only number 105, and 0
    // is not matched as a number.
    EXPECT_EQ(felt(*t.db, 2, "Purret"), "0");
    EXPECT_EQ(felt(*t.db, 3, "Purret"), "0");
    // The next kind copies this reminder, so it inherits every fee line added so far.
    kilde = ny;
  }
}

TEST(Bilagskopi, CreditNoteNegatesQuantitiesAndSumsAndMarksTheWholeNumber) {
  Db t;
  const qint64 purring = bilagskopi::LagPurring(*t.db, Bilagsart::Purring1, 1, opprettelse(), 50);
  const qint64 kreditnota = bilagskopi::LagKreditnota(*t.db, purring, opprettelse());

  // The credit note takes 500 from KreditnotaStart, keeps number 105, the date and the paid mark,
  // and is due today with no credit days added.
  EXPECT_EQ(
      felt(*t.db, kreditnota,
           "Type, Devared, Kreditnota, Purring, FakturaNr, KreditnotaNr, PurreNummer, Dato, Forfall, Purredato,"
           " BetalingsBet, Betalt, Kreditert, Purret, SkrevetUt, LevDato, Kunde, KID"),
      QString("Kreditnota|0|1|0|105|500|NULL|2024-03-01|%1|NULL|Netto pr. 14 dg|Ja|0|0|0|NULL|Ola Nordmann|0010510")
          .arg(iso(QDate::currentDate())));
  // Price, discount and VAT rate keep their sign; an empty amount stays empty.
  EXPECT_EQ(
      linjer(*t.db, kreditnota),
      QStringList({"105|R-100|Rørkobling|100|-2|stk|0|%|25|25|1|-200|-50|-250",
                   "NULL|-1|Arbeidet er utført etter avtale.|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                   "NULL|NULL|Purregebyr for 1. purring|50|-1|stk.|NULL|NULL|0|NULL|0|-50|0|-50"}));
  // Worked check: the reminder's lines sum to 250 + 50 = 300 (the text line adds nothing), so the
  // credit note's lines sum to -300.
  EXPECT_EQ(rader(*t.db, "SELECT sum(VareSum) FROM Post WHERE FakturaID = :k", {{"k", kreditnota}}),
            rader(*t.db, "SELECT -sum(VareSum) FROM Post WHERE FakturaID = :p", {{"p", purring}}));
  // Both rows numbered 105, the invoice and the reminder, are marked credited; the new credit note
  // stays 0, and rows 2 and 3 are untouched.
  EXPECT_EQ(rader(*t.db, "SELECT FakturaID, Kreditert FROM Devared ORDER BY FakturaID"),
            QStringList({"1|1", "2|0", "3|0", QString("%1|1").arg(purring), QString("%1|0").arg(kreditnota)}));
  // Crediting leaves the reminder mark the invoice got earlier.
  EXPECT_EQ(felt(*t.db, 1, "Purret"), "1");
}

TEST(Bilagskopi, CreditNoteNumbersFollowTheStartAndAVoucherWithoutNumberIsMarkedItself) {
  // Seeds one voucher without number, one numbered 0 and one numbered 7, with credit numbers
  // starting at 500.
  Db t(
      "UPDATE Bedrift SET KreditnotaStart = 500;"
      "INSERT INTO Devared (FakturaID, BedriftID, Devared, FakturaNr, Kunde) VALUES (1, 1, 1, NULL, 'Uten nr');"
      "INSERT INTO Devared (FakturaID, BedriftID, Devared, FakturaNr, Kunde) VALUES (2, 1, 1, 0, 'Null');"
      "INSERT INTO Devared (FakturaID, BedriftID, Devared, FakturaNr, Kunde) VALUES (3, 1, 1, 7, 'Sju');");
  const qint64 a = bilagskopi::LagKreditnota(*t.db, 1, opprettelse());
  const qint64 b = bilagskopi::LagKreditnota(*t.db, 3, opprettelse());
  // Credit numbers follow creation order, 500 and then 501, whatever the invoice number; a source
  // without number gives a credit note without one.
  EXPECT_EQ(felt(*t.db, a, "KreditnotaNr, FakturaNr, Kunde"), "500|NULL|Uten nr");
  EXPECT_EQ(felt(*t.db, b, "KreditnotaNr, FakturaNr"), "501|7");
  // The voucher without a number is no open claim any more; the row numbered 0 is not its number.
  EXPECT_EQ(rader(*t.db, "SELECT FakturaID, Kreditert FROM Devared WHERE FakturaID <= 3 ORDER BY 1"),
            QStringList({"1|1", "2|0", "3|1"}));
  // The dump taken here shows that the refused second crediting below writes nothing at all.
  const QStringList foer = dump(*t.db);
  EXPECT_THROW(bilagskopi::LagKreditnota(*t.db, 1, opprettelse()), bilagskopi::KanIkkeKreditere);
  EXPECT_EQ(dump(*t.db), foer);
}

TEST(Bilagskopi, TwoProgramsCreditingOneInvoiceAtOnceMakeOneCreditNote) {
  Db t;
  // Both windows showed invoice 2 open; the other program's command is under way. This one's
  // command waits for it and then finds the invoice credited.
  {
    // annet runs its command on the same file through its own connection; the block ends before
    // the checks below, so it no longer exists when they read the rows.
    AnnetProgram annet(t.dir.filePath("Data2000.mdb"),
                       [](data::Connection& db) { bilagskopi::LagKreditnota(db, 2, opprettelse()); });
    try {
      bilagskopi::LagKreditnota(*t.db, 2, opprettelse());
      ADD_FAILURE() << "credited twice";
    } catch (const bilagskopi::KanIkkeKreditere& e) {
      EXPECT_STREQ(e.what(), "Kan ikke kreditere en kreditnota eller en allerede kreditert faktura.");
    }
  }
  // Exactly one credit note exists for 110, and it holds the first credit number, 500.
  EXPECT_EQ(rader(*t.db, "SELECT FakturaNr, KreditnotaNr FROM Devared WHERE Kreditnota = 1"), QStringList{"110|500"});
  EXPECT_EQ(felt(*t.db, 2, "Kreditert"), "1");
}

// Credited, by this program or another, an invoice and its credit note take no reminder: the
// command reads the marks inside its transaction and changes nothing.
TEST(Bilagskopi, ACreditedInvoiceOrACreditNoteGetsNoReminder) {
  Db t;
  // Invoice 2 is credited first, so both it and its credit note are sources that must be refused
  // below.
  const qint64 kreditnota = bilagskopi::LagKreditnota(*t.db, 2, opprettelse());
  const QStringList foer = dump(*t.db);
  const struct {
    qint64 kilde;
    Bilagsart art;
    const char* avvisning;
  } cases[] = {
      {2, Bilagsart::Purring1, "Kan ikke purre på krediterte bilag eller kreditnotaer."},
      {kreditnota, Bilagsart::Purring3, "Kan ikke purre på krediterte bilag eller kreditnotaer."},
      {2, Bilagsart::Inkassovarsel, "Kan ikke lage innkassovarsel på krediterte bilag eller kreditnotaer."},
  };
  // Each refusal must leave the dump equal to the one taken before the loop; the collection-notice
  // kind reports its own message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.avvisning);
    try {
      bilagskopi::LagPurring(*t.db, c.art, c.kilde, opprettelse(), 50);
      ADD_FAILURE() << "reminded";
    } catch (const bilagskopi::KanIkkePurre& e) {
      EXPECT_STREQ(e.what(), c.avvisning);
    }
    EXPECT_EQ(dump(*t.db), foer);
  }
}

TEST(Bilagskopi, CopyTakesTheNextNumberTodayAndTheSourcesLinesAndLeavesTheSource) {
  Db t;
  const QStringList kildeFor = rader(*t.db, "SELECT * FROM Devared WHERE FakturaID = 1");
  const qint64 kopi = bilagskopi::LagKopi(*t.db, 1, opprettelse());
  const QDate idag = QDate::currentDate();
  // The copy takes 111, one past the highest number 110, and is dated today. It keeps the source's
  // 'Netto pr. 10 dg' and is due today + 10 rather than after the 14 credit days passed in, and it
  // starts unpaid.
  EXPECT_EQ(
      felt(*t.db, kopi,
           "Type, Devared, Kreditnota, Purring, FakturaNr, KreditnotaNr, PurreNummer, Dato, Forfall, Purredato,"
           " BetalingsBet, Betalt, Kreditert, Purret, SkrevetUt, LevDato, LevAdr, Kunde, DeresRef, KID"),
      QString("Devared|1|0|0|111|NULL|NULL|%1|%2|NULL|Netto pr. 10 dg|Nei|0|0|0|NULL|NULL|Ola Nordmann|Kari|0010510")
          .arg(iso(idag), iso(idag.addDays(10))));
  EXPECT_EQ(linjer(*t.db, kopi), linjer(*t.db, 1));
  // The whole source row is compared with its state before the copy, so copying changed none of
  // its columns.
  EXPECT_EQ(rader(*t.db, "SELECT * FROM Devared WHERE FakturaID = 1"), kildeFor);

  // A copy of a credit note is again one, under an invoice number and without its own credit number.
  const qint64 kreditnota = bilagskopi::LagKreditnota(*t.db, 2, opprettelse());
  const qint64 kopiAvKreditnota = bilagskopi::LagKopi(*t.db, kreditnota, opprettelse());
  // 112 follows the copy's 111, showing that copies of credit notes draw from the invoice series.
  EXPECT_EQ(felt(*t.db, kopiAvKreditnota, "Type, Kreditnota, FakturaNr, KreditnotaNr"), "Kreditnota|1|112|NULL");
}

TEST(Bilagskopi, CopyWithoutAnyInvoiceNumberTakesTheStart) {
  // The only voucher is a credit note with credit number 5, no invoice number and the payment text
  // 'Omgående'.
  Db t(
      "UPDATE Bedrift SET FakturaStart = 1000;"
      "INSERT INTO Devared (FakturaID, BedriftID, Kreditnota, KreditnotaNr, BetalingsBet) VALUES (1, 1, 1, 5, "
      "'Omgående');");
  const qint64 kopi = bilagskopi::LagKopi(*t.db, 1, opprettelse());
  // With no invoice number anywhere, the copy takes FakturaStart 1000, and 'Omgående' gives a due
  // date of today.
  EXPECT_EQ(felt(*t.db, kopi, "FakturaNr, Forfall"), "1000|" + iso(QDate::currentDate()));
}

TEST(Bilagskopi, DeleteTakesTheLinesAlongAndLeavesTheMarksOfTheNumber) {
  Db t;
  const qint64 purring = bilagskopi::LagPurring(*t.db, Bilagsart::Purring1, 1, opprettelse(), 50);
  bilagskopi::SlettBilag(*t.db, purring);
  EXPECT_TRUE(rader(*t.db, "SELECT * FROM Devared WHERE FakturaID = :id", {{"id", purring}}).isEmpty());
  EXPECT_TRUE(linjer(*t.db, purring).isEmpty());
  // Deleting the reminder leaves the invoice's Purret mark set and its two lines in place.
  EXPECT_EQ(felt(*t.db, 1, "Purret"), "1");
  EXPECT_EQ(linjer(*t.db, 1).size(), 2);

  const QStringList foer = dump(*t.db);
  // Deleting an id that no longer exists throws DbError and, per the dump, changes nothing.
  EXPECT_THROW(bilagskopi::SlettBilag(*t.db, purring), data::DbError);
  EXPECT_EQ(dump(*t.db), foer);
}

TEST(Bilagskopi, AFailureAtAnyStatementLeavesEveryRowAsItWas) {
  const struct {
    const char* navn;
    std::function<void(data::Connection&)> kommando;
  } kommandoer[] = {
      {"purring", [](data::Connection& db) { bilagskopi::LagPurring(db, Bilagsart::Purring2, 1, opprettelse(), 50); }},
      {"kreditnota", [](data::Connection& db) { bilagskopi::LagKreditnota(db, 1, opprettelse()); }},
      {"kopi", [](data::Connection& db) { bilagskopi::LagKopi(db, 1, opprettelse()); }},
      {"sletting", [](data::Connection& db) { bilagskopi::SlettBilag(db, 1); }},
  };
  for (const auto& k : kommandoer) {
    SCOPED_TRACE(k.navn);
    // Each command gets a fresh database, so one command's completed run cannot affect the next
    // command's starting state.
    Db t;
    const QStringList foer = dump(*t.db);
    FeilendeForbindelse db(*t.db);
    int feilVed = 1;
    // Fails at statement 1, then 2, and so on until a run completes; after every failed run the
    // dump must equal the original, so each partial run is fully undone.
    for (;; ++feilVed) {
      db.feilVed = feilVed;
      // The counter is reset so feilVed counts from the start of this attempt, not across
      // attempts.
      db.antall = 0;
      try {
        k.kommando(db);
        break;  // every statement ran
      } catch (const data::DbError& e) {
        EXPECT_STREQ(e.what(), "disken er full");
      }
      EXPECT_EQ(dump(*t.db), foer) << "failure at statement " << feilVed;
    }
    // A command of n statements first completes at feilVed = n + 1, so feilVed > 2 means at least
    // two statements were counted.
    EXPECT_GT(feilVed, 2);  // the command ran more than one statement
    // The completed run did change rows, so the unchanged dumps after the failed runs cannot come
    // from a command that writes nothing.
    EXPECT_NE(dump(*t.db), foer);
  }
}

TEST(Bilagskopi, AReminderNamesTheCopyingWhenTheCopyingFailed) {
  Db t;
  FeilendeForbindelse db(*t.db);
  // The source read and the marks, then the copying (number, row, lines), then the fee line.
  QList<bool> kopiering;
  // For each failure point, records whether LagPurring reported it as KopiFeil (true) or as a
  // plain DbError (false).
  for (int feilVed = 1;; ++feilVed) {
    db.feilVed = feilVed;
    db.antall = 0;
    try {
      bilagskopi::LagPurring(db, Bilagsart::Purring1, 1, opprettelse(), 50);
      break;
    } catch (const bilagskopi::KopiFeil&) {
      kopiering << true;
    } catch (const data::DbError&) {
      kopiering << false;
    }
  }
  // Seven statements: failures at 1 and 2 surface as DbError, at 3 to 6 as KopiFeil, and at the
  // fee line, 7, as DbError again.
  EXPECT_EQ(kopiering, QList<bool>({false, false, true, true, true, true, false}));
}
