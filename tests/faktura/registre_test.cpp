/*
 * Tests the register helpers in registre without opening windows. They cover duplicate-number
 * checks, the previous number, customer and cell searches, sort queries, clean-up of vouchers and
 * registers, and deleting a voucher. Each test opens its own copy of the template invoice
 * database, sometimes after running some SQL in it, and checks the results through plain queries.
 */
#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTemporaryDir>

#include "faktura/invoicing/Registre.h"
#include "platform/data/dataset.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;

namespace {

// A copy of the template database in a temporary folder, with `sql` run in it before opening. It
// is removed with the folder when the fixture ends.
struct Database {
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  explicit Database(const QString& sql = {}) {
    db = data::SqliteConnection::open(templateCopy(dir.filePath("Data2000.mdb"), sql));
  }
  // Row count of `table`. The name is pasted into the SQL, so it must be a plain table name.
  int count(const QString& table) { return scalar(*db, "SELECT count(*) FROM " + table).toInt(); }
};

}  // namespace

TEST(Registre, DuplicateNumbersAreFoundWithoutRegardToCaseOverAllCompanies) {
  struct Case {
    const char* stored;  // numbers already in the table, after which the typed one is saved
    const char* typed;
    bool duplicate;
  };
  const Case cases[] = {
      {"K1001", "k1001", true},                           // the old database's "=" ignored case
      {"K1001", "  K1001 ", true},                        // the edit's text is trimmed
      {"Kø1", "KØ1", true},                               // so does the collation for æøå
      {"K1001", "K1002", false},   {"", "K1001", false},  // only the saved row itself
      {"K1001,K1001", "x", false},                        // other numbers' duplicates are not this one's
  };
  for (const Case& c : cases) {
    for (const registre::Register& r : {registre::Kunder, registre::Varer}) {
      Database d;
      // The stored numbers and then the trimmed typed one are inserted, each under a new company
      // 1, 2, 3 and so on, so duplicates are sought across companies.
      QStringList numbers = QString::fromUtf8(c.stored).split(',', Qt::SkipEmptyParts);
      numbers << QString::fromUtf8(c.typed).trimmed();
      int company = 1;
      for (const QString& nr : numbers)
        d.db->exec(QStringLiteral("INSERT INTO %1 (BedriftID, %2) VALUES (:b, :nr)").arg(r.tabell, r.nummer),
                   {{"b", company++}, {"nr", nr}});
      // ErDuplikat gets the untrimmed text and trims it itself.
      EXPECT_EQ(registre::ErDuplikat(*d.db, r, QString::fromUtf8(c.typed)), c.duplicate)
          << r.tabell << " " << c.stored << " / " << c.typed;
    }
  }
}

TEST(Registre, PreviousNumberIsTheRowCreatedLast) {
  Database d;
  // An empty table gives an empty number.
  EXPECT_EQ(registre::ForrigeNummer(*d.db, registre::Kunder), "");
  d.db->exec("INSERT INTO Kunde (KundeNr, Kunde) VALUES ('B2', 'Berg'), ('A9', 'Aas')");
  EXPECT_EQ(registre::ForrigeNummer(*d.db, registre::Kunder), "A9");  // by key, not by number
  d.db->exec("INSERT INTO Kunde (BedriftID) VALUES (1)");             // "Ny" without a number typed
  // The newest row has no number, and that row, not the last numbered one, decides the result.
  EXPECT_EQ(registre::ForrigeNummer(*d.db, registre::Kunder), "");
  d.db->exec("INSERT INTO Vare (VareNr) VALUES ('V7')");
  EXPECT_EQ(registre::ForrigeNummer(*d.db, registre::Varer), "V7");
  // An empty number still gives the label's prefix.
  EXPECT_EQ(registre::ForrigeKundenummerTekst(""), "Forrige kundenummer: ");
}

