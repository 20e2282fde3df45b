/*
 * Checks how connection settings are read, written and turned into strings by GetTotalConnection,
 * GetPrisverkConnection and GetPrisverk2Connection. Each settings case builds a temporary machine
 * with registry values and INI files, and presets the out-values to kUnchanged. It then calls the
 * reader for its product and compares the returned string, the online flag, the five out-values,
 * the INI left on disk and any message. Further cases cover an INI written once and then preferred
 * over the registry, the string builder's quoting and defaults, which server names count as this
 * computer, and how the instance name is taken out.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/machine/system.h"
#include "platform/ui/scripted_dialogs.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"
#include "tests/fixtures/hive_text.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/temp_machine.h"

namespace {

const QString kFamily = "SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul";
const QString kUnchanged = "uendret";

// A missing or unreadable file reads as an empty string, which differs from every expected INI
// text.
QString readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Picks which of the three readers a settings case calls.
enum class Product { Total, Prisverk, Prisverk2 };

struct SettingsCase {
  const char* name;
  Product product;
  QList<fixtures::RegValue> hklm;
  QList<std::pair<QString, QByteArray>> files;  // below the temp root; "{root}" in the text is replaced
  QString folder;                               // below the temp root
  QString expected;                             // "{root}" replaced
  // The online flag the reader must report.
  bool online;
  QStringList values;  // server, database, user, password, winLogon ("1"/"0"); kUnchanged when untouched
  QString iniAfter;    // file below the temp root and its expected text; "" when not checked
  QString iniText;
  QString message;  // the one message shown, "" for none
};

// The string for an SQL login without a password: no Password key, Persist Security Info=False and
// no kTail.
const QString kSecondFormLocal =
    "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=(local)\\TAVLUND;Initial Catalog=tl2002;User ID=sa";
// Appended after the password whenever one is set, as every case with a password shows.
const QString kTail =
    ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Use Encryption for Data=False;"
    "Tag with column collation when possible=False";
// Returned when the central INI has no ConnectionString; its keys come in another order than
// BuildConnectionString's, and its catalog stays "tlkalk" even when the database is TLKalk2.
const QString kCentralDefault =
    "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=tlkalk;Data Source=127.0.0.1\\tavlund";

QList<SettingsCase> settingsCases() {
  return {
      {"missing INI, no registry key: written from the registry defaults",
       Product::Total,
       {},
       {},
       "tlt/Bin",
       kSecondFormLocal,
       false,
       {"(local)\\TAVLUND", "tl2002", "sa", "", "0"},
       "tlt/Bin/tavlund.ini",
       "[db]\r\ndatasrc=(local)\\TAVLUND\r\ndatabase=tl2002\r\nuid=sa\r\npwd=\r\nwinlogon=0\r\n",
       ""},
      {"missing INI, registry values, folder with trailing separator",
       Product::Total,
       {{kFamily, "DataSource", "SRV\\Inst"},
        {kFamily, "SQLUser", "bruker"},
        {kFamily, "SQLPassword", "hemmelig"},
        {kFamily, "winlogon", "1"}},
       {},
       "tlt/Bin/",
       "Provider=SQLOLEDB.1;Data Source=SRV\\Inst;Initial Catalog=tl2002;Integrated Security=SSPI;",
       false,
       {"SRV\\Inst", "tl2002", "bruker", "hemmelig", "1"},
       "tlt/Bin/tavlund.ini",
       "[db]\r\ndatasrc=SRV\\Inst\r\ndatabase=tl2002\r\nuid=bruker\r\npwd=hemmelig\r\nwinlogon=1\r\n",
       ""},
      {"registry winlogon other than \"1\" is a SQL login",
       Product::Total,
       {{kFamily, "winlogon", "true"}, {kFamily, "SQLPassword", "pw"}},
       {},
       "tlt/Bin",
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=(local)\\TAVLUND;Initial Catalog=tl2002;"
       "User ID=sa;Password=pw" +
           kTail,
       false,
       {"(local)\\TAVLUND", "tl2002", "sa", "pw", "0"},
       "",
       "",
       ""},
      {"empty db section gives the default password",
       Product::Total,
       {},
       {{"tlt/Bin/tavlund.ini", "[db]\r\n"}},
       "tlt/Bin",
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=127.0.0.1\\tavlund;Initial Catalog=tl2002;"
       "User ID=sa;Password=Lur4pis!" +
           kTail,
       false,
       {"127.0.0.1\\tavlund", "tl2002", "sa", "Lur4pis!", "0"},
       "tlt/Bin/tavlund.ini",
       "[db]\r\n",
       ""},
      {"INI name in other case, own provider, empty pwd key is no password",
       Product::Total,
       {{kFamily, "DataSource", "ikke brukt"}},
       {{"tlt/Bin/TAVLUND.INI", "[DB]\r\nDATASRC=pc\\x\r\ndatabase=annen\r\nuid=u\r\npwd=\r\nprovider=SQLNCLI\r\n"}},
       "tlt/Bin",
       "Provider=SQLNCLI;Persist Security Info=False;Data Source=pc\\x;Initial Catalog=annen;User ID=u",
       false,
       {"pc\\x", "annen", "u", "", "0"},
       "",
       "",
       ""},
      {"winlogon \"true\" is a SQL login",
       Product::Total,
       {},
       {{"tlt/Bin/tavlund.ini", "[db]\r\npwd=p\r\nwinlogon=true\r\n"}},
       "tlt/Bin",
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=127.0.0.1\\tavlund;Initial Catalog=tl2002;"
       "User ID=sa;Password=p" +
           kTail,
       false,
       {"127.0.0.1\\tavlund", "tl2002", "sa", "p", "0"},
       "",
       "",
       ""},
      {"winlogon \" 1\" is a SQL login",
       Product::Total,
       {},
       {{"tlt/Bin/tavlund.ini", "[db]\r\npwd=p\r\nwinlogon=\" 1\"\r\n"}},
       "tlt/Bin",
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=127.0.0.1\\tavlund;Initial Catalog=tl2002;"
       "User ID=sa;Password=p" +
           kTail,
       false,
       {"127.0.0.1\\tavlund", "tl2002", "sa", "p", "0"},
       "",
       "",
       ""},
      {"online version \"true\" is not online",
       Product::Total,
       {},
       {{"tlt/Bin/tavlund.ini", "[Config]\r\nOnlineVersion=true\r\n[db]\r\npwd=\r\n"}},
       "tlt/Bin",
       "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1\\tavlund;Initial Catalog=tl2002;"
       "User ID=sa",
       false,
       {"127.0.0.1\\tavlund", "tl2002", "sa", "", "0"},
       "",
       "",
       ""},
      {"online with central INI",
       Product::Total,
       {},
       {{"tlt/Bin/tavlund.ini", "[Config]\r\nOnlineVersion=1\r\nSystemIniPath={root}/sentral/system.ini\r\n"},
        {"sentral/system.ini", "[db]\r\nConnectionString=Provider=X;Data Source=sentral\r\n"}},
       "tlt/Bin",
       "Provider=X;Data Source=sentral",
       true,
       {"127.0.0.1\\tavlund", "tl2002", "sa", "", "0"},
       "",
       "",
       ""},
      {"online with central INI lacking the string",
       Product::Prisverk2,
       {},
       {{"pv2/tlkalk.ini", "[Config]\r\nOnlineVersion=1\r\nSystemIniPath={root}/sentral/system.ini\r\n"},
        {"sentral/system.ini", "[DB]\r\n"}},
       "pv2",
       kCentralDefault,
       true,
       {"127.0.0.1\\tavlund", "TLKalk2", "sa", "", "0"},
       "",
       "",
       ""},
      {"online without central INI: message, nothing returned",
       Product::Total,
       {},
       {{"tlt/Bin/tavlund.ini", "[Config]\r\nOnlineVersion=1\r\nSystemIniPath={root}/mangler/system.ini\r\n"}},
       "tlt/Bin",
       "",
       true,
       {kUnchanged, kUnchanged, kUnchanged, kUnchanged, kUnchanged},
       "",
       "",
       "Kunne ikke finne ini fil for online bruker, filnavn:\n{root}/mangler/system.ini"},
      {"Prisverk 1 without INI: written from the start values, registry ignored",
       Product::Prisverk,
       {{kFamily, "DataSource", "ikke brukt"}},
       {},
       "pv1",
       "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1\\tavlund;Initial Catalog=TLKalk;"
       "User ID=sa",
       false,
       {"127.0.0.1\\tavlund", "TLKalk", "sa", "", "0"},
       "pv1/tlkalk.ini",
       "[db]\r\ndatasrc=127.0.0.1\\tavlund\r\ndatabase=TLKalk\r\nuid=sa\r\npwd=\r\nwinlogon=0\r\n",
       ""},
      {"Prisverk 2 with INI and trailing separator",
       Product::Prisverk2,
       {},
       {{"pv2/tlkalk.ini", "[db]\r\nuid=kalk\r\npwd= \r\n"}},
       "pv2/",
       "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1\\tavlund;Initial Catalog=TLKalk2;"
       "User ID=kalk",
       false,
       {"127.0.0.1\\tavlund", "TLKalk2", "kalk", "", "0"},
       "",
       "",
       ""},
      {"folder missing: no INI can be written, the string is still built",
       Product::Prisverk,
       {},
       {},
       "finnes/ikke",
       "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=127.0.0.1\\tavlund;Initial Catalog=TLKalk;"
       "User ID=sa",
       false,
       {"127.0.0.1\\tavlund", "TLKalk", "sa", "", "0"},
       "",
       "",
       ""},
  };
}

// GetPrisverkConnection ignores a registry DataSource and writes a missing INI from its own start
// values. A missing folder gets no INI, but the string is still built. In online mode the string
// comes verbatim from ConnectionString in the [db] section of the INI at SystemIniPath. A missing
// central INI shows its path, returns nothing and leaves the out-values untouched.
TEST(Tavlundconnection, ProductConnectionSettings) {
  for (const SettingsCase& c : settingsCases()) {
    SCOPED_TRACE(c.name);
    fixtures::TempMachine m;
    ui::ScriptedDialogService dialogs;
    ui::ScopedDialogs scope(dialogs);
    const auto rooted = [&](QString s) { return s.replace("{root}", m.root()); };
    if (!c.hklm.isEmpty()) m.writeHklm(fixtures::regeditText(c.hklm));
    for (const auto& [file, text] : c.files) m.writeFile(file, rooted(QString::fromUtf8(text)).toUtf8());
    // Folder names starting with "finnes" are left uncreated so the reader meets a missing folder.
    if (!c.folder.startsWith("finnes")) QDir().mkpath(m.path(c.folder));

    bool online = !c.online;  // the call must set it either way
    // Every text out-value starts as kUnchanged so the case can tell which ones the reader
    // assigned.
    QString server = kUnchanged, database = kUnchanged, user = kUnchanged, password = kUnchanged;
    bool winLogon = false;
    const QString folder = m.path(c.folder);
    QString result;
    switch (c.product) {
      case Product::Total:
        result = GetTotalConnection(folder, online, server, database, user, password, winLogon, false);
        break;
      case Product::Prisverk:
        result = GetPrisverkConnection(folder, online, server, database, user, password, winLogon, false);
        break;
      case Product::Prisverk2:
        result = GetPrisverk2Connection(folder, online, server, database, user, password, winLogon, false);
        break;
    }
    EXPECT_EQ(result, rooted(c.expected));
    EXPECT_EQ(online, c.online);
    // winLogon has no unchanged state, so it is turned into "1" or "0" and compared only when the
    // case expects a value.
    const QString win = c.values[4] == kUnchanged ? kUnchanged : winLogon ? "1" : "0";
    EXPECT_EQ((QStringList{server, database, user, password, win}), c.values);
    if (!c.iniAfter.isEmpty()) {
      EXPECT_EQ(readAll(m.path(c.iniAfter)), c.iniText);
    }
    // Messages can name paths below the root, so the expected text is filled in the same way.
    EXPECT_EQ(dialogs.texts(), c.message.isEmpty() ? QStringList() : QStringList{rooted(c.message)});
  }
}

TEST(Tavlundconnection, MissingIniIsWrittenOnceAndThenRead) {
  fixtures::TempMachine m;
  // The password holds a semicolon, so the first string has to quote it.
  m.writeHklm(fixtures::regeditText({{kFamily, "SQLPassword", "a;b"}}));
  QDir().mkpath(m.path("tlt/Bin"));
  bool online = true, winLogon = false;
  QString server, database, user, password;
  const QString first =
      GetTotalConnection(m.path("tlt/Bin"), online, server, database, user, password, winLogon, false);
  // The registry no longer counts once the file is there.
  m.writeHklm(fixtures::regeditText({{kFamily, "SQLPassword", "annet"}}));
  EXPECT_EQ(GetTotalConnection(m.path("tlt/Bin/"), online, server, database, user, password, winLogon, false), first);
  // The out-value holds the password raw, and only the built string quotes it.
  EXPECT_EQ(password, "a;b");
  EXPECT_TRUE(first.contains(";Password=\"a;b\";")) << first.toStdString();
}

struct BuildCase {
  const char* provider;
  const char* server;
  const char* database;
  const char* user;
  const char* password;
  bool winLogon;
  QString expected;
};

TEST(Tavlundconnection, BuildConnectionString) {
  const QString tail = kTail;
  // winLogon gives integrated security and drops user and password. An empty or blank provider
  // becomes SQLOLEDB.1, while any other provider is kept with its blanks. An all-blank password
  // counts as none, but one with inner blanks is kept as given. A value holding a semicolon or
  // double quote is wrapped in double quotes with inner quotes doubled, so a;b"c gives "a;b""c". "
  // 'pw" is quoted too, while " p w " and o'neil stay bare.
  const QList<BuildCase> cases = {
      {"SQLOLEDB.1", "pc\\tavlund", "tl2002", "sa", "pw", true,
       "Provider=SQLOLEDB.1;Data Source=pc\\tavlund;Initial Catalog=tl2002;Integrated Security=SSPI;"},
      {"", "s", "d", "u", "", false,
       "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=s;Initial Catalog=d;User ID=u"},
      {"  ", "s", "d", "u", "pw", false,
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=s;Initial Catalog=d;User ID=u;Password=pw" + tail},
      {" MSDASQL ", "s", "d", "u", "   ", false,
       "Provider= MSDASQL ;Persist Security Info=False;Data Source=s;Initial Catalog=d;User ID=u"},
      {"SQLOLEDB.1", "s", "d", "u", " p w ", false,
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=s;Initial Catalog=d;User ID=u;Password= p w " +
           tail},
      // Values that would break the string are quoted; every other text stays as given.
      {"SQLOLEDB.1", "s", "d", "u", "a;b\"c", false,
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=s;Initial Catalog=d;User "
       "ID=u;Password=\"a;b\"\"c\"" +
           tail},
      {"SQLOLEDB.1", "s", "d", "u", " 'pw", false,
       "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=s;Initial Catalog=d;User ID=u;Password=\" 'pw\"" +
           tail},
      {"SQLOLEDB.1", "s", "d;x", "o'neil", "", false,
       "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=s;Initial Catalog=\"d;x\";User ID=o'neil"},
  };
  for (const BuildCase& c : cases)
    EXPECT_EQ(BuildConnectionString(c.provider, c.server, c.database, c.user, c.password, c.winLogon), c.expected)
        << c.password;
  // BuildDefaultConnectionString gives the same string as BuildConnectionString with an empty
  // provider.
  EXPECT_EQ(BuildDefaultConnectionString("s", "master", "sa", "", false),
            "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=s;Initial Catalog=master;User ID=sa");
}

TEST(Tavlundconnection, ServerNames) {
  const QString computer = machine::computerName();
  ASSERT_FALSE(computer.isEmpty());
  const QList<std::pair<QString, bool>> local = {
      {"(LOCAL)\\TAVLUND", true},
      {" 127.0.0.1 ", true},
      {computer.toUpper(), true},
      {computer.toLower() + "\\Tavlund", true},
      {"(local)", true},
      {"localhost\\tavlund", false},
      {".\\tavlund", false},
      {computer + ".example.com", false},
      {"10.0.0.1\\tavlund", false},
      {"", false},
  };
  for (const auto& [server, expected] : local) EXPECT_EQ(IsLocalServer(server), expected) << server.toStdString();

  // The instance is everything after the first backslash, trimmed and lower-cased, so "pc\\A\\B"
  // gives "a\\b" and an empty host still yields "x". With no backslash it is empty.
  const QList<std::pair<QString, QString>> instances = {
      {"pc\\Tavlund ", "tavlund"}, {"pc", ""}, {"pc\\A\\B", "a\\b"}, {"\\X", "x"}, {"", ""}};
  for (const auto& [server, expected] : instances)
    EXPECT_EQ(GetServerInstanceName(server), expected) << server.toStdString();
}

}  // namespace
