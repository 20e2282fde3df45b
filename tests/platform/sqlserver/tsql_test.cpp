/*
 * Unit tests for the mssql::tsql translator. `rewrite` turns T-SQL into SQLite syntax and can
 * report which database a three-part name refers to. `splitStatements` cuts a batch into
 * statements, and `words` and `tokenize` lex the text with T-SQL literal rules. The last test
 * sends CREATE TABLE forms through an admin connection to a server fixture, to show that the
 * rewritten tables behave as SQL Server's do.
 */
#include <gtest/gtest.h>

#include "platform/data/connection.h"
#include "platform/sqlserver/tsql.h"
#include "tests/platform/sqlserver/server_fixture.h"

using namespace mssql::tsql;

// Each case maps an input to its exact rewrite. TOP n moves to a trailing LIMIT n and a trailing
// semicolon is dropped. Brackets become double quotes, and dbo., master.dbo. and master.. prefixes
// are removed. An IDENTITY column becomes INTEGER PRIMARY KEY AUTOINCREMENT, with CLUSTERED
// dropped. An nvarchar column without a collation gains COLLATE NORWEGIAN, and a Danish_Norwegian
// collation is replaced by it.
TEST(Tsql, RewritesTheTsqlTheProgramsSendOntoSqlite) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT * FROM kontakt WHERE navn = N'Ole'", "SELECT * FROM kontakt WHERE navn = 'Ole'"},
      {"SELECT TOP 5 navn FROM kontakt ORDER BY navn;", "SELECT navn FROM kontakt ORDER BY navn LIMIT 5"},
      {"select top (2) * from [kontakt person]", "select * from \"kontakt person\" LIMIT 2"},
      {"SELECT ISNULL(info, '') , GETDATE() FROM tl_system",
       "SELECT IFNULL(info, '') , datetime('now','localtime') FROM tl_system"},
      {"SELECT SCOPE_IDENTITY()", "SELECT last_insert_rowid()"},
      {"SELECT @@IDENTITY", "SELECT last_insert_rowid()"},
      {"SELECT dbid from master.dbo.sysdatabases where name ='tl2002'",
       "SELECT dbid from sysdatabases where name ='tl2002'"},
      {"SELECT * FROM master..sysprocesses", "SELECT * FROM sysprocesses"},
      {"SELECT * FROM dbo.kontakt", "SELECT * FROM kontakt"},
      // Literals are left alone, whatever they hold.
      {"UPDATE t SET info = 'TOP 1 GETDATE() [x] dbo.y' WHERE a = N'it''s'",
       "UPDATE t SET info = 'TOP 1 GETDATE() [x] dbo.y' WHERE a = 'it''s'"},
      {"CREATE TABLE k (id int IDENTITY(1,1) NOT NULL PRIMARY KEY CLUSTERED, navn nvarchar(50) NULL, n int)",
       "CREATE TABLE k (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL  , navn nvarchar(50) COLLATE NORWEGIAN NULL, n "
       "int)"},
      {"CREATE TABLE k (navn varchar(10) COLLATE Danish_Norwegian_CI_AS)",
       "CREATE TABLE k (navn varchar(10) COLLATE NORWEGIAN)"},
  };
  // The input is streamed on failure so that the broken case can be found.
  for (const auto& c : cases) EXPECT_EQ(rewrite(c.in), QString(c.out)) << c.in;
}

// The out-parameter is set on every call, so one QString can be reused across calls.
TEST(Tsql, ThreePartNamesTellTheDatabaseTheyUse) {
  QString db;
  // With "master.dbo.sysprocesses", the first part, "master", is reported.
  rewrite("SELECT spid from master.dbo.sysprocesses where dbid =5", &db);
  EXPECT_EQ(db, "master");
  rewrite("SELECT * FROM kontakt", &db);
  // With no three-part name, the earlier "master" is cleared to empty.
  EXPECT_EQ(db, "");
}

// Here the semicolon inside 'a;b', the literal 'GO' and the `x;y` in the comment split nothing.
// The lower-case " go " line with blanks still ends a batch, and no empty statement is left at the
// end, so the result has exactly 2 statements.
TEST(Tsql, SplitsBatchesOutsideLiteralsAndAtGoLines) {
  const QStringList s = splitStatements("INSERT INTO t VALUES('a;b');\nGO\nINSERT INTO t VALUES('GO'); -- x;y\n go \n");
  ASSERT_EQ(s.size(), 2);
  EXPECT_EQ(s[0], "INSERT INTO t VALUES('a;b')");
  EXPECT_EQ(s[1], "INSERT INTO t VALUES('GO')");
}