TEST(Registre, CustomerSearchComparesAToZWithoutCaseAndOtherLettersExactly) {
  Database d(
      "INSERT INTO Kunde (KundeNr, Kunde) VALUES ('K1', 'ØSTBY AS'), ('K2', 'BERG BYGG'), ('ab-17', 'Haugen'),"
      "('K4', 'østby og sønn'), ('K5', 'Dahl');");
  data::Dataset kunder(d.db.get());
  // Ordered by key, so the list starts on "ØSTBY AS" and the steps below walk it in insertion
  // order.
  kunder.setSql("SELECT * FROM Kunde ORDER BY KundeID");
  kunder.open();
  using vareliste::Sokeresultat;
  struct Step {
    const char* text;
    Sokeresultat result;
    const char* current;  // Kunde of the row the list stands on afterwards
  };
  // Each step searches from the row the previous step left. A found row becomes current, and a
  // miss moves back to the first row.
  const Step steps[] = {
      {"berg", Sokeresultat::Funnet, "BERG BYGG"},       // small a-z find capitals
      {"AB-1", Sokeresultat::Funnet, "Haugen"},          // the number, when the name does not hold it
      {"østby", Sokeresultat::Funnet, "østby og sønn"},  // the small ø finds only the small ø ...
      {"østby", Sokeresultat::IkkeFunnet, "ØSTBY AS"},   // ... not "ØSTBY": back to the first row
      {"ØSTBY", Sokeresultat::IkkeFunnet, "ØSTBY AS"},   // the search starts after the current row
      {"Dahl", Sokeresultat::Funnet, "Dahl"},
      {"sønn", Sokeresultat::IkkeFunnet, "ØSTBY AS"},  // nothing after the last row
  };
  for (const Step& s : steps) {
    EXPECT_EQ(registre::FinnKunde(kunder, QString::fromUtf8(s.text)), s.result) << s.text;
    EXPECT_EQ(kunder.fieldByName("Kunde").asString(), QString::fromUtf8(s.current)) << s.text;
  }
  kunder.last();
  kunder.next();  // past the end: nothing happens
  ASSERT_TRUE(kunder.eof());
  // At the end of the dataset the search returns Ingenting, and the dataset stays on its last row.
  EXPECT_EQ(registre::FinnKunde(kunder, "berg"), Sokeresultat::Ingenting);
  EXPECT_EQ(kunder.fieldByName("Kunde").asString(), "Dahl");
}

