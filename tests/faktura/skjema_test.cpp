/*
 * Tests the upgrade routine hoved::OppdaterDatabase on copies of a template file, each altered by
 * setup SQL to look like an older file. Each test opens the copy, runs the upgrade toward version
 * 11 on a fixed or chosen date, and checks the result. The checks cover table dumps, declared
 * column types, the version row, VAT rates, collations and indexes. Dialogs go through a scripted
 * service, so questions are answered from a queue and every shown dialog is recorded. Some tests
 * open the file with a raw sqlite3 handle that lacks the program's collation, to see how an
 * ordinary SQLite tool sees it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QTemporaryDir>

#include "platform/data/collation.h"

#include "faktura/invoicing/HovedSkjema.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;

namespace {

// A fixed date makes the upgrade's date stamp predictable; tests expect it back as '2024-03-15'.
const QDate kToday(2024, 3, 15);
// Compared exactly with the recorded dialog text, so a change in wording or in the line break
// fails the VAT test.
const QString kVatQuestion = QString::fromUtf8(
    "Vareregisteret er ikke oppdatert til nye mva satser. \nØnsker du at programmet skal gjøre det for deg nå?");

// Members are destroyed in reverse order: db closes first, then the dialog scope ends, and the
// temporary directory goes last, after nothing holds the file open.
struct Fixture {
  QTemporaryDir dir;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  std::unique_ptr<data::SqliteConnection> db;
  explicit Fixture(const QString& sql) {
    // Copies the template into the temporary directory and applies sql to the copy; an empty
    // string leaves the plain template.
    db = data::SqliteConnection::open(templateCopy(dir.path() + "/Data2000.mdb", sql));
  }
  // Target version 11; the default date kToday is what the date-stamp expectations rely on.
  void migrate(const QDate& today = kToday) { hoved::OppdaterDatabase(*db, 11, today); }
};

}  // namespace

TEST(Migrations, TheTemplateNeedsNothingAndASecondRunChangesNothing) {
  // The template and the kEra30 file are each checked on their own fixture.
  for (const char* sql : {"", kEra30}) {
    SCOPED_TRACE(sql);
    Fixture f(QString::fromLatin1(sql));
    // An empty string is false here, so the template is never migrated before the dump; its first
    // upgrade run must already change nothing.
    if (*sql) f.migrate();
    const QStringList before = dump(*f.db);
    // A later date would change any date stamp the run rewrote, so an unchanged dump shows the
    // second run wrote nothing.
    f.migrate(kToday.addDays(1));
    EXPECT_EQ(dump(*f.db), before);
    EXPECT_TRUE(f.dialogs.shown().isEmpty());
  }
}

// The stored versions 9, 11 and 12 are tried. Only 9 is raised to 11 and stamped with today; 11
// and 12 keep both value and stamp.
TEST(Migrations, VersionRowIsRaisedToElevenOnlyWhenBelow) {
  const struct {
    int stored;
    int expected;
    QString stamp;
  } cases[] = {{9, 11, "2024-03-15"}, {11, 11, "2001-02-03"}, {12, 12, "2001-02-03"}};
  for (const auto& c : cases) {
    // %1 becomes the case's stored version, and the stamp is set to a date the upgrade would
    // overwrite.
    Fixture f(QString("UPDATE tl_system SET versjon = %1, oppdatert = '2001-02-03' WHERE beskrivelse = 'versjon';")
                  .arg(c.stored));
    f.migrate();
    const auto rs = f.db->query("SELECT versjon, oppdatert FROM tl_system WHERE beskrivelse = 'versjon'");
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toInt(), c.expected) << c.stored;
    EXPECT_EQ(rs.rows[0][1].toString(), c.stamp) << c.stored;
  }
}

TEST(Migrations, AVersion30FileGetsTheTablesRowsAndColumnsOfLaterVersions) {
  Fixture f(kEra30);
  // A voucher row exists before the upgrade, so the columns added to Devared must be added to a
  // table that already holds data.
  f.db->exec("INSERT INTO Devared (BedriftID, FakturaNr, Dato) VALUES (1, 7, '2003-05-05')");
  f.migrate();
  EXPECT_EQ(scalar(*f.db, "SELECT value FROM system WHERE \"key\" = 'versjon'").toString(), "3.0");
  QStringList terms;
  // Ordered by id, so the payment terms must also have been inserted in this order; each becomes
  // "Tekst=dager".
  for (const auto& row : f.db->query("SELECT Tekst, dager FROM betalingsbet ORDER BY id").rows)
    terms << row[0].toString() + "=" + row[1].toString();
  EXPECT_EQ(terms,
            QStringList({QString::fromUtf8("Omgående=0"), "Netto pr. 10 dg=10", "Netto pr. 14 dg=14",
                         "Netto pr. 15 dg=15", "Netto pr. 20 dg=20", "Netto pr. 30 dg=30", "Netto pr. 45 dg=45"}));
  EXPECT_EQ(declType(*f.db, "Kunde", "Betalingsbet"), "VARCHAR(15)");
  EXPECT_EQ(declType(*f.db, "Kunde", "Referanse"), "VARCHAR(15)");
  EXPECT_EQ(declType(*f.db, "Bedrift", "Epost"), "VARCHAR(50)");
  EXPECT_EQ(declType(*f.db, "Bedrift", "Internett"), "VARCHAR(50)");
  EXPECT_EQ(declType(*f.db, "Devared", "LevAdr"), "VARCHAR(250)");
  EXPECT_EQ(declType(*f.db, "Devared", "LevDato"), "DATE");
  // The version row records the 3.1 init text, version 11 and today's date.
  const auto version = f.db->query("SELECT info, versjon, oppdatert FROM tl_system WHERE beskrivelse = 'versjon'");
  ASSERT_EQ(version.rows.size(), 1);
  EXPECT_EQ(version.rows[0][0].toString(), "Init av 3.1");
  EXPECT_EQ(version.rows[0][1].toInt(), 11);
  EXPECT_EQ(version.rows[0][2].toString(), "2024-03-15");
  // The added date column keeps refusing what is no date.
  EXPECT_THROW(f.db->exec("UPDATE Devared SET LevDato = '31.12.2024'"), data::DbError);
}

// The cases drop Bedrift columns until the table has 20, 19 or 18 columns, and the upgrade must
// decide from that count. Example: at 20, FakturaTekst stays, TLTKunder is not added and Post is
// not widened. At 19, FakturaTekst and TLTKunder are added. At 18, purregebyr comes back as DOUBLE
// and Post.Beskrivelse is widened to 250.
TEST(Migrations, CompanyColumnCountDecidesTheLaterColumnsAndWidenings) {
  // Post.Beskrivelse is rebuilt at width 50, and rows with non-ASCII text are added, so widening
  // must keep existing data.
  const QString narrow =
      "ALTER TABLE Post DROP COLUMN Beskrivelse; ALTER TABLE Post ADD COLUMN Beskrivelse VARCHAR(50);"
      "INSERT INTO Post (FakturaID, Beskrivelse) VALUES (1, 'Rør og deler');"
      "INSERT INTO Devared (BedriftID, Merknad) VALUES (1, 'Husk levering');";
  // SQLite's DROP COLUMN refuses a column that a trigger uses, so these triggers go before
  // purregebyr is dropped.
  const QString dropTriggers = "DROP TRIGGER Bedrift_purregebyr_insert; DROP TRIGGER Bedrift_purregebyr_update;";
  const struct {
    int columns;
    QString sql;
    bool fakturaTekst, tltKunder, purregebyr, widened;
  } cases[] = {
      {20,
       "ALTER TABLE Bedrift DROP COLUMN TLTKunder; ALTER TABLE Bedrift DROP COLUMN Epost;"
       "ALTER TABLE Bedrift DROP COLUMN Internett;",
       true, false, true, false},
      {19,
       "ALTER TABLE Bedrift DROP COLUMN FakturaTekst; ALTER TABLE Bedrift DROP COLUMN TLTKunder;"
       "ALTER TABLE Bedrift DROP COLUMN Epost; ALTER TABLE Bedrift DROP COLUMN Internett;",
       true, true, true, false},
      {18,
       dropTriggers + "ALTER TABLE Bedrift DROP COLUMN purregebyr; ALTER TABLE Bedrift DROP COLUMN FakturaTekst;"
                      "ALTER TABLE Bedrift DROP COLUMN TLTKunder; ALTER TABLE Bedrift DROP COLUMN Epost;"
                      "ALTER TABLE Bedrift DROP COLUMN Internett;",
       true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    Fixture f(c.sql + narrow);
    // A precondition: it proves the case's drops really gave the column count the upgrade decides
    // on.
    ASSERT_EQ(hoved::AntallKolonner(*f.db, "Bedrift"), c.columns);
    // Only the 18-column case lacks purregebyr, so only there is its re-added type checked.
    const bool hadPurregebyr = !declType(*f.db, "Bedrift", "purregebyr").isEmpty();
    f.migrate();
    EXPECT_EQ(!declType(*f.db, "Bedrift", "FakturaTekst").isEmpty(), c.fakturaTekst);
    EXPECT_EQ(!declType(*f.db, "Bedrift", "TLTKunder").isEmpty(), c.tltKunder);
    EXPECT_EQ(!declType(*f.db, "Bedrift", "purregebyr").isEmpty(), c.purregebyr);
    if (!hadPurregebyr) {
      EXPECT_EQ(declType(*f.db, "Bedrift", "purregebyr"), "DOUBLE");
    }
    EXPECT_EQ(declType(*f.db, "Post", "Beskrivelse"), c.widened ? "VARCHAR(250)" : "VARCHAR(50)");
    // Vare.Beskrivelse reaches 250 in every case, whatever the count.
    EXPECT_EQ(declType(*f.db, "Vare", "Beskrivelse"), "VARCHAR(250)");
    EXPECT_EQ(scalar(*f.db, "SELECT Beskrivelse FROM Post").toString(), QString::fromUtf8("Rør og deler"));
    EXPECT_EQ(scalar(*f.db, "SELECT Merknad FROM Devared").toString(), "Husk levering");
    if (c.tltKunder) {
      EXPECT_EQ(scalar(*f.db, "SELECT TLTKunder FROM Bedrift").toInt(), 0);
    }
    // A leftover TMP column on Devared would show here.
    EXPECT_TRUE(declType(*f.db, "Devared", "TMP").isEmpty());
  }
}

// With Yes, the old product rates 12, 7 and 24 become 14, 8 and 25, rates 25 and 15 stay, and the
// company rate 15 becomes 25. With No, nothing changes.
TEST(Migrations, OldVatRatesAreConvertedWhenTheUserAgrees) {
  const struct {
    ui::Answer answer;
    QVector<double> products;
    int company;
  } cases[] = {{ui::Answer::Yes, {14, 8, 25, 25, 15}, 25}, {ui::Answer::No, {12, 7, 24, 25, 15}, 15}};
  for (const auto& c : cases) {
    Fixture f(
        "INSERT INTO Vare (VareNr, Mva) VALUES ('1', 12), ('2', 7), ('3', 24), ('4', 25), ('5', 15);"
        "UPDATE Bedrift SET MvaProsent = 15;");
    // The answer must be queued before the run that asks.
    f.dialogs.queueAnswer(c.answer);
    f.migrate();
    ASSERT_EQ(f.dialogs.shown().size(), 1);
    EXPECT_EQ(f.dialogs.shown()[0].text, kVatQuestion);
    EXPECT_EQ(f.dialogs.shown()[0].buttons, ui::Buttons::YesNo);
    QVector<double> products;
    for (const auto& row : f.db->query("SELECT Mva FROM Vare ORDER BY VareNr").rows) products << row[0].toDouble();
    EXPECT_EQ(products, c.products);
    EXPECT_EQ(scalar(*f.db, "SELECT MvaProsent FROM Bedrift").toInt(), c.company);
    // Answered No, the question comes again at the next start.
    f.dialogs.clear();
    f.migrate();
    EXPECT_EQ(f.dialogs.shown().size(), c.answer == ui::Answer::No ? 1 : 0);
  }
}

// On 2007-01-01 there is no question; from 2007-01-02 the product with rate 24 makes the upgrade
// ask.
TEST(Migrations, The2007StepAppliesOnlyAfterNewYear2007) {
  for (const auto& [today, asks] : {std::pair{QDate(2007, 1, 1), false}, std::pair{QDate(2007, 1, 2), true}}) {
    Fixture f("INSERT INTO Vare (VareNr, Mva) VALUES ('1', 24);");
    f.migrate(today);
    EXPECT_EQ(f.dialogs.shown().size(), asks ? 1 : 0) << today.toString(Qt::ISODate).toStdString();
  }
}

// Deleting the MvaUpdate2013 row and dropping both MvaProsent columns makes the 2013 step run
// again.
TEST(Migrations, The2013StepSetsLineRatesByVoucherDateAndClass) {
  Fixture f(
      "DELETE FROM tl_system WHERE beskrivelse = 'MvaUpdate2013';"
      "ALTER TABLE Post DROP COLUMN MvaProsent; ALTER TABLE Vare DROP COLUMN MvaProsent;"
      "INSERT INTO Vare (VareNr, Mva) VALUES ('1', 25);");
  // Class 2 gives 12 up to 2004, 11 in 2005, 13 in 2006 and 14 from 2007. Class 3 gives 24, then
  // 25. Class 4 gives 6, 7, then 8. Class 1, a blank or unknown class, a missing class or a
  // missing date all give 0.
  const struct {
    const char* dato;  // nullptr: no date
    const char* type;  // nullptr: no class
    double expected;
  } cases[] = {
      {"2004-12-31", "3", 24}, {"2004-12-31", "2", 12},    {"2004-12-31", "4", 6}, {"2004-12-31", "1", 0},
      {"2005-01-01", "2", 11}, {"2005-01-01", "3", 25},    {"2005-12-31", "4", 7}, {"2006-01-01", "2", 13},
      {"2006-12-31", "4", 8},  {"2007-01-01", "2", 14},    {"2013-06-30", "4", 8}, {"2013-06-30", " ", 0},
      {"2013-06-30", "9", 0},  {"2013-06-30", nullptr, 0}, {nullptr, "3", 0},
  };
  for (const auto& c : cases) {
    // Each case adds its own voucher and one line tied to it through lastInsertId, so the line's
    // rate depends on that voucher's date.
    f.db->exec("INSERT INTO Devared (BedriftID, Dato) VALUES (1, :dato)",
               {{"dato", c.dato ? QVariant(QString(c.dato)) : QVariant()}});
    f.db->exec("INSERT INTO Post (FakturaID, MvaType) VALUES (:id, :type)",
               {{"id", f.db->lastInsertId()}, {"type", c.type ? QVariant(QString(c.type)) : QVariant()}});
  }
  // Any question the run asks is answered No without queueing, so the test checks only the 2013
  // step.
  f.dialogs.setUnqueuedAnswer(ui::Answer::No);
  f.migrate();
  const auto rs = f.db->query("SELECT MvaProsent FROM Post ORDER BY PostID");
  // One line per case, in PostID order, which is insertion order.
  ASSERT_EQ(rs.rows.size(), qsizetype(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rs.rows[qsizetype(i)][0].toDouble(), cases[i].expected)
        << (cases[i].dato ? cases[i].dato : "no date") << " class " << (cases[i].type ? cases[i].type : "none");
  EXPECT_EQ(scalar(*f.db, "SELECT MvaProsent FROM Vare").toDouble(), 25);
  // The step leaves exactly one OK marker, which is what keeps it from running again.
  EXPECT_EQ(scalar(*f.db, "SELECT count(*) FROM tl_system WHERE beskrivelse = 'MvaUpdate2013' AND info = 'OK'").toInt(),
            1);
}

TEST(Migrations, AFailingStepLeavesTheFileAsItWas) {
  // `system` is gone but the 3.0 columns are there: adding Kunde.Betalingsbet fails after
  // the version row, `system` and the payment terms were written.
  QTemporaryDir dir;
  const QString file = templateCopy(
      dir.path() + "/Data2000.mdb",
      "DROP TABLE system; DROP TABLE betalingsbet; UPDATE tl_system SET versjon = 9 WHERE beskrivelse = 'versjon';");
  QStringList before;
  {
    auto db = data::SqliteConnection::open(file);
    before = dump(*db);
    EXPECT_THROW(hoved::OppdaterDatabase(*db, 11, kToday), data::DbError);
  }
  auto db = data::SqliteConnection::open(file);
  // An equal dump means every write made before the failure was undone.
  EXPECT_EQ(dump(*db), before);
}

namespace {

// Matches SQLite's collation callback; lengths are in bytes, and the text is decoded as UTF-8
// before the Norwegian comparison.
int oldNocase(void*, int na, const void* a, int nb, const void* b) {
  return data::compareNorwegian(QString::fromUtf8(static_cast<const char*>(a), na),
                                QString::fromUtf8(static_cast<const char*>(b), nb));
}

// The file as earlier versions wrote it: the Norwegian comparison declared as NOCASE, and an
// index built in its order.
void declareAsOldNocase(const QString& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
  // Registering under NOCASE replaces the built-in on this handle, so both the old and the new
  // declarations are sorted the Norwegian way.
  sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, oldNocase);
  sqlite3_create_collation(db, "NORWEGIAN", SQLITE_UTF8, nullptr, oldNocase);
  char* err = nullptr;
  // Rewrites the stored schema text, then adds an index and names with Å, Ø, Æ and lower case.
  // REINDEX rebuilds every NOCASE index in the Norwegian order that older files had.
  const int rc = sqlite3_exec(db,
                              "PRAGMA writable_schema = ON;"
                              "UPDATE sqlite_master SET sql = replace(sql, 'COLLATE NORWEGIAN', 'COLLATE NOCASE');"
                              "PRAGMA writable_schema = RESET;"
                              "CREATE UNIQUE INDEX Poststed_Postnr ON Poststed (Poststed COLLATE NOCASE, Postnr);"
                              "INSERT INTO Poststed (Postnr, Poststed) VALUES ('9990', 'Båtsfjord'), "
                              "('9991', 'Øksfjord'), ('9992', 'Zeta'), ('9993', 'Ærøy'), ('9994', 'aure');"
                              "REINDEX NOCASE;",
                              nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

}  // namespace

// Run for both the template and the kEra30 file.
TEST(Migrations, OldFilesGetTheCollationsOwnNameAndStayWhole) {
  for (const char* era : {"", kEra30}) {
    SCOPED_TRACE(era);
    QTemporaryDir dir;
    const QString file = templateCopy(dir.path() + "/Data2000.mdb", QString::fromLatin1(era));
    declareAsOldNocase(file);
    ui::ScriptedDialogService dialogs;
    ui::ScopedDialogs scope{dialogs};
    {
      auto db = data::SqliteConnection::open(file);
      hoved::OppdaterDatabase(*db, 11, kToday);
      // After the upgrade, no schema text may still name NOCASE.
      EXPECT_EQ(db->query("SELECT count(*) FROM sqlite_master WHERE instr(upper(sql), 'NOCASE') > 0").rows[0][0], 0);
      // The check can only pass if the index order agrees with the collation now in force.
      EXPECT_EQ(db->query("PRAGMA integrity_check").rows[0][0].toString(), "ok");
      // INDEXED BY forces the lookup through the index. 'ØKSFJORD' must find 9991, stored as
      // 'Øksfjord'. value(0) yields an empty value instead of failing when nothing matches.
      EXPECT_EQ(db->query("SELECT Postnr FROM Poststed INDEXED BY Poststed_Postnr WHERE Poststed = 'ØKSFJORD'")
                    .rows.value(0)
                    .value(0)
                    .toString(),
                "9991");
      // The unique index must treat 'øksfjord' and 'Øksfjord' as equal.
      EXPECT_THROW(db->exec("INSERT INTO Poststed (Postnr, Poststed) VALUES ('9991', 'øksfjord')"), data::DbError);
      // The columns the upgrade adds are declared the same way.
      EXPECT_EQ(db->query("SELECT count(*) FROM sqlite_master WHERE name = 'Kunde' AND "
                          "sql LIKE '%Betalingsbet VARCHAR(15) COLLATE NORWEGIAN%'")
                    .rows[0][0],
                1);
    }
    // A stock tool without the collation refuses the file instead of misjudging it.
    sqlite3* raw = nullptr;
    // This raw handle has no NORWEGIAN collation registered.
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(raw, "SELECT Postnr FROM Poststed WHERE Poststed = 'x'", -1, &st, nullptr);
    EXPECT_NE(rc, SQLITE_OK);
    EXPECT_TRUE(QString::fromUtf8(sqlite3_errmsg(raw)).contains("no such collation sequence"));
    sqlite3_finalize(st);
    sqlite3_close(raw);
  }
}

// No index of the vouchers and their lines needs our collation: a stock SQLite tool (a script of
// the user's, an import of another program) writes them as before.
TEST(Migrations, AStockToolStillWritesVouchersAndLines) {
  Fixture f("");
  f.migrate();
  const QString file = f.db->fileName();
  // Closes the program's connection before a raw handle without the collation writes the file.
  f.db.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
  // Inserts, updates and deletes on both tables must each succeed; any error message is printed
  // with the statement.
  for (const char* sql : {
           "INSERT INTO Devared (FakturaID, BedriftID, FakturaNr, Kunde, Betalt, Forfall) "
           "VALUES (900, 1, 9000, 'Åse', 'Nei', '2024-01-01')",
           "INSERT INTO Post (FakturaID, FakturaNr, Beskrivelse, VareSum) VALUES (900, 9000, 'Rør', 100)",
           "UPDATE Devared SET Betalt = 'Ja', Kreditert = 1, Kunde = 'Øystein' WHERE FakturaID = 900",
           "UPDATE Devared SET Betalt = 'Nei' WHERE FakturaID = 900",
           "DELETE FROM Post WHERE FakturaID = 900",
           "DELETE FROM Devared WHERE FakturaID = 900",
       }) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
  }
  sqlite3_close(raw);
}

// A file of an earlier build gets the indexes of the unpaid vouchers, as the template has them.
TEST(Migrations, AnOlderFileGetsTheIndexesOfTheUnpaidVouchers) {
  // Names are ordered, so the template's two indexes can be compared pairwise with the recreated
  // ones.
  const QString indekser =
      "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND name LIKE 'Devared_Ubetalt%' ORDER BY name";
  Fixture mal("");
  const auto ventet = mal.db->query(indekser).rows;
  ASSERT_EQ(ventet.size(), 2);
  // Drops both indexes, then adds one unpaid and one paid voucher for the recreated index to
  // cover.
  Fixture f("DROP INDEX Devared_Ubetalt; DROP INDEX Devared_UbetaltForfall;");
  f.db->exec("INSERT INTO Devared (BedriftID, FakturaNr, Betalt) VALUES (1, 7, 'Nei'), (1, 8, 'Ja')");
  f.migrate();
  const auto laget = f.db->query(indekser).rows;
  ASSERT_EQ(laget.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(laget[i][0], ventet[i][0]);
    // The upgrade declares the index with IF NOT EXISTS; once that is removed, the text must equal
    // the template's.
    EXPECT_EQ(QString(laget[i][1].toString()).remove(" IF NOT EXISTS"), ventet[i][1].toString());
  }
  // Through the forced index, only the unpaid voucher number 7 is found.
  EXPECT_EQ(scalar(*f.db, "SELECT FakturaNr FROM Devared INDEXED BY Devared_Ubetalt WHERE lower(Betalt) <> 'ja'"), 7);
}