// Statements that only stand on lines of their own are split where a statement keyword opens a
// line after a complete statement; whatever the keyword could continue stays whole.
TEST(Tsql, SplitsStatementsThatBeginOnNewLinesWithoutSeparators) {
  // Each batch is paired with the statements it must split into, in order.
  const struct {
    const char* batch;
    QStringList statements;
  } cases[] = {
      {"CREATE TABLE t (a int)\nINSERT INTO t VALUES (1)\n  insert into t values (2)\nSELECT * FROM t",
       {"CREATE TABLE t (a int)", "INSERT INTO t VALUES (1)", "insert into t values (2)", "SELECT * FROM t"}},
      {"DELETE FROM t -- alle\nUPDATE t SET a = 'x\nINSERT'\nDROP TABLE t\nEXEC sp_x",
       {"DELETE FROM t -- alle", "UPDATE t SET a = 'x\nINSERT'", "DROP TABLE t", "EXEC sp_x"}},
      {"DECLARE @n int\nSET @n = 1\nBEGIN TRAN\nSELECT @n\nCOMMIT",
       {"DECLARE @n int", "SET @n = 1", "BEGIN TRAN", "SELECT @n", "COMMIT"}},
      // Clauses on lines of their own.
      {"UPDATE t\nSET a = 1\nWHERE b = 2", {"UPDATE t\nSET a = 1\nWHERE b = 2"}},
      {"INSERT INTO t (a)\nSELECT b FROM u\nSELECT 1", {"INSERT INTO t (a)\nSELECT b FROM u", "SELECT 1"}},
      {"SELECT a FROM t\nUNION ALL\nSELECT a FROM u", {"SELECT a FROM t\nUNION ALL\nSELECT a FROM u"}},
      {"SELECT a FROM t WHERE a IN (\nSELECT a FROM u)", {"SELECT a FROM t WHERE a IN (\nSELECT a FROM u)"}},
      {"ALTER TABLE t\nALTER COLUMN a int\nALTER TABLE t\nDROP COLUMN b\nALTER DATABASE d\nSET SINGLE_USER",
       {"ALTER TABLE t\nALTER COLUMN a int", "ALTER TABLE t\nDROP COLUMN b", "ALTER DATABASE d\nSET SINGLE_USER"}},
      {"SELECT CASE\nWHEN a = 1 THEN 2 END\nFROM t", {"SELECT CASE\nWHEN a = 1 THEN 2 END\nFROM t"}},
      {"CREATE TRIGGER tr AFTER INSERT ON t\nBEGIN\nUPDATE t SET a = 1\nDELETE FROM u\nEND",
       {"CREATE TRIGGER tr AFTER INSERT ON t\nBEGIN\nUPDATE t SET a = 1\nDELETE FROM u\nEND"}},
      {"CREATE VIEW v AS\nSELECT a FROM t", {"CREATE VIEW v AS\nSELECT a FROM t"}},
      {"IF 1 = 1\nSELECT 1", {"IF 1 = 1\nSELECT 1"}},
      {"ALTER DATABASE d SET SINGLE_USER WITH\nROLLBACK IMMEDIATE",
       {"ALTER DATABASE d SET SINGLE_USER WITH\nROLLBACK IMMEDIATE"}},
      {"WITH c AS (SELECT 1 AS a)\nSELECT a FROM c\nSELECT 2",
       {"WITH c AS (SELECT 1 AS a)\nSELECT a FROM c", "SELECT 2"}},
      // Not first on its line: one statement, as before.
      {"SELECT 1 SELECT 2", {"SELECT 1 SELECT 2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitStatements(c.batch), c.statements) << c.batch;
}

// Inside a literal, a doubled quote stands for one quote, so 'O''Brien''' lexes to O'Brien'. An
// unclosed quote or bracket makes tokenize throw DbError.
TEST(Tsql, DoubledQuotesAreOneQuoteAndAnOpenLiteralIsAnError) {
  const QVector<Token> w = words("UPDATE t SET a = 'O''Brien'''");
  ASSERT_EQ(w.last().kind, Token::String);
  EXPECT_EQ(w.last().value, "O'Brien'");
  EXPECT_THROW(tokenize("SELECT 'open"), data::DbError);
  EXPECT_THROW(tokenize("SELECT [open"), data::DbError);
}

// The forms SQL Server's own scripts write a table in: each must give an identity column the
// server fills and a text column that compares without case.
TEST(Tsql, CreateTableFormsOfSqlServerScripts) {
  // Forms covered: an inline PRIMARY KEY, bracketed names and types with a spaced IDENTITY (1, 1),
  // NOT NULL before IDENTITY, a table-level PRIMARY KEY constraint, ON [PRIMARY] and TEXTIMAGE_ON
  // clauses, and a bare IDENTITY on a column that is not the key.
  const char* const forms[] = {
      "CREATE TABLE t (id int IDENTITY(1,1) NOT NULL PRIMARY KEY, navn varchar(100) NULL)",
      "CREATE TABLE [dbo].[t] ([id] [int] IDENTITY (1, 1) NOT NULL, [navn] [varchar] (100) NULL)",
      "CREATE TABLE t (id int NOT NULL IDENTITY(1,1) PRIMARY KEY, navn nvarchar(100))",
      "CREATE TABLE t (id int IDENTITY(1,1) NOT NULL, navn varchar(100),\n"
      "  CONSTRAINT PK_t PRIMARY KEY CLUSTERED (id))",
      "CREATE TABLE [dbo].[t] (\n\t[id] [int] IDENTITY (1, 1) NOT NULL ,\n"
      "\t[navn] [varchar] (100) COLLATE Danish_Norwegian_CI_AS NULL ,\n\t[notat] [ntext] NULL ,\n"
      "\tCONSTRAINT [PK_t] PRIMARY KEY  CLUSTERED ([id]) ON [PRIMARY]\n) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]",
      "CREATE TABLE t (kode varchar(10) PRIMARY KEY, id int IDENTITY, navn char(100))",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    // A Server is built inside the loop, so each form creates t on its own server.
    sqlfix::Server s;
    auto c = mssql::openAdminConnection("TAVLUND", "tl2002");
    ASSERT_NO_THROW(c->exec(form));
    c->exec("INSERT INTO t (navn) VALUES ('Ærlig')");
    c->exec("INSERT INTO t (navn) VALUES ('Øst')");
    // Two inserts that name no id must give ids 1 and 2, which shows that the identity column is
    // filled.
    EXPECT_EQ(c->lastInsertId(), 2);
    // 'øST' finds 'Øst', so the comparison ignores case for non-ASCII letters as well.
    EXPECT_EQ(sqlfix::scalar(*c, "SELECT id FROM t WHERE navn = 'øST'").toInt(), 2);
  }
}