TEST(Registre, CellSearchFindsOccurrencesInOrderThenNoneThenFromTheTop) {
  QStandardItemModel grid(3, 3);
  const char* cells[3][3] = {{"1", "A1", "Bolt M8"}, {"2", "B-bolt", "Mutter"}, {"3", "C3", "BOLT, rustfri"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.setItem(r, c, new QStandardItem(QString::fromUtf8(cells[r][c])));
  using registre::Celle;
  // An empty start position searches from the top. The result holds the column first and the row
  // second, so "Bolt M8" in row 0, column 2 gives {2, 0}.
  Celle at = registre::FinnCelle(grid, "bolt", {});
  EXPECT_EQ(at, (Celle{2, 0}));
  at = registre::FinnCelle(grid, "bolt", at);
  EXPECT_EQ(at, (Celle{1, 1}));  // row by row, left to right
  at = registre::FinnCelle(grid, "bolt", at);
  EXPECT_EQ(at, (Celle{2, 2}));
  at = registre::FinnCelle(grid, "bolt", at);
  EXPECT_TRUE(at.ingen());                                          // after the last one: none ...
  EXPECT_EQ(registre::FinnCelle(grid, "bolt", at), (Celle{2, 0}));  // ... and then from the top
  // Empty search text finds nothing.
  EXPECT_TRUE(registre::FinnCelle(grid, "", {}).ingen());
  EXPECT_TRUE(registre::FinnCelle(grid, "skrue", {}).ingen());
}

// Unlike the customer register's, the product search is blind to case in every letter.
TEST(Registre, CellSearchIgnoresTheCaseOfNorwegianLetters) {
  QStandardItemModel grid(2, 2);
  const char* cells[2][2] = {{"V1", "Øyebolt M8"}, {"V2", "Skrue for ÆRFUGL-hus, blå"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) grid.setItem(r, c, new QStandardItem(QString::fromUtf8(cells[r][c])));
  const struct {
    const char* tekst;
    registre::Celle funnet;
  } cases[] = {{"øyebolt", {1, 0}}, {"ØYEBOLT m8", {1, 0}}, {"ærfugl", {1, 1}}, {"BLÅ", {1, 1}}, {"v2", {0, 1}}};
  for (const auto& c : cases) EXPECT_EQ(registre::FinnCelle(grid, QString::fromUtf8(c.tekst), {}), c.funnet) << c.tekst;
}

TEST(Registre, SortTogglesFromDescendingAndMapsTheFirstColumnToTheNumber) {
  registre::Sortering kunder(registre::Kunder);
  // A new sort starts ascending, so the first click turns it descending.
  EXPECT_EQ(kunder.Retning(), "ASC");
  // Column 0 sorts by the number, and any other column sorts by the name or description. Each
  // click flips the direction.
  EXPECT_EQ(kunder.Klikk(0), "SELECT * FROM Kunde ORDER BY  KundeNr DESC");
  EXPECT_EQ(kunder.Klikk(5), "SELECT * FROM Kunde ORDER BY  Kunde ASC");
  registre::Sortering varer(registre::Varer);
  EXPECT_EQ(varer.Klikk(3), "SELECT * FROM Vare ORDER BY  Beskrivelse DESC");
  EXPECT_EQ(varer.Klikk(0), "SELECT * FROM Vare ORDER BY  VareNr ASC");
}

TEST(Registre, CleanUpDeletesWhatIsTickedAndSetsTheSeriesOnlyWithWholeNumbers) {
  // Every case starts from start values 1, 2 and 3, two vouchers with three lines, one product and
  // two customers.
  const char* rows =
      "UPDATE Bedrift SET FakturaStart = 1, PurringStart = 2, KreditnotaStart = 3;"
      "INSERT INTO Devared (FakturaNr) VALUES (1), (2); INSERT INTO Post (FakturaID) VALUES (1), (1), (2);"
      "INSERT INTO Vare (VareNr) VALUES ('V1'); INSERT INTO Kunde (KundeNr) VALUES ('K1'), ('K2');";
  struct Case {
    bool bilag, varer, kunder;
    const char *faktura, *purring, *kreditnota;
    const char* counts;  // Devared Post Vare Kunde after
    const char* series;  // FakturaStart|PurringStart|KreditnotaStart after
    bool refused;
  };
  // The first case ticks nothing and still sets the three series, and " 500 " is trimmed before
  // use. The last four cases are refused: an empty text, "1e5", a text holding SQL, and an
  // eleven-digit number. In each, nothing is deleted and the series keep 1|2|3, so the check comes
  // before any deletion.
  const Case cases[] = {
      {false, false, false, "10000", "100000", "900000", "2 3 1 2", "10000|100000|900000", false},
      {true, false, false, "10000", "100000", "900000", "0 0 1 2", "10000|100000|900000", false},
      {false, true, true, " 500 ", "600", "700", "2 3 0 0", "500|600|700", false},
      {true, true, true, "10000", "100000", "900000", "0 0 0 0", "10000|100000|900000", false},
      {true, true, true, "", "100000", "900000", "2 3 1 2", "1|2|3", true},
      {true, true, true, "10000", "1e5", "900000", "2 3 1 2", "1|2|3", true},
      {true, false, false, "10000", "100000", "0); DELETE FROM Kunde; --", "2 3 1 2", "1|2|3", true},
      {true, false, false, "10000", "100000", "99999999999", "2 3 1 2", "1|2|3", true},
  };
  for (const Case& c : cases) {
    Database d(rows);
    registre::Opprydding valg{c.bilag, c.varer, c.kunder, c.faktura, c.purring, c.kreditnota};
    bool refused = false;
    try {
      // Utfor either does every ticked deletion and sets the series, or throws
      // std::invalid_argument and changes nothing.
      registre::Utfor(*d.db, valg);
    } catch (const std::invalid_argument& e) {
      refused = true;
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("må være et heltall")) << e.what();
    }
    // Labels a failing case by its three flags and its credit-note start.
    const QString where = QStringLiteral("%1%2%3 %4").arg(c.bilag).arg(c.varer).arg(c.kunder).arg(c.kreditnota);
    EXPECT_EQ(refused, c.refused) << qPrintable(where);
    EXPECT_EQ(QStringLiteral("%1 %2 %3 %4")
                  .arg(d.count("Devared"))
                  .arg(d.count("Post"))
                  .arg(d.count("Vare"))
                  .arg(d.count("Kunde")),
              c.counts)
        << qPrintable(where);
    EXPECT_EQ(
        scalar(*d.db, "SELECT FakturaStart || '|' || PurringStart || '|' || KreditnotaStart FROM Bedrift").toString(),
        c.series)
        << qPrintable(where);
  }
}

TEST(Registre, DeletingAVoucherTakesItsLinesOnly) {
  Database d("INSERT INTO Devared (FakturaNr) VALUES (1), (2); INSERT INTO Post (FakturaID) VALUES (1), (1), (2);");
  // Deletes voucher 1 and both of its lines, while voucher 2 and its line are kept.
  registre::SlettBilag(*d.db, 1);
  EXPECT_EQ(scalar(*d.db, "SELECT group_concat(FakturaNr) FROM Devared").toString(), "2");
  EXPECT_EQ(scalar(*d.db, "SELECT group_concat(FakturaID) FROM Post").toString(), "2");
}
