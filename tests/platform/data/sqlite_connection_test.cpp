/*
 * Tests SqliteConnection against a fresh SQLite file that TempDb creates for each test with one
 * table t. The tests cover opening versus creating a file, the journal mode and Norwegian
 * collation, and binding parameters and reading types back. They also cover prepared statements,
 * the CHECK on date text, and running several statements as one transaction, with nested
 * Transaction objects rolling back. The last tests check that statements are prepared once per
 * text and hold no lock between uses, and that cursors read a snapshot while holding the read
 * lock.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/data/sqlite_connection.h"
#include "platform/data/transaction.h"

#include <sqlite3.h>

using data::DbError;
using data::SqliteConnection;

namespace {

struct TempDb {
  QTemporaryDir dir;
  // dir must be declared before file, because file's initializer calls dir.path(); db comes last,
  // so it is destroyed before the directory is removed.
  QString file = dir.path() + "/Data2000.mdb";
  std::unique_ptr<SqliteConnection> db;
  TempDb() {
    db = SqliteConnection::create(file);
    // GLOB allows only YYYY-MM-DD digits, and date(dato, '+0 days') IS dato refuses days that do
    // not exist: '2024-02-30' becomes '2024-03-01', which differs, and '2024-13-01' gives NULL.
    db->execScript(
        "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, navn VARCHAR(10) COLLATE NORWEGIAN, "
        "dato DATE CHECK (dato IS NULL OR (dato GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(dato, '+0 "
        "days') IS dato)),"
        "n INTEGER, x REAL, b BLOB);");
  }
  qint64 count() { return db->query("SELECT count(*) FROM t").rows[0][0].toLongLong(); }
};

}  // namespace

TEST(SqliteConnection, OpensOnlyAnExistingFileAndNeverCreatesOne) {
  QTemporaryDir dir;
  const QString missing = dir.path() + "/Data2000.mdb";
  // open must fail on a missing file without leaving an empty one behind.
  EXPECT_THROW(SqliteConnection::open(missing), DbError);
  EXPECT_FALSE(QFile::exists(missing));

  QFile junk(dir.path() + "/junk.mdb");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // 4096 bytes of 'x' do not begin with a SQLite header, so open must refuse them.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  EXPECT_THROW(SqliteConnection::open(junk.fileName()), DbError);
}

TEST(SqliteConnection, UsesRollbackJournalAndNorwegianCollation) {
  TempDb t;
  // The file is closed and reopened with open, so the settings checked below must be applied on
  // open as well as on create.
  t.db->close();
  auto db = SqliteConnection::open(t.file);
  EXPECT_EQ(db->query("PRAGMA journal_mode").rows[0][0].toString(), "delete");
  db->exec("INSERT INTO t (navn) VALUES ('Ærlig'), ('zebra'), ('Åse')");
  // LIKE 'ær%' matches 'Ærlig', so the Norwegian letter compares without regard to case.
  EXPECT_EQ(db->query("SELECT count(*) FROM t WHERE navn LIKE 'ær%'").rows[0][0].toInt(), 1);
  const auto rs = db->query("SELECT navn FROM t ORDER BY navn");
  // In Norwegian order Æ and Å come after Z, so the order is zebra, Ærlig, Åse.
  EXPECT_EQ(rs.rows[0][0].toString(), "zebra");
  EXPECT_EQ(rs.rows[2][0].toString(), QString::fromUtf8("Åse"));
}

TEST(SqliteConnection, BindsParametersAndReadsTypesBack) {
  TempDb t;
  // The text is bound as a value and never spliced into the SQL; left(10) gives "O'Brien; D" to
  // fit VARCHAR(10).
  const QString quote = "O'Brien; DROP TABLE t; --";
  t.db->exec("INSERT INTO t (navn, dato, n, x, b) VALUES (:navn, :dato, :n, :x, :b)",
             {{"navn", quote.left(10)},
              {"dato", QDate(2024, 2, 29)},
              {"n", 7},
              {"x", 1.25},
              {"b", QByteArray("\x00\x01", 2)}});
  EXPECT_EQ(t.db->lastInsertId(), 1);
  // Here the name is given with its "@" prefix, while the insert above used bare names for ":"
  // parameters.
  const auto rs = t.db->query("SELECT navn, dato, n, x, b, NULL AS tom FROM t WHERE n = @n", {{"@n", 7}});
  ASSERT_EQ(rs.rows.size(), 1);
  EXPECT_EQ(rs.rows[0][0].toString(), quote.left(10));
  EXPECT_EQ(rs.rows[0][1].toString(), "2024-02-29");
  EXPECT_EQ(rs.rows[0][2].typeId(), QMetaType::LongLong);
  EXPECT_DOUBLE_EQ(rs.rows[0][3].toDouble(), 1.25);
  EXPECT_EQ(rs.rows[0][4].toByteArray(), QByteArray("\x00\x01", 2));
  EXPECT_TRUE(rs.rows[0][5].isNull());
  EXPECT_EQ(rs.columns[0].table, "t");
  EXPECT_EQ(rs.columns[0].declType, "VARCHAR(10)");
  // A parameter left unbound throws rather than being taken as NULL.
  EXPECT_THROW(t.db->query("SELECT * FROM t WHERE n = :missing"), DbError);
}

// A prepared statement run row after row (the imports' path): each run's texts stored whole and
// in their own columns, however long the next one grows, empty apart from null.
TEST(SqliteConnection, APreparedStatementStoresEachRunsValuesWhole) {
  TempDb t;
  t.db->exec("CREATE TABLE p (a TEXT, b TEXT, n INTEGER)");
  const QVector<QVector<QVariant>> rows = {
      {"Ola", "Nordmann", 1},
      {"", QVariant(), 2},
      {QString::fromUtf8("Bjørn Ødegård"), QString::fromUtf8("Blåsen 😀"), 3},
      {QString(5000, u'æ'), "x", 4},  // longer than every run before
      {"kort", QString(3, u'\u20ac'), 5},
      {QVariant(), "", QVariant()},
  };
  const auto insert = t.db->prepare("INSERT INTO p (a, b, n) VALUES (?, ?, ?)");
  for (const auto& row : rows) insert->run(row);
  // Two values for three placeholders throw instead of storing a partial row.
  EXPECT_THROW(insert->run({"to", "for få"}), DbError);

  const auto rs = t.db->query("SELECT a, b, n FROM p ORDER BY rowid");
  ASSERT_EQ(rs.rows.size(), rows.size());
  for (qsizetype r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
      // Null status is compared separately, because both null and "" give an empty toString().
      EXPECT_EQ(rs.rows[r][c].isNull(), rows[r][c].isNull());
      EXPECT_EQ(rs.rows[r][c].toString(), rows[r][c].toString());
    }
}

TEST(SqliteConnection, DateCheckRefusesLocaleText) {
  TempDb t;
  // The cases are locale text, month 13, a day that does not exist, one-digit fields and an added
  // time, and each one must be refused by the CHECK.
  for (const char* bad : {"31.12.2024", "2024-13-01", "2024-02-30", "2024-1-5", "2024-01-05 10:00"})
    EXPECT_THROW(t.db->exec("INSERT INTO t (dato) VALUES (:d)", {{"d", QString(bad)}}), DbError) << bad;
  EXPECT_EQ(t.count(), 0);
}

TEST(SqliteConnection, SeveralStatementsRunWholeOrNotAtAll) {
  TempDb t;
  // The first insert alone would succeed; a count of 0 shows that the failing second statement
  // undid it.
  EXPECT_THROW(t.db->exec("INSERT INTO t (n) VALUES (1); INSERT INTO t (dato) VALUES ('01.01.2024');"), DbError);
  EXPECT_EQ(t.count(), 0);
  // Both statements take the same :n binding, and the result 2 counts one row from each.
  EXPECT_EQ(t.db->exec("INSERT INTO t (n) VALUES (:n); INSERT INTO t (n) VALUES (:n);", {{"n", 3}}), 2);
  EXPECT_EQ(t.count(), 2);

  {
    // A Transaction that is never committed rolls back when it leaves scope.
    data::Transaction outer(*t.db);
    t.db->exec("DELETE FROM t");
    {
      data::Transaction inner(*t.db);  // a command inside a command
      t.db->exec("INSERT INTO t (n) VALUES (9)");
    }  // inner rolled back
    // The inner rollback undid only the insert, because the DELETE from the outer transaction
    // still shows.
    EXPECT_EQ(t.count(), 0);
  }  // outer rolled back
  // The outer rollback brings back the 2 rows deleted inside it.
  EXPECT_EQ(t.count(), 2);
}

TEST(SqliteConnection, StatementsArePreparedOnceAndHoldNoLockBetweenUses) {
  TempDb t;
  // Counts the statements the handle keeps prepared, by walking sqlite3_next_stmt.
  auto liveStatements = [&] {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(t.db->handle(), nullptr); s; s = sqlite3_next_stmt(t.db->handle(), s)) ++n;
    return n;
  };
  const int before = liveStatements();
  data::Transaction tr(*t.db);
  for (int i = 0; i < 200; ++i) t.db->exec("INSERT INTO t (navn, n) VALUES (:navn, :n)", {{"navn", "r"}, {"n", i}});
  for (int i = 0; i < 50; ++i) EXPECT_EQ(t.db->query("SELECT n FROM t WHERE n = :n", {{"n", i}}).rows.size(), 1);
  tr.commit();
  // 250 calls with two distinct SQL texts add exactly 2 statements, so the statements are kept by
  // text.
  EXPECT_EQ(liveStatements(), before + 2);
  // Values bound for one use do not linger into the next.
  EXPECT_THROW(t.db->query("SELECT n FROM t WHERE n = :n"), DbError);

  // Between uses another connection can take the file for itself; a failed statement holds nothing.
  EXPECT_THROW(t.db->exec("INSERT INTO t (dato) VALUES (:d)", {{"d", "05.01.2024"}}), DbError);
  // tr was committed and the insert above failed, so BEGIN EXCLUSIVE succeeds only if t.db holds
  // no lock.
  auto other = SqliteConnection::open(t.file);
  EXPECT_NO_THROW(other->exec("BEGIN EXCLUSIVE"));
  other->exec("ALTER TABLE t ADD COLUMN ny INTEGER DEFAULT 7");
  other->exec("COMMIT");
  // A kept statement sees the changed table.
  const data::ResultSet rs = t.db->query("SELECT * FROM t WHERE n = :n", {{"n", 3}});
  // SELECT * now returns the 6 original columns plus ny, which is filled with its default of 7.
  EXPECT_EQ(rs.columns.size(), 7);
  EXPECT_EQ(rs.rows[0][6].toInt(), 7);
  // Text of several statements still runs whole, as one transaction.
  EXPECT_THROW(t.db->exec("DELETE FROM t; INSERT INTO t (dato) VALUES ('x')"), DbError);
  // All 200 rows remain, because the DELETE was undone along with the failing insert.
  EXPECT_EQ(t.count(), 200);
}

// A cursor gives its rows a slice at a time as they stood when it started, holding the file's read
// lock while rows remain: a write on its own connection reads the rest first and goes ahead, after
// which another connection can take the file. Closing the connection ends a cursor with rows left.
TEST(SqliteConnection, ACursorReadsItsRowsAsTheyStoodWhenItStarted) {
  TempDb t;
  t.db->exec(
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) INSERT INTO t (n) SELECT i FROM "
      "k");
  // A cursor takes only a single SELECT with every parameter bound; a write, two statements or an
  // unbound :fra all throw.
  EXPECT_THROW(t.db->openCursor("DELETE FROM t"), DbError);
  EXPECT_THROW(t.db->openCursor("SELECT n FROM t; SELECT 1"), DbError);
  EXPECT_THROW(t.db->openCursor("SELECT n FROM t WHERE n > :fra"), DbError);

  auto cursor = t.db->openCursor("SELECT n FROM t WHERE n > :fra ORDER BY n", {{"fra", 0}});
  QVector<QVariant> n;
  // fetch appends up to the given number of rows to n and returns true while rows remain.
  EXPECT_TRUE(cursor->fetch(300, &n));
  ASSERT_EQ(n.size(), 300);
  EXPECT_EQ(n.last().toInt(), 300);
  auto other = SqliteConnection::open(t.file);
  // A busy timeout of 0 makes the lock conflict fail at once instead of waiting.
  sqlite3_busy_timeout(other->handle(), 0);
  EXPECT_THROW(other->exec("BEGIN EXCLUSIVE"), DbError);

  t.db->exec("DELETE FROM t WHERE n > 500");
  // The DELETE made the cursor read its remaining rows, so its read lock is gone and the exclusive
  // lock is granted.
  EXPECT_NO_THROW(other->exec("BEGIN EXCLUSIVE"));
  other->exec("ROLLBACK");
  EXPECT_TRUE(cursor->fetch(200, &n));
  // -1 reads all remaining rows and returns false at the end: 300 + 200 + 500 = 1000 rows, even
  // though rows above 500 were deleted.
  EXPECT_FALSE(cursor->fetch(-1, &n));
  ASSERT_EQ(n.size(), 1000);
  EXPECT_EQ(n.last().toInt(), 1000);
  // An exhausted cursor returns false and adds nothing.
  EXPECT_FALSE(cursor->fetch(10, &n));
  EXPECT_EQ(n.size(), 1000);

  auto left = t.db->openCursor("SELECT n FROM t ORDER BY n");
  EXPECT_TRUE(left->fetch(1, &n));
  t.db->close();
  // Closing the connection ends the cursor, so a later fetch throws.
  EXPECT_THROW(left->fetch(1, &n), DbError);
}
