/*
 * Drives the SQL Server client against the fixture's instance: connection strings open or fail
 * with the server's own messages, the instance shows in the registry and on disk, and sessions run
 * ordinary T-SQL, transactions, `use master`, NUL-bearing batches and sp_attach_db. Each test
 * builds a fresh sqlfix::Server, so each starts from one seeded kontakt row (postnr 0150) and one
 * tl_system row.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/machine/registry.h"
#include "platform/machine/system.h"
#include "tests/platform/sqlserver/server_fixture.h"

using sqlfix::kTotal;

namespace {

// Folds an open attempt into one string, "opened" or the DbError text, so one contains() check
// covers both outcomes; the returned connection is dropped at once.
QString openError(const QString& cs) {
  try {
    mssql::openConnection(cs);
    return "opened";
  } catch (const data::DbError& e) {
    return QString::fromUtf8(e.what());
  }
}

}  // namespace

TEST(SqlServerClient, ConnectionStringsOpenOrFailWithTheServersMessage) {
  sqlfix::Server s;
  // The second login's password holds ";", a double quote and a single quote, so the quoted cases
  // below open only if each quoting style is unescaped exactly.
  mssql::createLogin("TAVLUND", "tlbruker", "hemmelig");
  mssql::createLogin("TAVLUND", "sitat", "a;b\"c'd");
  const QString noServer = "SQL Server does not exist or access denied.";
  const struct {
    QString cs;
    QString expected;  // "opened" or a part of the message
  } cases[] = {
      {kTotal, "opened"},
      // Keys in any case and order, blanks around "=", unknown keys ignored.
      {"  initial catalog = TL2002 ; password=Lur4pis!;Extra=1;DATA SOURCE=(LOCAL)\\Tavlund ;user "
       "id=sa;provider=sqloledb",
       "opened"},
      {"Provider=SQLOLEDB.1;Data Source=" + machine::computerName().toUpper() +
           "\\TAVLUND;Initial Catalog=tl2002;Integrated Security=SSPI;",
       "opened"},
      {"Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=.\\tavlund;Initial Catalog=tl2002;User "
       "ID=tlbruker;Password=hemmelig",
       "opened"},
      {"Provider=SQLOLEDB.1;Data Source=localhost\\tavlund;User ID=sa;Password=Lur4pis!", "opened"},  // master
      {QString(kTotal).replace("Lur4pis!", "feil"), "Login failed for user 'sa'."},
      {"Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1\\tavlund;Initial Catalog=tl2002;User "
       "ID=sa",
       "Login failed for user 'sa'."},
      {QString(kTotal).replace("User ID=sa", "User ID=ukjent"), "Login failed for user 'ukjent'."},
      {QString(kTotal).replace("tl2002", "TLKalk2"), "Cannot open database \"TLKalk2\" requested by the login."},
      {QString(kTotal).replace("127.0.0.1", "server2"), noServer},
      {QString(kTotal).replace("\\tavlund", "\\annen"), noServer},
      {QString(kTotal).replace("\\tavlund", ""), noServer},  // no default instance here
      // Quoted values may hold ";" and their own quote doubled.
      {"Provider=SQLOLEDB.1;Data Source=(local)\\tavlund;User ID=sitat;Password=\"a;b\"\"c'd\";Initial Catalog=tl2002",
       "opened"},
      {"Provider=SQLOLEDB.1;Data Source=(local)\\tavlund;User ID=sitat;Password='a;b\"c''d'", "opened"},
      {"Provider=SQLOLEDB.1;Data Source=(local)\\tavlund;User ID=sitat;Password=a;b\"c'd",
       "Login failed for user 'sitat'."},
      {QString(kTotal).replace("SQLOLEDB.1", "Microsoft.Jet.OLEDB.4.0"),
       "Provider 'Microsoft.Jet.OLEDB.4.0' cannot be found"},
  };
  // A case passes when its expected text occurs in the result. The text after << is built only
  // when the check fails, so a failing case opens a second time to print what it got.
  for (const auto& c : cases) EXPECT_TRUE(openError(c.cs).contains(c.expected)) << c.cs << "\n -> " << openError(c.cs);

  // Stopping by the lower-case name and starting by the upper-case one act on the same instance:
  // while stopped, the full string gets the same message as a wrong host, and after the restart it
  // opens again.
  mssql::stopInstance("tavlund");
  EXPECT_TRUE(openError(kTotal).contains(noServer));
  mssql::startInstance("TAVLUND");
  EXPECT_EQ(openError(kTotal), "opened");
}

TEST(SqlServerClient, InstanceLooksLikeAnInstallationInTheRegistryAndOnDisk) {
  sqlfix::Server s;
  // A second instance is appended, upper-cased and comma-separated, to InstalledInstances; the key
  // lookups after it also work with a lower-case instance name and a leading backslash.
  mssql::createInstance("Prisverk");
  machine::RegistryKey reg(machine::RootKey::LocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly("SOFTWARE\\Microsoft\\Microsoft SQL Server"));
  EXPECT_EQ(reg.readString("InstalledInstances"), "TAVLUND,PRISVERK");
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\tavlund\\Setup"));
  EXPECT_EQ(reg.readString("SQLPath"), mssql::instanceFolder("tavlund"));
  EXPECT_TRUE(reg.readString("ProductCode").startsWith("{"));
  EXPECT_TRUE(QFileInfo(mssql::instanceFolder("TAVLUND") + "/Backup").isDir());
  EXPECT_TRUE(QFileInfo(mssql::instanceFolder("TAVLUND") + "/Data").isDir());
  EXPECT_THROW(mssql::createInstance("tavlund"), data::DbError);

  // The data location does not depend on the registry.
  reg.openKey("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\TAVLUND\\Setup", false);
  // With SQLPath deleted the connection still opens, so the server finds its data folder without
  // this value.
  reg.deleteValue("SQLPath");
  EXPECT_EQ(openError(kTotal), "opened");
}

TEST(SqlServerClient, OrdinaryTsqlOnTheContactTables) {
  sqlfix::Server s;
  auto c = mssql::openConnection(kTotal);
  // The doubled quote stores one apostrophe. The seed row took identity 1, so this insert gets 2,
  // and lastInsertId and SCOPE_IDENTITY() agree on it.
  EXPECT_EQ(c->exec("INSERT INTO kontakt (navn, postnr) VALUES (N'O''Hara', '5003')"), 1);
  const qint64 id = c->lastInsertId();
  EXPECT_EQ(id, 2);
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT SCOPE_IDENTITY()").toLongLong(), id);
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT navn FROM kontakt WHERE (kontakt_id =2)").toString(), "O'Hara");
  // Text compares without case, Norwegian letters included; identifiers in any case.
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT KONTAKT_ID FROM Kontakt WHERE navn = 'åse ødegård'").toInt(), 1);
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT TOP 1 navn FROM kontakt ORDER BY navn").toString(), "O'Hara");  // Å after O
  // Named parameters in both spellings.
  EXPECT_EQ(c->query("SELECT * FROM kontakt WHERE postnr = @p OR navn = :n", {{"p", "5003"}, {"n", "x"}}).rows.size(),
            1);
  // Only the seed row has postnr 0150; column 0 is kontakt_id, so column 1 is navn, and each
  // column reports its table.
  const data::ResultSet rs = c->query("SELECT * FROM kontakt WHERE postnr = @p", {{"p", "0150"}});
  ASSERT_EQ(rs.rows.size(), 1);
  EXPECT_EQ(rs.columns[1].name, "navn");
  EXPECT_EQ(rs.columns[1].table, "kontakt");
  // tl2002 is dbid 5 and master dbid 1; the sessions tests find tl2002's sessions by dbid 5.
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT dbid from master.dbo.sysdatabases where name ='TL2002' ").toInt(), 5);
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT name FROM master.dbo.sysdatabases WHERE dbid = 1").toString(), "master");
  EXPECT_THROW(c->exec("INSERT INTO mangler VALUES(1)"), data::DbError);
  // A failed statement leaves the session usable.
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT COUNT(*) FROM kontakt").toInt(), 2);
}

TEST(SqlServerClient, TransactionsAndUseMaster) {
  sqlfix::Server s;
  auto c = mssql::openConnection(kTotal);
  c->beginTransaction();
  c->exec("DELETE FROM kontakt");
  c->rollback();
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT COUNT(*) FROM kontakt").toInt(), 1);
  // `use master` switches the session's database: unqualified sysdatabases now resolves there and
  // lists five databases, while kontakt, which exists only in tl2002, is no longer found.
  c->exec("use master");
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT COUNT(*) FROM sysdatabases").toInt(), 5);
  EXPECT_THROW(c->query("SELECT * FROM kontakt"), data::DbError);
}

TEST(SqlServerClient, ABatchWithANulIsAnErrorAndChangesNothing) {
  sqlfix::Server s;
  auto c = mssql::openConnection(kTotal);
  // A NUL at the end, between two statements, or inside a string literal: each batch throws and
  // postnr stays 0150, so a batch is refused before any statement of it runs.
  for (const QString& batch : {QString("UPDATE kontakt SET postnr = '9999'") + QChar(0),
                               QString("UPDATE kontakt SET postnr = '9999';") + QChar(0) + "SELECT 1",
                               QString("UPDATE kontakt SET postnr = '99") + QChar(0) + "99'"}) {
    EXPECT_THROW(c->exec(batch), data::DbError);
    EXPECT_EQ(sqlfix::scalar(*c, "SELECT postnr FROM kontakt").toString(), "0150");
  }
  // The length 40 keeps the NUL; without a length the byte array would stop at it. The batch
  // before GO is valid alone, yet the script throws and postnr is unchanged, so the whole script
  // is rejected before its first batch runs.
  const QString script = s.machine.writeFile("nul.sql", QByteArray("UPDATE kontakt SET postnr = '9999'\nGO\n\0\n", 40));
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_THROW(mssql::execScript("TAVLUND", "tl2002", QString::fromUtf8(f.readAll())), data::DbError);
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT postnr FROM kontakt").toString(), "0150");
}

TEST(SqlServerClient, AttachRegistersAnExistingDataFile) {
  sqlfix::Server s;
  const QString file = s.machine.path("Tavlund/Data/tl_data.mdf");
  // QFile::copy makes no folders, so the target's folder is created first.
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile::copy(mssql::databaseFile("TAVLUND", "tl2002"), file);
  auto m = mssql::openConnection(sqlfix::kMaster);
  m->exec("use master");
  // sp_attach_db registers the copied file as tl2003, which then holds tl2002's seed rows;
  // attaching the same name again, or a file that does not exist, throws.
  m->exec("sp_attach_db 'tl2003', '" + file + "'");
  EXPECT_EQ(sqlfix::scalar(*m, "SELECT name FROM master.dbo.sysdatabases WHERE name='tl2003'").toString(), "tl2003");
  auto c = mssql::openConnection(QString(kTotal).replace("tl2002", "tl2003"));
  EXPECT_EQ(sqlfix::scalar(*c, "SELECT info FROM tl_system").toString(), "/data/dokumenter");
  EXPECT_THROW(m->exec("sp_attach_db 'tl2003', '" + file + "'"), data::DbError);
  EXPECT_THROW(m->exec("sp_attach_db 'tl2004', '/finnes/ikke.mdf'"), data::DbError);
}
