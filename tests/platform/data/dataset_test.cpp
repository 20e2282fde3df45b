/*
 * Tests data::Dataset against a SQLite file built fresh for each test in a temporary directory.
 * They cover integer-equality filters, named parameters, and master and detail datasets that
 * re-read when the master's current row changes. They also cover append, edit, post, cancel and
 * delete, scroll and open hooks, field typing and limits, page-by-page reading of large tables,
 * on-demand snapshots shown through DatasetTableModel, and BulkAppend. CountingConnection wraps a
 * connection and counts rows read, statements and prepares, so tests can bound how much work the
 * dataset does. Most tests check results both through the dataset and by querying the database
 * directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/sqlite_connection.h"
#include "platform/dataui/table_model.h"

using data::Dataset;
using data::DatasetState;
using data::DbError;

namespace {

// The shape the invoice window works on: vouchers, their lines, sums over the lines.
class DatasetTest : public ::testing::Test {
 protected:
  // The schema carries the rules several tests rely on. FakturaNr must be positive, and Dato must
  // be a real ISO yyyy-mm-dd date, because date(Dato, '+0 days') only returns the same text for
  // valid dates. A NULL SkrevetUt is replaced by 0, and the trigger rounds Pris to four decimals
  // after insert. Vouchers 1 and 2 belong to BedriftID 1, and voucher 3 has a NULL date. Voucher 1
  // has two lines summing 300, voucher 2 has one line of 500, and voucher 3 has none.
  void SetUp() override {
    db = data::SqliteConnection::create(dir.path() + "/d.mdb");
    db->execScript(R"(
      CREATE TABLE Devared (
        FakturaID INTEGER PRIMARY KEY AUTOINCREMENT, BedriftID INTEGER,
        FakturaNr INTEGER CHECK (FakturaNr IS NULL OR FakturaNr > 0),
        Kunde VARCHAR(40) COLLATE NORWEGIAN,
        Dato DATE CHECK (Dato IS NULL OR (Dato GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(Dato, '+0 days') IS Dato)),
        SkrevetUt BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (SkrevetUt IN (0, 1)),
        Merknad TEXT COLLATE NORWEGIAN);
      CREATE TABLE Post (PostID INTEGER PRIMARY KEY AUTOINCREMENT, FakturaID INTEGER,
        Beskrivelse VARCHAR(250) COLLATE NORWEGIAN, Pris CURRENCY, SumUMva DOUBLE);
      CREATE TRIGGER Post_Pris AFTER INSERT ON Post WHEN NEW.Pris <> round(NEW.Pris, 4)
      BEGIN UPDATE Post SET Pris = round(NEW.Pris, 4) WHERE PostID = NEW.PostID; END;
      INSERT INTO Devared (BedriftID, FakturaNr, Kunde, Dato) VALUES
        (1, 100, 'Ås Bygg', '2024-01-05'), (1, 101, 'Berg', '2024-02-01'), (2, 102, 'Annet firma', NULL);
      INSERT INTO Post (FakturaID, Beskrivelse, Pris, SumUMva) VALUES
        (1, 'Spiker', 10, 100), (1, 'Planker', 20, 200), (2, 'Arbeid', 500, 500);
    )");
  }
  // Reads the first column of the first row as an integer. The statement must return at least one
  // row, since rows[0] is indexed without a check.
  qint64 scalar(const QString& sql) { return db->query(sql).rows[0][0].toLongLong(); }

  // Declared before db so that members are destroyed in reverse order: the connection closes
  // before the temporary directory and its file are removed.
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
};

}  // namespace

// A filter applies only while filtered is on. Changing the filter text while on re-reads at once,
// so the count goes from 2 vouchers of BedriftID 1 to 1, then to 0.
TEST_F(DatasetTest, FilterSelectsOneVoucherAndRejectsOtherForms) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  faktura.setFilter("BedriftID = 1");
  faktura.setFiltered(true);
  faktura.open();
  EXPECT_EQ(faktura.recordCount(), 2);
  // Replacing the filter while filtered re-reads at once, and the current row becomes the one
  // match.
  faktura.setFilter("FakturaID = 2");
  ASSERT_EQ(faktura.recordCount(), 1);
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "Berg");
  faktura.setFilter("FakturaID = 99");
  EXPECT_TRUE(faktura.isEmpty());
  EXPECT_TRUE(faktura.eof());
  faktura.setFiltered(false);
  EXPECT_EQ(faktura.recordCount(), 3);

  // Set while filtering is off: the text is stored but not applied until setFiltered(true) below.
  faktura.setFilter("FakturaID = 2");
  // Each of these is refused: another operator, a string literal, an OR, a second statement, a
  // missing side and a non-integer. Every refusal keeps the earlier filter text.
  for (const char* bad : {"FakturaID > 2", "Kunde = 'Berg'", "FakturaID = 2 OR 1 = 1", "FakturaID = 2; DROP TABLE Post",
                          "FakturaID = ", "= 3", "FakturaID = 1.5"}) {
    EXPECT_THROW(faktura.setFilter(bad), DbError) << bad;
    EXPECT_EQ(faktura.filter(), "FakturaID = 2") << bad;
  }
  faktura.setFiltered(true);
  EXPECT_EQ(faktura.recordCount(), 1);
  // Post still has its three rows, so the text after the semicolon never ran.
  EXPECT_EQ(scalar("SELECT count(*) FROM Post"), 3);
}

// The :fra parameter keeps FakturaNr 101 and 102. The filter then narrows these to the one voucher
// of BedriftID 2, and turning it off brings back both.
TEST_F(DatasetTest, QueryFilterAndParameters) {
  Dataset q(db.get());
  q.setSql("SELECT * FROM Devared WHERE FakturaNr >= :fra ORDER BY FakturaID");
  q.setParam("fra", 101);
  q.setFilter("BedriftID = 2");
  q.setFiltered(true);
  q.open();
  ASSERT_EQ(q.recordCount(), 1);
  EXPECT_EQ(q.fieldByName("FakturaNr").asInteger(), 102);
  q.setFiltered(false);
  EXPECT_EQ(q.recordCount(), 2);
}

// setMaster fills each detail's :FakturaID parameter from the master's current row. Both details
// re-read on every move of the master, including its open.
TEST_F(DatasetTest, LinesFollowTheVoucherAndNewLinesGetItsKey) {
  Dataset faktura(db.get()), poster(db.get()), sum(db.get());
  faktura.setTableName("Devared", "FakturaID");
  poster.setSql("select * from Post where (FakturaID = :FakturaID) ORDER BY PostID");
  poster.setMaster(&faktura, "FakturaID");
  sum.setSql("SELECT Sum(SumUMva) AS SumUMva from [Post] where FakturaID = :FakturaID");
  sum.setMaster(&faktura, "FakturaID");
  double giro = -1;
  // The hook on the sum dataset runs after each re-read, so giro always holds the total of the
  // current voucher.
  sum.afterScroll = [&](Dataset& d) { giro = d.fieldByName("SumUMva").asFloat(); };

  // The detail opens before its master (as the window does) and is empty until then.
  poster.open();
  sum.open();
  EXPECT_TRUE(poster.isEmpty());
  faktura.open();
  // Voucher 1's two lines, 100 + 200, give the 300 checked next.
  EXPECT_EQ(poster.recordCount(), 2);
  EXPECT_DOUBLE_EQ(giro, 300);

  faktura.next();
  EXPECT_EQ(poster.recordCount(), 1);
  EXPECT_EQ(poster.fieldByName("Beskrivelse").asString(), "Arbeid");
  EXPECT_DOUBLE_EQ(giro, 500);

  // Appending to a detail copies the master's key into the new row before any field is set.
  poster.append();
  EXPECT_EQ(poster.fieldByName("FakturaID").asInteger(), 2);
  poster.fieldByName("Beskrivelse").setAsString("Tekstlinje");
  // The trigger rounds 1.234567 to 1.2346 after insert. The check below shows that post reads the
  // stored row back rather than keeping the typed value.
  poster.fieldByName("Pris").setAsFloat(1.234567);
  poster.fieldByName("SumUMva").setAsFloat(25);
  poster.post();
  EXPECT_GT(poster.fieldByName("PostID").asInteger(), 3);
  EXPECT_DOUBLE_EQ(poster.fieldByName("Pris").asFloat(), 1.2346);  // currency as stored
  EXPECT_EQ(scalar("SELECT count(*) FROM Post WHERE FakturaID = 2"), 2);
  // The sum is not tied to the lines dataset, so it needs its own refresh: 500 + 25 = 525.
  sum.refresh();
  EXPECT_DOUBLE_EQ(giro, 525);

  // A voucher without lines: empty detail, null sum reads 0.
  faktura.last();
  // Voucher 3 has no lines. SUM over no rows is NULL, which the hook reads as 0.
  EXPECT_TRUE(poster.isEmpty());
  EXPECT_TRUE(sum.fieldByName("SumUMva").isNull());
  EXPECT_DOUBLE_EQ(giro, 0);
}

// The key stays null while inserting. Post writes the row and reads it back with the generated key
// and the table defaults.
TEST_F(DatasetTest, AppendPostReadsTheNewKeyAndDefaultsBack) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  faktura.open();
  faktura.append();
  EXPECT_EQ(faktura.state(), DatasetState::Insert);
  EXPECT_TRUE(faktura.fieldByName("FakturaID").isNull());
  faktura.fieldByName("Kunde").setAsString("Ny kunde");
  // The date is typed as day.month.year and stored as ISO text, as the direct query below
  // confirms.
  faktura.fieldByName("Dato").setAsString("24.12.2024");
  faktura.post();
  // Three fixture rows came before it, so AUTOINCREMENT gives 4.
  EXPECT_EQ(faktura.fieldByName("FakturaID").asInteger(), 4);
  // The insert sent NULL or nothing for SkrevetUt; either way the stored 0 is read back.
  EXPECT_FALSE(faktura.fieldByName("SkrevetUt").isNull());
  EXPECT_FALSE(faktura.fieldByName("SkrevetUt").asBoolean());
  EXPECT_EQ(faktura.fieldByName("Dato").asDate(), QDate(2024, 12, 24));
  EXPECT_EQ(db->query("SELECT Dato FROM Devared WHERE FakturaID = 4").rows[0][0].toString(), "2024-12-24");

  // A deleted voucher's id is not used again.
  faktura.deleteRecord();
  // Only the new row is gone. The next id is 5 because AUTOINCREMENT never hands out a number it
  // has used.
  EXPECT_EQ(scalar("SELECT count(*) FROM Devared"), 3);
  faktura.append();
  faktura.fieldByName("Kunde").setAsString("Neste");
  faktura.post();
  EXPECT_EQ(faktura.fieldByName("FakturaID").asInteger(), 5);
}

TEST_F(DatasetTest, PendingEditIsPostedOnScrollRefreshAndFilterAndDroppedOnClose) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  // Each entry moves or re-reads the dataset in a different way, and each must store the pending
  // edit of voucher 1 first.
  const std::vector<std::pair<const char*, std::function<void()>>> moves = {
      {"next", [&] { faktura.next(); }},
      {"refresh", [&] { faktura.refresh(); }},
      {"filter",
       [&] {
         faktura.setFilter("BedriftID = 1");
         faktura.setFiltered(true);
       }},
      {"locate", [&] { faktura.locate("FakturaNr", 101); }},
  };
  int n = 0;
  for (const auto& [what, move] : moves) {
    faktura.setFiltered(false);
    faktura.open();
    faktura.first();
    faktura.edit();
    // A new name each round, so a stale value from an earlier round cannot satisfy the check.
    const QString name = QString("Endret %1").arg(++n);
    faktura.fieldByName("Kunde").setAsString(name);
    move();
    EXPECT_EQ(faktura.state(), DatasetState::Browse) << what;
    EXPECT_EQ(db->query("SELECT Kunde FROM Devared WHERE FakturaID = 1").rows[0][0].toString(), name) << what;
    faktura.close();
  }

  faktura.open();
  faktura.edit();
  faktura.fieldByName("Kunde").setAsString("Skal ikke lagres");
  // Closing drops the edit without writing it, unlike the moves above.
  faktura.close();
  EXPECT_EQ(scalar("SELECT count(*) FROM Devared WHERE Kunde = 'Skal ikke lagres'"), 0);

  // A new row nobody filled in disappears on scroll instead of being stored empty.
  faktura.open();
  // No field of the appended row is set, so the scroll discards it instead of inserting an empty
  // voucher.
  faktura.append();
  faktura.first();
  EXPECT_EQ(scalar("SELECT count(*) FROM Devared"), 3);
  EXPECT_EQ(faktura.recordCount(), 3);
}

// A value that breaks a field's own rule is refused when set. One that breaks only a table CHECK
// fails at post, and then the dataset stays in Edit with the typed values.
TEST_F(DatasetTest, FailedPostKeepsTheEditAndTheStoredRow) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  faktura.open();
  faktura.edit();
  faktura.fieldByName("Kunde").setAsString("Endret");
  EXPECT_THROW(faktura.fieldByName("Dato").setAsString("31.02.2024"), DbError);  // no such date
  faktura.fieldByName("FakturaNr").setAsInteger(-1);                             // passes the field, not the table
  // The table's CHECK requires FakturaNr > 0, so the write fails inside the database.
  EXPECT_THROW(faktura.post(), DbError);
  EXPECT_EQ(faktura.state(), DatasetState::Edit);
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "Endret");
  EXPECT_EQ(db->query("SELECT Kunde FROM Devared WHERE FakturaID = 1").rows[0][0].toString(),
            QString::fromUtf8("Ås Bygg"));
  // Cancel puts back the values read from the table, and afterwards field writes are refused
  // because the dataset no longer edits.
  faktura.cancel();
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), QString::fromUtf8("Ås Bygg"));
  EXPECT_THROW(faktura.fieldByName("Kunde").setAsString("x"), DbError);  // not editing
}

// The handler of a post's write sees every post, those of a scroll or refresh too, and runs its
// own statements with the write in one transaction: both are stored, or neither and the edit stays.
TEST_F(DatasetTest, APostsWriteRunsInsideItsHandlerWithTheHandlersStatements) {
  // postWrite receives the dataset and a write callback. The dataset calls it for every post,
  // explicit or caused by a scroll.
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  QString feil;
  // The handler's own UPDATE and the dataset's write share one transaction. If feil is set, the
  // throw comes after the write, so the rollback undoes both.
  faktura.postWrite = [&](Dataset& ds, const std::function<void()>& write) {
    db->beginTransaction();
    try {
      db->exec("UPDATE Devared SET Merknad = :m WHERE FakturaNr = 101", {{"m", ds.fieldByName("Kunde").asString()}});
      write();
      if (!feil.isEmpty()) throw DbError(feil.toStdString());
      db->commit();
    } catch (...) {
      db->rollback();
      // Rethrowing is what lets the dataset see the failure and keep the edit; swallowing it here
      // would look like a successful post.
      throw;
    }
  };
  // Joins voucher 1's Kunde and voucher 2's Merknad with '|', so one read shows whether both
  // writes of a post were stored.
  auto lagret = [&] {
    return db
        ->query(
            "SELECT (SELECT Kunde FROM Devared WHERE FakturaID = 1) || '|' || "
            "(SELECT Merknad FROM Devared WHERE FakturaID = 2)")
        .rows[0][0]
        .toString();
  };
  faktura.open();
  faktura.edit();
  faktura.fieldByName("Kunde").setAsString("Ås Bygg AS");
  faktura.post();
  EXPECT_EQ(lagret(), QString::fromUtf8("Ås Bygg AS|Ås Bygg AS"));
  faktura.edit();
  faktura.fieldByName("Kunde").setAsString("Ås Bygg og Anlegg");
  faktura.next();  // the post of a scroll
  // The scroll's post also went through the handler: both halves carry the new name.
  EXPECT_EQ(lagret(), QString::fromUtf8("Ås Bygg og Anlegg|Ås Bygg og Anlegg"));

  feil = "Disken er full";
  faktura.first();
  faktura.edit();
  faktura.fieldByName("Kunde").setAsString("Ikke lagret");
  // The write ran, then the handler threw and rolled back. The dataset must report the error and
  // keep both the Edit state and the typed name.
  EXPECT_THROW(faktura.post(), DbError);
  EXPECT_EQ(faktura.state(), DatasetState::Edit);
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "Ikke lagret");
  EXPECT_EQ(lagret(), QString::fromUtf8("Ås Bygg og Anlegg|Ås Bygg og Anlegg"));
}

// Voucher 3 has NULL in Dato and Merknad. Every typed reader returns its empty value, and a name
// with no field throws.
TEST_F(DatasetTest, NullFieldsReadAsEmptyValues) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  faktura.setFilter("FakturaID = 3");
  faktura.setFiltered(true);
  faktura.open();
  // The last name is not a column, and fieldByName throws for it instead of returning an empty
  // field.
  for (const char* name : {"Dato", "Merknad", "FakturaID_missing"}) {
    if (QString(name).endsWith("missing")) {
      EXPECT_THROW(faktura.fieldByName(name), DbError);
      continue;
    }
    const data::Field& f = faktura.fieldByName(name);
    EXPECT_TRUE(f.isNull()) << name;
    EXPECT_EQ(f.asString(), "") << name;
    EXPECT_EQ(f.asInteger(), 0) << name;
    EXPECT_EQ(f.asFloat(), 0.0) << name;
    EXPECT_FALSE(f.asBoolean()) << name;
    EXPECT_FALSE(f.asDateTime().isValid()) << name;
    EXPECT_EQ(f.displayText(), "") << name;
  }
  // An empty dataset reads the same way.
  faktura.setFilter("FakturaID = 42");
  // With no current row, fieldByName still returns a field, and every reader returns an empty
  // value.
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "");
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 0);
  // Editing needs a current row, so it is refused here.
  EXPECT_THROW(faktura.edit(), DbError);
}

// The display format applies only to displayText. The calculated field is filled by onCalcFields
// for each row reached, and again whenever an edited field changes.
TEST_F(DatasetTest, FieldTypesWidthsFormatsAndCalculatedFields) {
  Dataset poster(db.get());
  poster.setSql("SELECT * FROM Post ORDER BY PostID");
  poster.setDisplayFormat("SumUMva", "### ### ##0.00");
  poster.addCalculatedField("VisPris", data::FieldType::Text, 20);
  poster.onCalcFields = [](Dataset& d) { d.fieldByName("VisPris").setValue(d.fieldByName("Pris").asString() + " kr"); };
  poster.open();
  // The width comes from VARCHAR(250), and DOUBLE maps to Float.
  EXPECT_EQ(poster.fieldByName("Beskrivelse").size(), 250);
  EXPECT_EQ(poster.fieldByName("Beskrivelse").type(), data::FieldType::Text);
  EXPECT_EQ(poster.fieldByName("SumUMva").type(), data::FieldType::Float);
  EXPECT_EQ(poster.fieldByName("VisPris").asString(), "10 kr");
  EXPECT_TRUE(poster.fieldByName("VisPris").isReadOnly());
  poster.last();
  EXPECT_EQ(poster.fieldByName("VisPris").asString(), "500 kr");
  // The pattern gives 500 as "500,00", with a comma before the decimals and no group separator at
  // this size.
  EXPECT_EQ(poster.fieldByName("SumUMva").displayText(), "500,00");
  poster.edit();
  // The decimal comma is accepted when text is parsed into a number. Text that is not a number,
  // such as "12x", is refused below.
  poster.fieldByName("Pris").setAsString("1234,5");
  EXPECT_EQ(poster.fieldByName("VisPris").asString(), "1234,5 kr");  // recalculated on change
  EXPECT_THROW(poster.fieldByName("Pris").setAsString("12x"), DbError);
  poster.post();
  // The last row is PostID 3, so the edit replaced its 500.
  EXPECT_EQ(db->query("SELECT Pris FROM Post WHERE PostID = 3").rows[0][0].toDouble(), 1234.5);
  // After the post the dataset browses, and a direct write to the calculated field throws.
  EXPECT_THROW(poster.fieldByName("VisPris").setValue("x"), DbError);
}

// A second column with the same name gets the suffix _1. Because rows of a join cannot be written
// back, both edit and append are refused.
TEST_F(DatasetTest, JoinNamesDuplicateColumnsAndIsReadOnly) {
  Dataset q(db.get());
  q.setSql(
      "SELECT Devared.FakturaID, Post.FakturaID, Post.PostID FROM Devared JOIN Post ON Post.FakturaID = "
      "Devared.FakturaID ORDER BY Post.PostID");
  q.open();
  QStringList names;
  for (const data::Field* f : q.fields()) names << f->name();
  // Post.FakturaID becomes FakturaID_1, and its first value is 1 from the line 'Spiker'.
  EXPECT_EQ(names, QStringList({"FakturaID", "FakturaID_1", "PostID"}));
  EXPECT_EQ(q.fieldByName("FakturaID_1").asInteger(), 1);
  EXPECT_FALSE(q.canModify());
  EXPECT_THROW(q.edit(), DbError);
  EXPECT_THROW(q.append(), DbError);
}

TEST_F(DatasetTest, ScrollEventsNavigationAndLocate) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  QStringList log;
  faktura.beforeScroll = [&](Dataset& d) { log << "before " + d.fieldByName("FakturaNr").asString(); };
  faktura.afterScroll = [&](Dataset& d) { log << "after " + d.fieldByName("FakturaNr").asString(); };
  faktura.open();
  // Opening fires afterScroll only, with no beforeScroll.
  EXPECT_EQ(log, QStringList({"after 100"}));
  log.clear();
  int seen = 0;
  // first() is already on row 0 and fires nothing. next() from the last row sets eof without
  // firing events, so three rows give two before/after pairs.
  for (faktura.first(); !faktura.eof(); faktura.next()) ++seen;
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(log, QStringList({"before 100", "after 101", "before 101", "after 102"}));
  faktura.last();
  // last() also sets eof here, not only a next() past the end.
  EXPECT_TRUE(faktura.eof());
  // The match ignores case under the NORWEGIAN collation, so "ås bygg" finds "Ås Bygg" at row 0.
  EXPECT_TRUE(faktura.locate("Kunde", QString::fromUtf8("ås bygg")));
  EXPECT_EQ(faktura.recNo(), 0);
  EXPECT_FALSE(faktura.locate("Kunde", "Ingen"));
  // A failed locate leaves the position where it was.
  EXPECT_EQ(faktura.recNo(), 0);

  // A BeforeScroll handler that refuses keeps the row.
  faktura.beforeScroll = [](Dataset&) { throw DbError("nei"); };
  // The exception comes out of next(), and the position does not change.
  EXPECT_THROW(faktura.next(), DbError);
  EXPECT_EQ(faktura.recNo(), 0);
}

// A table is read page by page: rows far apart, edits, deletes and calculated fields must behave
// as if every row had been read at open.
TEST_F(DatasetTest, LargeTableRowsAreReadAsTheyAreReached) {
  // 1000 vouchers with FakturaNr 1001..2000. Ordered descending, row r holds 2000 - r.
  db->exec("DELETE FROM Devared");
  db->beginTransaction();
  for (int i = 1; i <= 1000; ++i)
    db->exec("INSERT INTO Devared (BedriftID, FakturaNr, Kunde) VALUES (1, :nr, :kunde)",
             {{"nr", 1000 + i}, {"kunde", QString("Kunde %1").arg(i)}});
  db->commit();
  const qint64 firstId = scalar("SELECT min(FakturaID) FROM Devared");

  Dataset faktura(db.get());
  // The second argument sets the order here, not a key, which is why every row is read in
  // FakturaNr order.
  faktura.setTableName("Devared", "FakturaNr DESC");
  faktura.addCalculatedField("Visning");
  faktura.onCalcFields = [](Dataset& d) {
    d.fieldByName("Visning").setValue(QString::number(d.fieldByName("FakturaNr").asInteger()) + " " +
                                      d.fieldByName("Kunde").asString());
  };
  faktura.setFilter("BedriftID = 1");
  faktura.setFiltered(true);
  faktura.open();
  ASSERT_EQ(faktura.recordCount(), 1000);
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 2000);  // the order holds across pages
  faktura.last();
  EXPECT_EQ(faktura.fieldByName("Visning").asString(), "1001 Kunde 1");
  faktura.setRecNo(450);
  // Row 450 is 2000 - 450 = 1550, reached without reading the rows between.
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 1550);
  // valueAt reads a row by position without moving the current row: row 999 is the first inserted
  // customer.
  EXPECT_EQ(faktura.valueAt(999, faktura.fieldByName("Kunde")).toString(), "Kunde 1");

  // A row someone else deleted after the open shows empty rather than as another row.
  db->exec("DELETE FROM Devared WHERE FakturaNr = 1300");
  // Row 700 is FakturaNr 2000 - 700 = 1300, deleted after the open. Its fields read null.
  faktura.setRecNo(700);
  EXPECT_TRUE(faktura.fieldByName("Kunde").isNull());

  // The 500th inserted row has id firstId + 499 and FakturaNr 1500.
  ASSERT_TRUE(faktura.locate("FakturaID", firstId + 499));
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 1500);
  faktura.edit();
  faktura.fieldByName("Kunde").setValue("Endret");
  faktura.post();
  EXPECT_EQ(faktura.fieldByName("Visning").asString(), "1500 Endret");
  // The match ignores case, so "kunde 10" finds Kunde 10, FakturaNr 1010.
  ASSERT_TRUE(faktura.locate("Kunde", "kunde 10"));
  faktura.deleteRecord();
  // The count drops by one for this delete only, because the row deleted elsewhere still has its
  // position.
  EXPECT_EQ(faktura.recordCount(), 999);
  faktura.refresh();  // now without the row deleted elsewhere
  EXPECT_EQ(faktura.recordCount(), 998);
  EXPECT_EQ(scalar("SELECT count(*) FROM Devared WHERE Kunde = 'Endret'"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM Devared WHERE FakturaNr = 1010"), 0);
}

// Beyond the first page the keys are read only when a row there is reached; rows added or removed
// in the meantime, by this dataset or another, must not shift what a position shows.
TEST_F(DatasetTest, KeysBeyondTheFirstPageFollowChangesMadeBeforeTheyAreRead) {
  // 600 rows with FakturaNr 1..600, ordered ascending, so at open row r holds r + 1.
  db->exec("DELETE FROM Devared");
  db->beginTransaction();
  for (int i = 1; i <= 600; ++i) db->exec("INSERT INTO Devared (BedriftID, FakturaNr) VALUES (1, :nr)", {{"nr", i}});
  db->commit();
  auto open = [&](Dataset& d) {
    d.setTableName("Devared", "FakturaNr");
    d.open();
  };

  Dataset other(db.get()), faktura(db.get());
  open(faktura);
  ASSERT_EQ(faktura.recordCount(), 600);
  // A position inside the first page, reached before the other dataset changes anything.
  faktura.setRecNo(10);
  open(other);
  other.append();
  other.fieldByName("FakturaNr").setValue(700);
  other.fieldByName("BedriftID").setValue(1);
  other.post();
  ASSERT_TRUE(other.locate("FakturaNr", 5));
  other.deleteRecord();
  // other added FakturaNr 700 and removed 5, so 599 old rows plus 1 new keep the count at 600.
  faktura.last();  // reads the keys as they are now
  EXPECT_EQ(faktura.recordCount(), 600);
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 700);
  faktura.setRecNo(450);
  // Without 5, the keys run 1..4, 6..600, 700, so row r holds r + 2 from row 4 on: 450 gives 452.
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 452);
  faktura.setRecNo(4);  // the row deleted elsewhere is gone from the first page too
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 6);
  faktura.setRecNo(199);
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 201);
  faktura.setRecNo(200);
  EXPECT_EQ(faktura.fieldByName("FakturaNr").asInteger(), 202);

  // An append before the keys are read keeps positions and key order apart.
  Dataset third(db.get());
  // This dataset opens after both changes, and it appends before any key beyond its first page is
  // read.
  open(third);
  third.append();
  third.fieldByName("FakturaNr").setValue(800);
  third.post();
  // It started with 600 rows, and the post adds one.
  EXPECT_EQ(third.recordCount(), 601);
  third.setRecNo(300);
  // Row 300 still follows the table's order (300 + 2 = 302). The new key 800 sorts last, as the
  // check after the next move shows.
  EXPECT_EQ(third.fieldByName("FakturaNr").asInteger(), 302);
  third.last();
  EXPECT_EQ(third.fieldByName("FakturaNr").asInteger(), 800);
}

// Each change of the master's current row must fire exactly one afterScroll on the master, one
// dataChanged and one afterScroll on the sum. The lines must also all belong to the new current
// voucher.
TEST_F(DatasetTest, EveryChangeOfTheCurrentVoucherReReadsItsLinesAndNotifiesOnce) {
  db->exec("INSERT INTO Devared (BedriftID, FakturaNr, Kunde) VALUES (1, 103, 'Uten linjer')");
  Dataset faktura(db.get()), poster(db.get()), sum(db.get());
  faktura.setTableName("Devared", "FakturaID");
  poster.setSql("select * from Post where (FakturaID = :FakturaID) ORDER BY PostID");
  poster.setMaster(&faktura, "FakturaID");
  sum.setSql("SELECT Sum(SumUMva) AS SumUMva from [Post] where FakturaID = :FakturaID");
  sum.setMaster(&faktura, "FakturaID");
  int scrolled = 0, changed = 0, sums = 0;
  faktura.afterScroll = [&](Dataset&) { ++scrolled; };
  QObject::connect(&faktura, &Dataset::dataChanged, [&] { ++changed; });
  sum.afterScroll = [&](Dataset&) { ++sums; };
  poster.open();
  sum.open();

  // Each step runs one action, then states the voucher, its total and its line count. A voucher
  // value of 0 is what asInteger returns for the null key of an appended row.
  const struct {
    const char* what;
    std::function<void()> run;
    int voucher;  // 0: a new row without key
    double total;
    int lines;
  } steps[] = {
      {"open", [&] { faktura.open(); }, 1, 300, 2},
      {"filter on", [&] { faktura.setFilter("FakturaID = 2"), faktura.setFiltered(true); }, 2, 500, 1},
      {"filter changed", [&] { faktura.setFilter("FakturaID = 1"); }, 1, 300, 2},
      {"filter off", [&] { faktura.setFiltered(false); }, 1, 300, 2},
      {"scroll", [&] { faktura.next(); }, 2, 500, 1},
      {"refresh", [&] { faktura.refresh(); }, 2, 500, 1},
      {"append", [&] { faktura.append(); }, 0, 0, 0},
      {"cancel", [&] { faktura.cancel(); }, 4, 0, 0},
      {"delete", [&] { faktura.deleteRecord(); }, 3, 0, 0},
      {"scroll back", [&] { faktura.first(); }, 1, 300, 2},
  };
  for (const auto& s : steps) {
    // Counters are reset before each step, so each step's own notifications are counted alone.
    scrolled = changed = sums = 0;
    s.run();
    EXPECT_EQ(scrolled, 1) << s.what;
    EXPECT_EQ(changed, 1) << s.what;
    EXPECT_EQ(sums, 1) << s.what;
    EXPECT_EQ(faktura.fieldByName("FakturaID").asInteger(), s.voucher) << s.what;
    EXPECT_DOUBLE_EQ(sum.fieldByName("SumUMva").asFloat(), s.total) << s.what;
    ASSERT_EQ(poster.recordCount(), s.lines) << s.what;
    // Every line read must carry the current voucher's key, not only the right number of lines.
    for (poster.first(); !poster.eof(); poster.next())
      EXPECT_EQ(poster.fieldByName("FakturaID").asInteger(), s.voucher) << s.what;
  }

  // The line editor's reselect: close, filter off, open, filter to the voucher, filter on.
  faktura.close();
  // Closing the master empties its details.
  EXPECT_TRUE(poster.isEmpty());
  faktura.setFiltered(false);
  faktura.open();
  faktura.setFilter("FakturaID = 2");
  faktura.setFiltered(true);
  // The filter applied after the open moves the master to voucher 2, and the details follow.
  EXPECT_EQ(faktura.fieldByName("FakturaID").asInteger(), 2);
  EXPECT_EQ(poster.recordCount(), 1);
  EXPECT_DOUBLE_EQ(sum.fieldByName("SumUMva").asFloat(), 500);

  // A line appended now belongs to the voucher shown.
  poster.append();
  // The key copied in is the one of the voucher now shown after the filter, not the one from
  // before the close.
  EXPECT_EQ(poster.fieldByName("FakturaID").asInteger(), 2);
  poster.cancel();
}

// The width from VARCHAR(40) counts characters. Longer text is refused by both setAsString and
// setValue, the error names the width and the field, and the earlier value stays.
TEST_F(DatasetTest, TextLongerThanTheFieldIsRefusedWithItsWidth) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  faktura.open();
  faktura.edit();
  data::Field& kunde = faktura.fieldByName("Kunde");
  ASSERT_EQ(kunde.size(), 40);
  kunde.setAsString(QString(40, QChar(u'Ø')));  // letters, not bytes
  // 60 and 41 characters both exceed the width.
  for (const auto& write : std::vector<std::function<void()>>{[&] { kunde.setAsString(QString(60, 'x')); },
                                                              [&] { kunde.setValue(QString(41, 'x')); }}) {
    try {
      write();
      ADD_FAILURE() << "a text over 40 characters went in";
    } catch (const DbError& e) {
      EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("høyst 40 tegn"))) << e.what();
      EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("«Kunde»"))) << e.what();
    }
  }
  // The refused writes left the 40-character value in place.
  EXPECT_EQ(kunde.asString(), QString(40, QChar(u'Ø')));
  faktura.post();
  // SQLite's length() counts characters of text, so the stored value is the full 40.
  EXPECT_EQ(db->query("SELECT length(Kunde) FROM Devared WHERE FakturaID = 1").rows[0][0].toInt(), 40);
  // Memo fields have no width.
  faktura.edit();
  // Merknad is TEXT with no length, so 5000 characters go in.
  faktura.fieldByName("Merknad").setAsString(QString(5000, 'm'));
  EXPECT_NO_THROW(faktura.post());
}

// SQLite would keep an infinity (and NaN as null); no column of the programs holds either, so a
// number field refuses them whoever writes it, and the stored row stays as it was.
TEST_F(DatasetTest, ANumberThatIsNotFiniteIsRefusedByEveryWayIntoAField) {
  const double kInf = std::numeric_limits<double>::infinity();
  // The product is computed at run time: 1e300 * 1e10 exceeds the double range and gives infinity.
  volatile double quantity = 1e300;
  const struct {
    const char* name;
    QVariant value;
    const char* says;  // with %1 for the field
  } cases[] = {
      {"infinity", kInf, "Tallet er for stort for feltet «%1»."},
      {"minus infinity", -kInf, "Tallet er for stort for feltet «%1»."},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), "Feltet «%1» har ikke fått et gyldig tall."},
      {"an overflowing product", quantity * 1e10, "Tallet er for stort for feltet «%1»."},
      {"a float", QVariant::fromValue(std::numeric_limits<float>::infinity()), "Tallet er for stort for feltet «%1»."},
  };
  Dataset poster(db.get());
  poster.setTableName("Post", "PostID");
  poster.open();
  // Every case is tried through setValue and setAsFloat on both number columns and through
  // BulkAppend. Infinity and NaN get different messages.
  for (const auto& c : cases) {
    const auto refused = [&](const QString& field, const std::function<void()>& write) {
      try {
        write();
        ADD_FAILURE() << c.name << ": went in";
      } catch (const DbError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8(c.says).arg(field)) << c.name;
      }
    };
    for (const char* field : {"SumUMva", "Pris"}) {
      poster.edit();
      refused(field, [&] { poster.fieldByName(field).setValue(c.value); });
      refused(field, [&] { poster.fieldByName(field).setAsFloat(c.value.toDouble()); });
      // Nothing was accepted, so this post writes the unchanged row.
      poster.post();
    }
    data::BulkAppend bulk(poster);
    refused("SumUMva", [&] { bulk.setValue("SumUMva", c.value); });
    // Cancel leaves the bulk append empty for the next case.
    bulk.cancel();
  }
  // Multiplying by 1.0 makes every value show as a float, so the check reads the three original
  // rows unchanged whichever storage class holds them.
  EXPECT_EQ(db->query("SELECT group_concat((Pris * 1.0) || '/' || SumUMva, ' ') FROM Post").rows[0][0].toString(),
            "10.0/100.0 20.0/200.0 500.0/500.0");
  // The largest finite amounts still go in.
  poster.edit();
  // The largest finite double and a large negative amount are accepted.
  poster.fieldByName("SumUMva").setAsFloat(std::numeric_limits<double>::max());
  poster.fieldByName("Pris").setAsFloat(-1e300);
  EXPECT_NO_THROW(poster.post());
}

TEST_F(DatasetTest, DatesShowAsShortDatesAndDelphiPatternsReadMonths) {
  Dataset faktura(db.get());
  faktura.setTableName("Devared", "FakturaID");
  faktura.open();
  data::Field& dato = faktura.fieldByName("Dato");
  // Stored ISO dates read as dd.mm.yyyy by default.
  EXPECT_EQ(dato.asString(), "05.01.2024");
  EXPECT_EQ(dato.displayText(), "05.01.2024");
  faktura.setDisplayFormat("Dato", "dd.mm.yyyy");
  EXPECT_EQ(dato.displayText(), "05.01.2024");
  // In these patterns mm and mmm are months, and mmm gives the short month name. displayTextOf
  // formats a given value without touching the field.
  EXPECT_EQ(dato.displayTextOf(QString("2026-12-31"), "d. mmm yy"), "31. des. 26");
}

namespace {

// Counts the rows the database hands over.
class CountingConnection : public data::Connection {
 public:
  // Forwards every call to the wrapped connection and only counts. A Dataset on it cannot use
  // SqliteConnection directly.
  explicit CountingConnection(data::Connection& inner) : inner_(inner) {}
  bool isOpen() const override { return inner_.isOpen(); }
  // Does nothing, so the fixture's connection stays open after a test's wrapper goes away.
  void close() override {}
  data::ResultSet query(const QString& sql, const data::Params& params) override {
    data::ResultSet rs = inner_.query(sql, params);
    if (!sql.startsWith("PRAGMA")) rowsRead += rs.rows.size();
    queries << sql;
    return rs;
  }
  qint64 exec(const QString& sql, const data::Params& params) override {
    ++execs;
    return inner_.exec(sql, params);
  }
  std::unique_ptr<data::PreparedStatement> prepare(const QString& sql) override {
    ++prepares;
    return inner_.prepare(sql);
  }
  qint64 lastInsertId() override { return inner_.lastInsertId(); }
  void beginTransaction() override { inner_.beginTransaction(); }
  void commit() override { inner_.commit(); }
  void rollback() override { inner_.rollback(); }
  qsizetype rowsRead = 0;
  int execs = 0, prepares = 0;
  QStringList queries;

 private:
  data::Connection& inner_;
};

}  // namespace

// 100 filler lines for voucher 3 make Post 103 rows. Filtering a query must add the filter to the
// statement instead of reading all rows and dropping most of them.
TEST_F(DatasetTest, AFilteredQueryReadsOnlyItsRows) {
  db->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
      "INSERT INTO Post (FakturaID, Beskrivelse) SELECT 3, 'fyll' FROM n");
  CountingConnection counting(*db);
  Dataset linje(&counting);
  linje.setSql("Select * from post");
  linje.setFilter("PostID = 2");
  linje.setFiltered(true);
  linje.open();
  ASSERT_EQ(linje.recordCount(), 1);
  EXPECT_EQ(linje.fieldByName("Beskrivelse").asString(), "Planker");
  // At most 2 rows are allowed, and there is one match.
  EXPECT_LE(counting.rowsRead, 2) << "the filter went into the statement";
  // Editing the one row works as on the whole query.
  linje.edit();
  linje.fieldByName("Beskrivelse").setAsString("Bord");
  linje.post();
  EXPECT_EQ(scalar("SELECT count(*) FROM Post WHERE Beskrivelse = 'Bord' AND PostID = 2"), 1);

  counting.rowsRead = 0;
  // Changing the filter while on re-reads just the new match, at most one row.
  linje.setFilter("PostID = 1");
  EXPECT_EQ(linje.fieldByName("Beskrivelse").asString(), "Spiker");
  EXPECT_LE(counting.rowsRead, 1);
  linje.setFiltered(false);
  // Unfiltered gives 3 fixture lines plus 100 filler lines.
  EXPECT_EQ(linje.recordCount(), 103);

  // A join's renamed column and a field that is not there behave as before.
  Dataset join(db.get());
  join.setSql(
      "SELECT Devared.FakturaID, Post.FakturaID, Post.PostID FROM Devared JOIN Post ON "
      "Post.FakturaID = Devared.FakturaID ORDER BY Post.PostID");
  // A filter can use the renamed join column. FakturaID_1 = 2 matches the one line of voucher 2.
  join.setFilter("FakturaID_1 = 2");
  join.setFiltered(true);
  join.open();
  EXPECT_EQ(join.recordCount(), 1);
  Dataset missing(db.get());
  missing.setSql("SELECT * FROM Post");
  // A filter on a column the query does not have fails at open, and the error names the column.
  missing.setFilter("Finnes = 1");
  missing.setFiltered(true);
  try {
    missing.open();
    ADD_FAILURE();
  } catch (const DbError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Feltet «Finnes» finnes ikke"))) << e.what();
  }
}

// beforeOpen runs while the dataset is still closed, so a filter it sets applies to this open.
// afterOpen sees the result: of the 3 vouchers with FakturaNr >= 100, 2 belong to BedriftID 1.
TEST_F(DatasetTest, BeforeOpenCanFilterTheQueryItOpens) {
  Dataset kunde(db.get());
  kunde.setSql("SELECT * FROM Devared WHERE FakturaNr >= :fra");
  kunde.setParam("fra", 100);
  QStringList seen;
  kunde.beforeOpen = [&](Dataset& d) {
    seen << (d.isActive() ? "open" : "closed");
    d.setFilter("BedriftID = 1");
    d.setFiltered(true);
  };
  kunde.afterOpen = [&](Dataset& d) { seen << QString::number(d.recordCount()); };
  kunde.open();
  EXPECT_EQ(seen, QStringList({"closed", "2"}));
  kunde.open();  // already open: nothing runs
  EXPECT_EQ(seen.size(), 2);
  kunde.close();
  kunde.beforeOpen = [](Dataset&) { throw DbError("stopp"); };
  EXPECT_THROW(kunde.open(), DbError);
  // A throwing beforeOpen stops the open, and the dataset stays inactive.
  EXPECT_FALSE(kunde.isActive());
}

// The invoice window opens on the newest of years of vouchers: neither the open nor the move to
// the last row may count them or read every key, and the rows around behave as if they had.
TEST_F(DatasetTest, ATableOrderedByItsKeyOpensAndReachesItsLastRowWithoutReadingEveryKey) {
  // 3000 more vouchers, all in BedriftID 1, give 3002 matches with the last id at the end.
  db->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO Devared (BedriftID, FakturaNr, Kunde) SELECT 1, 1000 + i, 'Kunde ' || i FROM n");
  const qint64 lastId = scalar("SELECT max(FakturaID) FROM Devared");
  // Counting through the wrapper bounds the rows read and shows whether a COUNT( statement was
  // sent.
  CountingConnection counting(*db);
  Dataset faktura(&counting);
  faktura.setTableName("Devared", "FakturaID");
  faktura.setFilter("BedriftID = 1");
  faktura.setFiltered(true);
  QStringList scrolled;
  faktura.afterScroll = [&](Dataset& d) { scrolled << d.fieldByName("Kunde").asString(); };
  faktura.open();
  faktura.last();
  EXPECT_EQ(faktura.fieldByName("FakturaID").asLargeInt(), lastId);
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "Kunde 3000");
  EXPECT_TRUE(faktura.eof());
  EXPECT_EQ(scrolled.last(), "Kunde 3000");
  // Opening and going to the last row must read far fewer than the 3002 rows, and must not count
  // them.
  EXPECT_LE(counting.rowsRead, 1000) << counting.queries.join('\n').toStdString();
  EXPECT_FALSE(counting.queries.join('\n').contains("COUNT(", Qt::CaseInsensitive));

  // Edits, refresh, next and prior stay on the last rows; positions count from the start again
  // when they are asked for.
  faktura.edit();
  faktura.fieldByName("Kunde").setValue("Endret");
  faktura.post();
  faktura.refresh();
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "Endret");
  faktura.next();
  EXPECT_TRUE(faktura.eof());
  faktura.prior();
  // prior() from the last row reaches Kunde 2999 under the same bound of reads.
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "Kunde 2999");
  EXPECT_LE(counting.rowsRead, 1500);
  EXPECT_EQ(faktura.recNo(), 3000 + 2 - 2);  // the fixture's two vouchers of company 1 come first
  // Asking for recNo and recordCount makes the dataset count from the start again.
  EXPECT_EQ(faktura.recordCount(), 3002);
  faktura.first();
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), QString::fromUtf8("Ås Bygg"));
  faktura.last();
  // With 3002 rows, the last has zero-based position 3001.
  EXPECT_EQ(faktura.recNo(), 3001);
  EXPECT_EQ(faktura.fieldByName("Kunde").asString(), "Endret");

  // Another order reads every key, as before.
  Dataset sortert(db.get());
  // A descending order on FakturaNr reads every key. Its last row is the smallest number, 100, at
  // position 3002 of 3003 rows.
  sortert.setTableName("Devared", "FakturaNr DESC");
  sortert.open();
  sortert.last();
  EXPECT_EQ(sortert.fieldByName("FakturaNr").asInteger(), 100);
  EXPECT_EQ(sortert.recNo(), 3002);
}

// Imports store their rows through the bulk path: what append and post would store, one prepared
// statement for each set of columns, nothing read back.
TEST_F(DatasetTest, BulkAppendStoresWhatAppendAndPostWouldWithOnePreparedStatement) {
  // Two identical tables: Kunde2 is filled through append and post, Kunde through BulkAppend, so
  // the two dumps can be compared.
  for (const char* table : {"Kunde", "Kunde2"})
    db->exec(QString("CREATE TABLE %1 (KundeID INTEGER PRIMARY KEY AUTOINCREMENT, BedriftID INTEGER, "
                     "KundeNr VARCHAR(10) COLLATE NORWEGIAN, Navn VARCHAR(20) COLLATE NORWEGIAN, "
                     "Land VARCHAR(20) COLLATE NORWEGIAN DEFAULT 'Norge', Fra DATE, "
                     "Aktiv BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0)")
                 .arg(table));
  using Row = QList<QPair<QString, QString>>;
  // Of the five rows, the third and fourth are refused. Each stored row sets a different set of
  // columns.
  const QList<Row> rows = {
      {{"KundeNr", "1"}, {"Navn", "Ola"}, {"Fra", "5.1.2024"}, {"Aktiv", "Ja"}},
      {{"KundeNr", " 2 "}, {"Navn", ""}},  // the land takes the table's default
      {{"Navn", QString(21, 'x')}},        // too long: refused, nothing of it stored
      {{"Fra", "32.1.2024"}},              // no date
      {{"KundeNr", "3"}, {"Land", "Sverige"}, {"Fra", ""}},
  };
  Dataset viaPost(db.get());
  viaPost.setTableName("Kunde2");
  viaPost.open();
  // The reference path: a refused row is cancelled so the next append starts clean.
  for (const Row& row : rows) {
    viaPost.append();
    try {
      viaPost.fieldByName("BedriftID").setValue(1);
      for (const auto& [field, text] : row) viaPost.fieldByName(field).setAsString(text);
      viaPost.post();
    } catch (const DbError&) {
      viaPost.cancel();
    }
  }

  CountingConnection counting(*db);
  Dataset kunder(&counting);
  kunder.setTableName("Kunde");
  kunder.open();
  int refused = 0;
  {
    // The bulk append is built before queries are cleared, so anything it reads at construction is
    // not counted.
    data::BulkAppend bulk(kunder);
    counting.queries.clear();
    // 20 rounds of 5 rows: 2 refused and 3 stored each round, hence 40 refused and 60 stored.
    for (int round = 0; round < 20; ++round)
      for (const Row& row : rows) {
        try {
          // Every other round by the fields' numbers, found once: the same rows, in the same columns.
          if (round % 2) {
            bulk.setValue(bulk.field("BedriftID"), 1);
            for (const auto& [field, text] : row) bulk.setAsString(bulk.field(field), text);
          } else {
            bulk.setValue("BedriftID", 1);
            for (const auto& [field, text] : row) bulk.setAsString(field, text);
          }
          bulk.post();
        } catch (const DbError&) {
          bulk.cancel();
          ++refused;
        }
      }
    // While appending, the bulk path sends no query and no plain exec, only prepared statements.
    EXPECT_TRUE(counting.queries.isEmpty()) << counting.queries.join('\n').toStdString();
    EXPECT_EQ(counting.execs, 0);
    EXPECT_EQ(counting.prepares, 3);  // three sets of columns
    // Unknown column names are refused both by name and by field lookup.
    EXPECT_THROW(bulk.setValue("Finnes", 1), DbError);
    EXPECT_THROW(bulk.field("Finnes"), DbError);
  }
  EXPECT_EQ(refused, 40);
  EXPECT_EQ(kunder.recordCount(), 60);  // the dataset reads its rows again at the end
  const QString columns = "BedriftID, KundeNr, Navn, Land, Fra, Aktiv";
  const auto dump = [&](const QString& table) {
    QStringList out;
    for (const auto& r : db->query("SELECT " + columns + " FROM " + table + " ORDER BY KundeID").rows) {
      QStringList cells;
      for (const QVariant& v : r) cells << (v.isNull() ? "<null>" : v.toString());
      out << cells.join('|');
    }
    return out;
  };
  const QStringList once = dump("Kunde2");
  ASSERT_EQ(once.size(), 3);
  // "5.1.2024" becomes 2024-01-05, and "Ja" becomes 1.
  EXPECT_EQ(once[0], "1|1|Ola|Norge|2024-01-05|1");
  // Spaces around " 2 " are kept, and the empty name is stored as empty text. Land takes its
  // default, Fra stays NULL and Aktiv is 0.
  EXPECT_EQ(once[1], "1| 2 ||Norge|<null>|0");
  QStringList twenty;
  for (int i = 0; i < 20; ++i) twenty << once;
  EXPECT_EQ(dump("Kunde"), twenty);

  // A read-only dataset takes no rows.
  Dataset join(db.get());
  join.setSql("SELECT Devared.FakturaID, Post.PostID FROM Devared JOIN Post ON Post.FakturaID = Devared.FakturaID");
  join.open();
  // Building a BulkAppend on a read-only join throws.
  EXPECT_THROW(data::BulkAppend{join}, DbError);
}

// The search's hits are a snapshot of their keys in the statement's order, taken at open: the grid
// has every hit at once and each page of rows is read by its keys when reached. Rows another
// connection deletes or adds meanwhile move no other row; a refresh takes the snapshot again and
// stays on its row, reading only that row's page. What the dataset answers does not change.
TEST_F(DatasetTest, AQueryFetchedOnDemandIsASnapshotReadPageByPage) {
  // Odd i goes to BedriftID 1, so the filter keeps the fixture's 100 and 101 and then FakturaNr
  // 1001, 1003, ... At row r ≥ 2 the customer is i = 2(r - 2) + 1, so row 399 is Kunde 795.
  db->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
      "INSERT INTO Devared (BedriftID, FakturaNr, Kunde) SELECT 1 + (i % 2 = 0) * 1, 1000 + i, 'Kunde ' || i FROM n");
  CountingConnection counting(*db);
  Dataset sok(&counting);
  sok.setSql("SELECT *, 'x' AS Ekstra FROM Devared WHERE Kunde LIKE :monster ORDER BY FakturaNr");
  sok.setParam("monster", "%%");
  // With fetch on demand, the open reads every matching key and only the first page of rows.
  sok.setFetchOnDemand(true);
  sok.setFilter("BedriftID = 1");
  sok.setFiltered(true);
  sok.open();
  EXPECT_LE(counting.rowsRead, 502 + data::RowPages::kPageSize);  // the keys and the first page
  EXPECT_EQ(sok.fetchedRowCount(), 502);                          // the fixture's two and 500
  EXPECT_FALSE(sok.canFetchMore());
  EXPECT_EQ(sok.fieldByName("FakturaNr").asInteger(), 100);

  data::DatasetTableModel model(&sok);
  model.setColumns({{"FakturaNr"}, {"Kunde"}});
  EXPECT_EQ(model.rowCount(), 502);
  // The model reads through the dataset, so row 399 gives the customer traced above.
  EXPECT_EQ(model.data(model.index(399, 1)).toString(), "Kunde 795");

  auto other = data::SqliteConnection::open(dir.path() + "/d.mdb");
  other->exec("DELETE FROM Devared WHERE FakturaNr IN (1017, 1901)");  // rows 10 (read) and 452 (not yet)
  other->exec("INSERT INTO Devared (BedriftID, FakturaNr, Kunde) VALUES (1, 1500, 'Ny')");
  // Row 10 was already read and keeps showing 1017, though it is now deleted.
  EXPECT_EQ(model.data(model.index(10, 0)).toString(), "1017");
  // Row 452 (i = 901) was deleted before its page was read, so it shows empty rather than another
  // row. Row 453 still shows its own i = 903.
  EXPECT_EQ(model.data(model.index(452, 0)).toString(), "");
  EXPECT_EQ(model.data(model.index(453, 0)).toString(), "1903");
  // The insert from the other connection does not change the snapshot's count.
  EXPECT_EQ(sok.recordCount(), 502);

  // Row 450 holds i = 2(448) + 1 = 897.
  sok.setRecNo(450);
  EXPECT_EQ(sok.fieldByName("Kunde").asString(), "Kunde 897");
  db->exec("UPDATE Devared SET Kunde = 'Endret' WHERE FakturaNr = 1897");
  counting.rowsRead = 0;
  // The refresh retakes the keys: 502 - 2 deleted + 1 added = 501. The dataset stays on FakturaNr
  // 1897 and reads only its page.
  sok.refresh();
  EXPECT_LE(counting.rowsRead, 501 + data::RowPages::kPageSize);
  EXPECT_EQ(sok.fieldByName("Kunde").asString(), "Endret");
  // One removed key (1017) and one added (1500) both sort before 1897, so the position stays 450.
  EXPECT_EQ(sok.recNo(), 450);  // one row gone before it, one come
  EXPECT_EQ(sok.recordCount(), 501);
  EXPECT_EQ(model.rowCount(), 501);
  // The 249 odd i below 500 other than 17 fill rows 2..250, so the new 1500 lands at 251.
  EXPECT_EQ(model.data(model.index(251, 1)).toString(), "Ny");
  EXPECT_TRUE(sok.locate("FakturaNr", 1999));
  sok.first();
  EXPECT_EQ(sok.fieldByName("FakturaNr").asInteger(), 100);
  sok.last();
  EXPECT_EQ(sok.fieldByName("FakturaNr").asInteger(), 1999);
}

// More hits than one slice of keys: the first slice is there at once and the rest follow from the
// event loop, the grid growing with them. A write on the connection before then reads the rest
// first, so the hits stay those the statement had when it ran.
TEST_F(DatasetTest, ASnapshotsKeysBeyondTheFirstSliceFollowFromTheEventLoop) {
  // 500 more hits than one slice of keys, so the rest of the keys must follow later.
  const int hits = data::RowPages::kKeySlice + 500;
  db->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :hits) "
      "INSERT INTO Devared (BedriftID, FakturaNr, Kunde) SELECT 1, 1000 + i, 'Kunde ' || i FROM n",
      {{"hits", hits}});
  Dataset sok(db.get());
  sok.setSql("SELECT * FROM Devared WHERE FakturaNr > 1000 ORDER BY FakturaNr");
  sok.setFetchOnDemand(true);
  sok.open();
  data::DatasetTableModel model(&sok);
  model.setColumns({{"FakturaNr"}, {"Kunde"}});
  // The model starts with exactly one slice of rows and reports more to fetch.
  EXPECT_EQ(model.rowCount(), data::RowPages::kKeySlice);
  EXPECT_TRUE(model.canFetchMore({}));

  // These writes on the same connection make the dataset read the remaining keys first. The
  // snapshot keeps the 10 deleted hits and leaves out the new row.
  db->exec("DELETE FROM Devared WHERE FakturaNr > 1000 + :hits - 10", {{"hits", hits}});
  db->exec("INSERT INTO Devared (BedriftID, FakturaNr, Kunde) VALUES (1, 999999, 'Ny')");
  // Later slices come from the event loop. Up to ten rounds are allowed before the checks.
  for (int i = 0; i < 10 && model.canFetchMore({}); ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(model.canFetchMore({}));
  ASSERT_EQ(model.rowCount(), hits);
  // Row hits - 11 is i = hits - 10, the last hit not deleted.
  EXPECT_EQ(model.data(model.index(hits - 11, 0)).toString(), QString::number(1000 + hits - 10));
  EXPECT_EQ(model.data(model.index(hits - 1, 0)).toString(), "") << "deleted after the search";
  sok.refresh();
  // Retaking the snapshot gives hits - 10 + 1. The new row with FakturaNr 999999 sorts last.
  EXPECT_EQ(sok.recordCount(), hits - 9);
  sok.last();
  EXPECT_EQ(sok.fieldByName("Kunde").asString(), "Ny");
}

// Rows come with room for their calculated fields, from SQLite's own read and from a connection
// that only answers query(); a handler that keeps its fields, as the invoice lines' does, finds
// them again only when the columns are laid out anew.
TEST_F(DatasetTest, RowsKeepTheirReadValuesAndAHandlerKeepingItsFieldsFollowsNewColumns) {
  // The wrapper is not a SqliteConnection, so rows come back through query() alone.
  CountingConnection onlyQuery(*db);
  const struct {
    const char* name;
    data::Connection* conn;
  } connections[] = {{"SQLite", db.get()}, {"query() only", &onlyQuery}};
  for (const auto& c : connections) {
    SCOPED_TRACE(c.name);
    Dataset poster(c.conn);
    // Four columns plus the calculated field make five fields.
    poster.setSql("SELECT PostID, Beskrivelse, Pris, NULL AS Tom FROM Post ORDER BY PostID");
    poster.addCalculatedField("VisPris", data::FieldType::Text, 20);
    struct Kept {
      quint64 layout = 0;
      data::Field *vis = nullptr, *pris = nullptr;
    };
    int finds = 0;
    // The handler keeps pointers to its fields and looks them up again only when fieldsLayout()
    // changes. The finds counter shows how often that happens.
    poster.onCalcFields = [k = Kept(), &finds](Dataset& d) mutable {
      if (k.layout != d.fieldsLayout()) {
        ++finds;
        k.vis = &d.fieldByName("VisPris");
        k.pris = &d.fieldByName("Pris");
        k.layout = d.fieldsLayout();
      }
      k.vis->setValue(k.pris->asString() + " kr");
    };
    poster.open();
    ASSERT_EQ(poster.fields().size(), 5);
    // Values keep the type SQLite returned: an integer key reads as LongLong.
    EXPECT_EQ(poster.fieldByName("PostID").value().typeId(), QMetaType::LongLong);
    EXPECT_EQ(poster.fieldByName("Beskrivelse").value(), QVariant(QString("Spiker")));
    EXPECT_EQ(poster.fieldByName("Pris").value().typeId(), QMetaType::LongLong);  // as SQLite holds it
    EXPECT_TRUE(poster.fieldByName("Tom").isNull());
    const char* vis[] = {"10 kr", "20 kr", "500 kr"};
    for (int row = 0; row < 3; ++row, poster.next())
      EXPECT_EQ(poster.fieldByName("VisPris").asString(), vis[row]) << row;
    // A refresh with the same columns keeps the position and the layout, so the kept pointers
    // still work and no second lookup happens.
    poster.setRecNo(1);
    poster.refresh();
    EXPECT_EQ(poster.recNo(), 1);
    EXPECT_EQ(finds, 1);  // the same columns: the same fields

    poster.close();
    // A different statement with other columns changes the layout: three fields, and a second
    // lookup.
    poster.setSql("SELECT Pris * 1.5 AS Pris, PostID FROM Post ORDER BY PostID DESC");
    poster.open();
    EXPECT_EQ(finds, 2);
    ASSERT_EQ(poster.fields().size(), 3);
    EXPECT_EQ(poster.fieldByName("Pris").value().typeId(), QMetaType::Double);
    // Rows now run by PostID descending. The first is 500 * 1.5 = 750, shown without decimals.
    EXPECT_EQ(poster.fieldByName("VisPris").asString(), "750 kr");
    poster.last();
    // The last row is PostID 1, with 10 * 1.5 = 15.
    EXPECT_EQ(poster.fieldByName("VisPris").asString(), "15 kr");
    EXPECT_EQ(poster.fieldByName("PostID").asInteger(), 1);
  }
}
