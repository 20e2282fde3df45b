/*
 * Runs the connection and server helpers against a live SQL Server instance from the sqlfix
 * fixture, which also supplies a temporary machine and a scripted dialog service. Cases cover
 * logging in, reading the document folder from the database, asking about master and databases,
 * and starting a stopped instance. One case repairs a connection by attaching a data file left in
 * a product folder. Three of the four tests end by checking that no session on the instance is
 * left open, so each helper they call must close the connections it opens, failed attempts
 * included.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/machine/registry.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"
#include "tests/fixtures/hive_text.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/temp_machine.h"
#include "tests/platform/sqlserver/server_fixture.h"

namespace {

const QString kFamily = "SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul";

// A machine with the instance TAVLUND (sa's password "pw") holding Tavlund Total's database.
using ServerMachine = sqlfix::Instance;

// Builds the default-provider string for an SQL login as sa, the shape most cases below connect
// with.
QString totalString(const QString& server, const QString& database, const QString& password) {
  return BuildDefaultConnectionString(server, database, "sa", password, false);
}

TEST(TavlundSqlServer, TestConnection) {
  ServerMachine s{"pw"};
  // An instance that exists but is stopped, so its failure is tried apart from an unknown
  // instance.
  mssql::createInstance("STOPPET", "pw");
  mssql::stopInstance("STOPPET");
  // Logins whose passwords hold a semicolon, a double quote and apostrophes; the cases prove that
  // the built string still carries the right password to the server.
  mssql::createLogin("TAVLUND", "sitat", "a;b\"c");
  mssql::createLogin("TAVLUND", "apostrof", "'hemmelig'");
  const QList<std::pair<QString, bool>> cases = {
      {totalString("(local)\\tavlund", "tl2002", "pw"), true},
      {totalString("127.0.0.1\\TAVLUND", "master", "pw"), true},
      {totalString("(local)\\tavlund", "tl2002", "feil"), false},
      // A password with ";" and a quote is quoted in the string and still logs in.
      {BuildDefaultConnectionString("(local)\\tavlund", "tl2002", "sitat", "a;b\"c", false), true},
      {BuildDefaultConnectionString("(local)\\tavlund", "tl2002", "apostrof", "'hemmelig'", false), true},
      {totalString("(local)\\tavlund", "tl2002", ""), false},
      {totalString("(local)\\tavlund", "mangler", "pw"), false},
      {totalString("annenmaskin\\tavlund", "tl2002", "pw"), false},
      {totalString("(local)\\ukjent", "tl2002", "pw"), false},
      {totalString("(local)\\stoppet", "tl2002", "pw"), false},
      {"", false},
  };
  for (const auto& [connection, expected] : cases) {
    SCOPED_TRACE(connection.toStdString());
    // Cleared per string so the message count below belongs to that string alone.
    s.dialogs.clear();
    // Each string is tried twice. Without messages, nothing may be shown. With messages, a failure
    // shows exactly one text: the fixed prefix and then the server's own reason.
    EXPECT_EQ(TestConnection(connection, 5, false), expected);
    EXPECT_TRUE(s.dialogs.texts().isEmpty());
    EXPECT_EQ(TestConnection(connection, 5, true), expected);
    if (expected) {
      EXPECT_TRUE(s.dialogs.texts().isEmpty());
    } else {
      ASSERT_EQ(s.dialogs.texts().size(), 1);
      EXPECT_TRUE(
          s.dialogs.lastText().startsWith("Kunne ikke koble til database serveren!\n\nFeilmelding fra systemet:\n"));
      EXPECT_GT(s.dialogs.lastText().size(), 60);  // the server's reason follows
    }
  }
  // Every attempt, the failed ones included, must have closed its session.
  EXPECT_TRUE(mssql::listSessions("TAVLUND").isEmpty());
}

TEST(TavlundSqlServer, DocumentFolderWithAndWithoutTheRow) {
  ServerMachine s{"pw"};
  // The install folder comes from the family key, and only its DATA folder exists, so the default
  // document folder has to be created below it.
  s.machine.writeHklm(fixtures::regeditText({{kFamily, "InstallDir", s.machine.path("tlt")}}));
  QDir().mkpath(s.machine.path("tlt/DATA"));
  const QString connection = totalString("(local)\\tavlund", "tl2002", "pw");
  // An empty tl_system table: with no DokumentKatalog row the folder falls back to
  // <install>/DATA/dokumenter, which the call creates.
  mssql::execScript("TAVLUND", "tl2002", "CREATE TABLE tl_system (beskrivelse VARCHAR(50), info VARCHAR(255))");
  EXPECT_EQ(GetDocumentFolder(connection), s.machine.path("tlt/DATA/dokumenter"));
  EXPECT_TRUE(QFileInfo(s.machine.path("tlt/DATA/dokumenter")).isDir());

  // Once a DokumentKatalog row exists, its path wins over the default and is created too.
  mssql::execScript(
      "TAVLUND", "tl2002",
      "INSERT INTO tl_system (beskrivelse, info) VALUES ('DokumentKatalog', '" + s.machine.path("dok/ny") + "')");
  EXPECT_EQ(GetDocumentFolder(connection), s.machine.path("dok/ny"));
  EXPECT_TRUE(QFileInfo(s.machine.path("dok/ny")).isDir());

  // No table: the database cannot answer, nothing is made.
  mssql::createDatabase("TAVLUND", "tom");
  // The default folder is removed first so the check below can see that the failed call made
  // nothing.
  QDir(s.machine.path("tlt/DATA/dokumenter")).removeRecursively();
  EXPECT_EQ(GetDocumentFolder(totalString("(local)\\tavlund", "tom", "pw")), "");
  EXPECT_FALSE(QFileInfo::exists(s.machine.path("tlt/DATA/dokumenter")));
  EXPECT_TRUE(mssql::listSessions("TAVLUND").isEmpty());
}

TEST(TavlundSqlServer, ServerQueriesAndStart) {
  ServerMachine s{"pw"};
  EXPECT_TRUE(CanOpenMaster("(local)\\tavlund", "tl2002", "sa", "pw", false));
  EXPECT_FALSE(CanOpenMaster("(local)\\tavlund", "tl2002", "sa", "feil", false));
  EXPECT_TRUE(DatabaseExists("(local)\\tavlund", "TL2002", "sa", "pw", false));
  // Names are compared ignoring case, and a name carrying quote-and-OR text finds nothing rather
  // than matching every database.
  EXPECT_FALSE(DatabaseExists("(local)\\tavlund", "tl2002' OR '1'='1", "sa", "pw", false));
  EXPECT_FALSE(DatabaseExists("(local)\\tavlund", "mangler", "sa", "pw", false));

  mssql::stopInstance("TAVLUND");
  EXPECT_FALSE(TestConnection(totalString("(local)\\tavlund", "tl2002", "pw"), 5, false));
  // Starting works with the instance named in any case, and again on an instance already running,
  // without any message.
  EXPECT_TRUE(StartSqlServer("(local)\\Tavlund", "tl2002", "sa", "pw", false, true));
  EXPECT_TRUE(TestConnection(totalString("(local)\\tavlund", "tl2002", "pw"), 5, false));
  EXPECT_TRUE(StartSqlServer("(local)\\tavlund", "tl2002", "sa", "pw", false, true));  // already running
  EXPECT_TRUE(s.dialogs.texts().isEmpty());

  // The last argument decides the message: an unknown instance with it off fails silently, while
  // another machine with it on shows the single start failure text.
  EXPECT_FALSE(StartSqlServer("(local)\\ukjent", "tl2002", "sa", "pw", false, false));
  EXPECT_FALSE(StartSqlServer("annenmaskin\\tavlund", "tl2002", "sa", "pw", false, true));
  EXPECT_EQ(s.dialogs.texts(), QStringList{"SQLServer start failed."});
  // An instance's backup folder is its own folder plus "/Backup".
  EXPECT_EQ(GetSqlServerBackupDir(GetServerInstanceName("(local)\\TAVLUND")),
            mssql::instanceFolder("TAVLUND") + "/Backup");
}

TEST(TavlundSqlServer, RepairAttachesTheMissingDatabase) {
  ServerMachine s{"pw"};
  // A database file from elsewhere stands for the file the installer left behind.
  mssql::createDatabase("TAVLUND", "kilde");
  mssql::execScript("TAVLUND", "kilde", "CREATE TABLE tl_system (beskrivelse VARCHAR(50), info VARCHAR(255))");
  QDir().mkpath(s.machine.path("pv2/Data"));
  // The copy lands in pv2/Data under the file name that the repair attaches for TLKalk2.
  QFile::copy(mssql::databaseFile("TAVLUND", "kilde"), s.machine.path("pv2/Data/TLKalk2_data.mdf"));
  machine::RegistryKey reg(machine::RootKey::LocalMachine);  // beside the instance's own keys
  ASSERT_TRUE(reg.openKey("\\" + kFamily, true));
  reg.writeString("TLPrisverk2_InstallDir", s.machine.path("pv2"));
  // The INI names the server and sa's password but no database, so TLKalk2 comes from the reader's
  // own default.
  s.machine.writeFile("pv2/tlkalk.ini", "[db]\r\ndatasrc=(local)\\tavlund\r\npwd=pw\r\n");

  bool online = false, winLogon = false;
  QString server, database, user, password;
  // With the instance stopped and TLKalk2 never attached, only the repair (last argument true) can
  // make the returned string connect: it must start the server and attach the copied file, and do
  // so without a message.
  mssql::stopInstance("TAVLUND");
  const QString connection =
      GetPrisverk2Connection(s.machine.path("pv2"), online, server, database, user, password, winLogon, true);
  EXPECT_FALSE(connection.isEmpty());
  EXPECT_EQ(database, "TLKalk2");
  EXPECT_TRUE(TestConnection(connection, 5, false));
  EXPECT_TRUE(s.dialogs.texts().isEmpty()) << s.dialogs.texts().join("|").toStdString();

  // A database with no file to attach: the message, and nothing returned.
  s.machine.writeFile("tlt/Bin/tavlund.ini", "[db]\r\ndatasrc=(local)\\tavlund\r\ndatabase=annen\r\npwd=pw\r\n");
  EXPECT_EQ(GetTotalConnection(s.machine.path("tlt/Bin"), online, server, database, user, password, winLogon, true),
            "");
  // The failed call leaves the out-values as the previous call set them, so database still holds
  // "TLKalk2" rather than the INI's "annen".
  EXPECT_EQ(database, "TLKalk2");
  ASSERT_EQ(s.dialogs.texts().size(), 1);
  EXPECT_TRUE(s.dialogs.lastText().startsWith("Programmet får kontakt med SQL Serveren"));
  EXPECT_TRUE(mssql::listSessions("TAVLUND").isEmpty());
}

}  // namespace
