/*
 * Runs the TLSQLSERVER command-line tool as a child process and checks its exit codes, standard
 * output and standard error. The helper `tool` starts one command, waits for it and returns its
 * exit code with both output streams decoded as UTF-8. The first test makes an instance and a
 * database, runs a script, queries it, lists an open session, stops and restarts the instance, and
 * checks that bad invocations fail with a message. The second test runs a script whose statements
 * have no separators.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "tests/platform/sqlserver/server_fixture.h"

namespace {

// `code` is the tool's exit code, or -1 when Qt reports that the process did not exit normally.
struct ToolRun {
  int code;
  QString out, err;
};

// Waits at most 30 seconds, then reads whatever both streams hold.
ToolRun tool(const QStringList& args) {
  QProcess p;
  p.start(TLSQLSERVER, args);
  p.waitForFinished(30000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(TlSqlServerTool, SetsUpAnInstanceRunsScriptsAndListsSessions) {
  fixtures::TempMachine m;
  // The instance is created as "tavlund" and later named "TAVLUND", and the database is later
  // queried as "tlkalk2", so these tests require names to match without regard to case.
  EXPECT_EQ(tool({"create-instance", "tavlund", "--sa-password", "Lur4pis!"}).code, 0);
  EXPECT_EQ(tool({"create-database", "TAVLUND", "TLKalk2"}).code, 0);
  // The GO line ends the first batch, the semicolon inside 'Hytte; tak' must not split a
  // statement, and the last INSERT has no semicolon at all.
  const QString script =
      m.writeFile("seed.sql",
                  "CREATE TABLE Prosjekter (id_prosjekt int IDENTITY(1,1) PRIMARY KEY, prosjektnavn nvarchar(50));\n"
                  "GO\nINSERT INTO Prosjekter (prosjektnavn) VALUES (N'Hytte; tak');\n"
                  "INSERT INTO Prosjekter (prosjektnavn) VALUES ('Garasje')\nGO\n");
  EXPECT_EQ(tool({"exec", "tavlund", "TLKalk2", "-f", script}).code, 0);
  const ToolRun r = tool({"exec", "tavlund", "tlkalk2", "SELECT * FROM Prosjekter ORDER BY id_prosjekt"});
  EXPECT_EQ(r.code, 0);
  // Output is a tab-separated header of column names followed by one line per row, and the N
  // prefix of the literal does not reach the stored value.
  EXPECT_EQ(r.out, "id_prosjekt\tprosjektnavn\n1\tHytte; tak\n2\tGarasje\n");

  {
    // Holds a connection to TLKalk2 open; "ready" confirms that it is connected before the
    // sessions are listed.
    sqlfix::Holder h(QString(sqlfix::kTotal).replace("tl2002", "TLKalk2"));
    ASSERT_EQ(h.first(), "ready");
    const ToolRun s = tool({"sessions", "TAVLUND"});
    EXPECT_EQ(s.code, 0);
    // A session line holds, tab-separated, the holder's process id, the database, the login and
    // the program name.
    EXPECT_TRUE(s.out.contains(QStringLiteral("\t%1\tTLKalk2\tsa\tsession_helper").arg(h.pid())))
        << s.out.toStdString();
    // Stopping the instance cuts open connections, so the holder's next command reports a network
    // error.
    EXPECT_EQ(tool({"stop", "TAVLUND"}).code, 0);
    EXPECT_TRUE(h.command("exec SELECT 1").contains("General network error"));
  }
  EXPECT_THROW(mssql::openConnection(QString(sqlfix::kTotal).replace("tl2002", "TLKalk2")), data::DbError);
  EXPECT_EQ(tool({"start", "TAVLUND"}).code, 0);
  EXPECT_NO_THROW(mssql::openConnection(QString(sqlfix::kTotal).replace("tl2002", "TLKalk2")));

  // Each call must fail: an unknown table, an unknown instance, a second create-instance of
  // "tavlund" (made above), and sessions with no instance.
  for (const QStringList& bad : {QStringList{"exec", "tavlund", "TLKalk2", "SELECT * FROM mangler"},
                                 QStringList{"create-database", "ukjent", "x"},
                                 QStringList{"create-instance", "tavlund"}, QStringList{"sessions"}}) {
    const ToolRun b = tool(bad);
    EXPECT_NE(b.code, 0) << bad.join(' ').toStdString();
    // A failure must also leave a message on standard error.
    EXPECT_FALSE(b.err.isEmpty());
  }
}

// Statements with no semicolons or GO lines must still run one by one, while an INSERT whose
// VALUES is on the next line and an UPDATE with SET and WHERE on lines of their own stay whole.
TEST(TlSqlServerTool, RunsAScriptWhoseStatementsStandOnLinesOfTheirOwn) {
  fixtures::TempMachine m;
  ASSERT_EQ(tool({"create-instance", "tavlund"}).code, 0);
  ASSERT_EQ(tool({"create-database", "TAVLUND", "TLKalk2"}).code, 0);
  const QString script = m.writeFile("seed.sql",
                                     "CREATE TABLE Prosjekter (id int IDENTITY(1,1) PRIMARY KEY, navn nvarchar(50))\n"
                                     "INSERT INTO Prosjekter (navn) VALUES (N'Hytte')\n"
                                     "INSERT INTO Prosjekter (navn)\n  VALUES ('Garasje')\n"
                                     "UPDATE Prosjekter\nSET navn = 'Garasje 2'\nWHERE id = 2\n");
  const ToolRun seeded = tool({"exec", "tavlund", "TLKalk2", "-f", script});
  EXPECT_EQ(seeded.code, 0) << seeded.err.toStdString();
  const ToolRun r = tool({"exec", "tavlund", "tlkalk2", "SELECT * FROM Prosjekter ORDER BY id"});
  // 'Garasje 2' in row 2 shows that the three-line UPDATE ran as one statement.
  EXPECT_EQ(r.out, "id\tnavn\n1\tHytte\n2\tGarasje 2\n");
}
