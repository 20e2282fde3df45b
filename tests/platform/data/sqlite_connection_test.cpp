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
  QString file = dir.path() + "/Data2000.mdb";
  std::unique_ptr<SqliteConnection> db;
  TempDb() {
    db = SqliteConnection::create(file);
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
  EXPECT_THROW(SqliteConnection::open(missing), DbError);
  EXPECT_FALSE(QFile::exists(missing));

  QFile junk(dir.path() + "/junk.mdb");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  EXPECT_THROW(SqliteConnection::open(junk.fileName()), DbError);
}

TEST(SqliteConnection, UsesRollbackJournalAndNorwegianCollation) {
  TempDb t;
  t.db->close();
  auto db = SqliteConnection::open(t.file);
  EXPECT_EQ(db->query("PRAGMA journal_mode").rows[0][0].toString(), "delete");
  db->exec("INSERT INTO t (navn) VALUES ('Ærlig'), ('zebra'), ('Åse')");
  EXPECT_EQ(db->query("SELECT count(*) FROM t WHERE navn LIKE 'ær%'").rows[0][0].toInt(), 1);
  const auto rs = db->query("SELECT navn FROM t ORDER BY navn");
  EXPECT_EQ(rs.rows[0][0].toString(), "zebra");
  EXPECT_EQ(rs.rows[2][0].toString(), QString::fromUtf8("Åse"));
}

TEST(SqliteConnection, BindsParametersAndReadsTypesBack) {
  TempDb t;
  const QString quote = "O'Brien; DROP TABLE t; --";
  t.db->exec("INSERT INTO t (navn, dato, n, x, b) VALUES (:navn, :dato, :n, :x, :b)",
             {{"navn", quote.left(10)},
              {"dato", QDate(2024, 2, 29)},
              {"n", 7},
              {"x", 1.25},
              {"b", QByteArray("\x00\x01", 2)}});
  EXPECT_EQ(t.db->lastInsertId(), 1);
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
  EXPECT_THROW(t.db->query("SELECT * FROM t WHERE n = :missing"), DbError);
}

TEST(SqliteConnection, DateCheckRefusesLocaleText) {
  TempDb t;
  for (const char* bad : {"31.12.2024", "2024-13-01", "2024-02-30", "2024-1-5", "2024-01-05 10:00"})
    EXPECT_THROW(t.db->exec("INSERT INTO t (dato) VALUES (:d)", {{"d", QString(bad)}}), DbError) << bad;
  EXPECT_EQ(t.count(), 0);
}

TEST(SqliteConnection, SeveralStatementsRunWholeOrNotAtAll) {
  TempDb t;
  EXPECT_THROW(t.db->exec("INSERT INTO t (n) VALUES (1); INSERT INTO t (dato) VALUES ('01.01.2024');"), DbError);
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.db->exec("INSERT INTO t (n) VALUES (:n); INSERT INTO t (n) VALUES (:n);", {{"n", 3}}), 2);
  EXPECT_EQ(t.count(), 2);

  {
    data::Transaction outer(*t.db);
    t.db->exec("DELETE FROM t");
    {
      data::Transaction inner(*t.db);  // a command inside a command
      t.db->exec("INSERT INTO t (n) VALUES (9)");
    }  // inner rolled back
    EXPECT_EQ(t.count(), 0);
  }  // outer rolled back
  EXPECT_EQ(t.count(), 2);
}

TEST(SqliteConnection, StatementsArePreparedOnceAndHoldNoLockBetweenUses) {
  TempDb t;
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
  EXPECT_EQ(liveStatements(), before + 2);
  // Values bound for one use do not linger into the next.
  EXPECT_THROW(t.db->query("SELECT n FROM t WHERE n = :n"), DbError);

  // Between uses another connection can take the file for itself; a failed statement holds nothing.
  EXPECT_THROW(t.db->exec("INSERT INTO t (dato) VALUES (:d)", {{"d", "05.01.2024"}}), DbError);
  auto other = SqliteConnection::open(t.file);
  EXPECT_NO_THROW(other->exec("BEGIN EXCLUSIVE"));
  other->exec("ALTER TABLE t ADD COLUMN ny INTEGER DEFAULT 7");
  other->exec("COMMIT");
  // A kept statement sees the changed table.
  const data::ResultSet rs = t.db->query("SELECT * FROM t WHERE n = :n", {{"n", 3}});
  EXPECT_EQ(rs.columns.size(), 7);
  EXPECT_EQ(rs.rows[0][6].toInt(), 7);
  // Text of several statements still runs whole, as one transaction.
  EXPECT_THROW(t.db->exec("DELETE FROM t; INSERT INTO t (dato) VALUES ('x')"), DbError);
  EXPECT_EQ(t.count(), 200);
}
