/*
 * Builds OLE DB connection strings for Tavlund Total and the two Prisverk versions from each
 * product's ini file in a given folder, with the registry as Tavlund Total's fallback when the ini
 * is missing. All the getters go through readConnection: it reads the ini, either taking a central
 * ini's whole string in online mode or assembling the parts from the db section, then builds the
 * string and optionally tests and repairs it. The caller's out parameters change only on success.
 * Repair checks for a local SQL Server installation, starts it, tests the connection, and as a
 * last resort attaches the product's data file. The repair steps go through the ServerRepairSteps
 * interface, and LocalServerSteps forwards them to the free functions here, so other
 * implementations can drive the same sequence.
 */
#include "shared/Tavlundconnection.h"

#include <QFileInfo>

#include "platform/machine/inifile.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"
#include "platform/machine/system.h"
#include "platform/ui/dialogs.h"
#include "shared/Serverlink.h"
#include "shared/Tavlundcommon.h"

namespace {

constexpr const char* kDefaultProvider = "SQLOLEDB.1";
constexpr const char* kDefaultServer = "127.0.0.1\\tavlund";
// This whole string is used only when the central ini of an online setup has no
// DB/ConnectionString value.
constexpr const char* kDefaultCentralConnection =
    "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=tlkalk;Data Source=127.0.0.1\\tavlund";

// Holds what differs between the products in readConnection: the ini file's name in the folder,
// the default database name, and whether a missing ini is filled from the registry.
struct Product {
  const char* iniName;
  const char* database;
  bool registryFallback;  // Tavlund Total's installer keeps its values in the registry
};

const Product kTotal{"tavlund.ini", "tl2002", true};
// Both Prisverk versions use an ini of the same name; only the folder the caller passes and the
// default database tell them apart.
const Product kPrisverk{"tlkalk.ini", "TLKalk", false};
const Product kPrisverk2{"tlkalk.ini", "TLKalk2", false};

// A value with ";" or a double quote would end its key early or unbalance the quoting, and one
// that starts with a single quote would be read as quoted: such a value goes in double quotes
// with its inner quotes doubled. Others stay as they are.
QString connectionValue(const QString& value) {
  // Example: a;b becomes "a;b" with the quotes, ab"c becomes "ab""c" with the quotes, and a value
  // with a single quote only inside it, not leading, passes through unchanged.
  if (!value.contains(u';') && !value.contains(u'"') && !value.trimmed().startsWith(u'\'')) return value;
  QString quoted = value;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

QString readConnection(const Product& product, const QString& folder, bool& online, QString& server, QString& database,
                       QString& user, QString& password, bool& winLogon, bool repair) {
  // Defaults for when the ini lacks a value or there is no ini: the local tavlund instance, the
  // product's database, user sa, an empty password, the default provider and a SQL login.
  QString s = kDefaultServer, d = product.database, u = QStringLiteral("sa"), p, provider = kDefaultProvider;
  bool w = false;
  QString result;
  try {
    const QString iniPath = machine::childCaseInsensitive(folder, product.iniName);
    // isOnline is kept locally because online belongs to the caller; it decides below whether the
    // string is built from parts or taken whole.
    bool isOnline = false;
    if (QFileInfo(iniPath).isFile()) {
      const machine::IniFile ini(iniPath);
      // Online mode is switched on only by the exact text "1".
      if (ini.readString("Config", "OnlineVersion", "0") == u"1") {
        online = isOnline = true;
        const QString central = ini.readString("Config", "SystemIniPath", "I:\\system\\system.ini");
        // The central ini's ConnectionString is taken whole, and server, database and user keep
        // their defaults. When the central file is missing, the user sees a message and result
        // stays empty.
        if (QFileInfo(central).isFile())
          result = machine::IniFile(central).readString("DB", "ConnectionString", kDefaultCentralConnection);
        else
          ui::dialogs().message("Kunne ikke finne ini fil for online bruker, filnavn:\n" + central);
      } else {
        online = false;
        // Each db key falls back to the default set above; winlogon, like OnlineVersion, is on
        // only for "1".
        s = ini.readString("db", "datasrc", kDefaultServer);
        d = ini.readString("db", "database", product.database);
        u = ini.readString("db", "uid", "sa");
        p = ini.readString("db", "pwd", "Lur4pis!");
        w = ini.readString("db", "winlogon", "0") == u"1";
        provider = ini.readString("db", "provider", kDefaultProvider);
      }
    } else {
      online = false;
      // Without an ini, Tavlund Total's values come from the registry and the Prisverk values from
      // the defaults, and either set is written to a new ini at iniPath. A failed registry read
      // writes nothing, but a string is still built from the values as they stand.
      if (!product.registryFallback || ReadRegistryConnection(s, d, u, p, w))
        WriteConnectionIni(iniPath, s, d, u, p, w);
    }
    if (!isOnline) result = BuildConnectionString(provider, s, d, u, p, w);
    // RepairConnection works on the parts with the default provider; when it too fails, the result
    // is cleared.
    if (repair && !TestConnection(result, 5, false) && !RepairConnection(s, d, u, p, w)) result.clear();
  } catch (const std::exception&) {
    result.clear();
  }
  // The out parameters are written only for a non-empty result, so on failure the caller's values
  // stay as they were. online is the exception: it is set as soon as the ini is read.
  if (!result.isEmpty()) {
    server = s;
    database = d;
    user = u;
    password = p;
    winLogon = w;
  }
  return result;
}

// Host and instance of "host\instance"; both lower-cased and trimmed when there is an instance.
struct ServerName {
  QString host;
  QString instance;
};

// normalizeWholeName decides whether a name without a backslash is lower-cased and trimmed; when
// there is a backslash, both parts always are. For example, "PC1\Tavlund " gives "pc1" and
// "tavlund".
ServerName splitServer(const QString& server, bool normalizeWholeName) {
  const qsizetype slash = server.indexOf(u'\\');
  if (slash < 0) return {normalizeWholeName ? server.toLower().trimmed() : server, QString()};
  return {server.left(slash).toLower().trimmed(), server.mid(slash + 1).toLower().trimmed()};
}

bool isThisComputer(const QString& host) {
  const QString computer = machine::computerName().toLower().trimmed();
  return (!computer.isEmpty() && host == computer) || host == u"(local)" || host == u"127.0.0.1";
}

QString masterConnection(const QString& server, const QString& user, const QString& password, bool winLogon) {
  // Uses the same credentials against the master database, with the default provider.
  return BuildDefaultConnectionString(server, QStringLiteral("master"), user, password, winLogon);
}

// Whether a query on the master database returns a row.
bool masterHasRow(const QString& server, const QString& user, const QString& password, bool winLogon,
                  const QString& sql, const data::Params& params = {}) {
  try {
    auto connection = serverlink::open(masterConnection(server, user, password, winLogon));
    // Any failure, in connecting or in the query, counts as no row.
    return !connection->query(sql, params).rows.isEmpty();
  } catch (const std::exception&) {
    return false;
  }
}

// These are the real steps for RepairConnection: each call goes to the matching free function,
// with StartSqlServer's messages and AttachDatabase's warning turned off.
class LocalServerSteps : public ServerRepairSteps {
 public:
  bool isSqlServerInstalled(const QString& server) override { return IsSqlServerInstalled(server); }
  bool startSqlServer(const QString& server, const QString& database, const QString& user, const QString& password,
                      bool winLogon) override {
    return StartSqlServer(server, database, user, password, winLogon, false);
  }
  bool testConnection(const QString& connectionString, int seconds, bool showError) override {
    return TestConnection(connectionString, seconds, showError);
  }
  bool canOpenMaster(const QString& server, const QString& database, const QString& user, const QString& password,
                     bool winLogon) override {
    return CanOpenMaster(server, database, user, password, winLogon);
  }
  bool databaseExists(const QString& server, const QString& database, const QString& user, const QString& password,
                      bool winLogon) override {
    return DatabaseExists(server, database, user, password, winLogon);
  }
  bool attachDatabase(const QString& dataFile, const QString& server, const QString& database, const QString& user,
                      const QString& password, bool winLogon) override {
    return AttachDatabase(dataFile, server, database, user, password, winLogon, false);
  }
};

// The database file the product's installer leaves behind, by the product's database name.
QString productDataFile(const QString& database) {
  // The name is lower-cased so that "TL2002" or "TLKalk" from an ini still match. An unknown
  // database has no file, so RepairConnection makes no attach attempt for it.
  const QString name = database.toLower();
  if (name == u"tl2002") return GetTotalDataFile();
  // The Prisverk files are looked up below each installation folder's Data folder, resolved
  // without regard to case.
  if (name == u"tlkalk")
    return machine::resolveCaseInsensitive(machine::joinPath(GetPrisverkInstallDir(), "Data/tlkalk_Data.MDF"));
  if (name == u"tlkalk2")
    return machine::resolveCaseInsensitive(machine::joinPath(GetPrisverk2InstallDir(), "Data/TLKalk2_data.mdf"));
  return {};
}

}  // namespace

QString GetTotalConnection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                           QString& password, bool& winLogon, bool repair) {
  return readConnection(kTotal, folder, online, server, database, user, password, winLogon, repair);
}

QString GetTotalConnectionString() {
  // The ini is read from the Bin folder, not from the installation folder itself. No repair is
  // tried, and the parts are dropped.
  const QString folder = GetTotalBinDir();
  if (folder.isEmpty()) return {};
  bool online = false, winLogon = false;
  QString server, database, user, password;
  return GetTotalConnection(folder, online, server, database, user, password, winLogon, false);
}

namespace {

QString prisverkConnectionString(const QString& folder, bool version1) {
  // An empty folder gives "" without reading anything.
  if (folder.isEmpty()) return {};
  bool online = false, winLogon = false;
  QString server, database, user, password;
  return ReadPrisverkConnection(folder, online, server, database, user, password, winLogon, false, version1);
}

}  // namespace

QString GetPrisverk2ConnectionString() { return prisverkConnectionString(GetPrisverk2InstallDir(), false); }

QString GetPrisverkConnectionString() { return prisverkConnectionString(GetPrisverkInstallDir(), true); }

QString ReadPrisverkConnection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                               QString& password, bool& winLogon, bool repair, bool version1) {
  // version1 picks the product description, and with it the default database name.
  return readConnection(version1 ? kPrisverk : kPrisverk2, folder, online, server, database, user, password, winLogon,
                        repair);
}

QString GetPrisverkConnection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                              QString& password, bool& winLogon, bool repair) {
  return ReadPrisverkConnection(folder, online, server, database, user, password, winLogon, repair, true);
}

QString GetPrisverk2Connection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                               QString& password, bool& winLogon, bool repair) {
  return ReadPrisverkConnection(folder, online, server, database, user, password, winLogon, repair, false);
}

// Reads Tavlund Total's values from the family key, and database is always tl2002. A missing value
// takes its default, and a missing winlogon leaves winLogon as the caller had it. Any registry
// error gives false, possibly with some outputs already written.
bool ReadRegistryConnection(QString& server, QString& database, QString& user, QString& password, bool& winLogon) {
  try {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey(kTavlundFamilyKey, false);
    server = reg.valueExists("DataSource") ? reg.readString("DataSource") : QStringLiteral("(local)\\TAVLUND");
    user = reg.valueExists("SQLUser") ? reg.readString("SQLUser") : QStringLiteral("sa");
    password = reg.valueExists("SQLPassword") ? reg.readString("SQLPassword") : QString();
    if (reg.valueExists("winlogon")) winLogon = reg.readString("winlogon") == u"1";
    database = QStringLiteral("tl2002");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteConnectionIni(const QString& iniPath, const QString& server, const QString& database, const QString& user,
                        const QString& password, bool winLogon) {
  // Each value is written under [db]; an error at any key gives false, possibly after earlier keys
  // were already written.
  try {
    machine::IniFile ini(iniPath);
    ini.writeString("db", "datasrc", server);
    ini.writeString("db", "database", database);
    ini.writeString("db", "uid", user);
    ini.writeString("db", "pwd", password);
    ini.writeString("db", "winlogon", winLogon ? "1" : "0");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

QString BuildConnectionString(const QString& provider, const QString& server, const QString& database,
                              const QString& user, const QString& password, bool winLogon) {
  // A blank provider becomes the default one, and every value goes through connectionValue so that
  // ";" or quotes cannot break the string apart.
  const QString p = connectionValue(provider.trimmed().isEmpty() ? QString(kDefaultProvider) : provider);
  const QString s = connectionValue(server), d = connectionValue(database);
  // There are three forms. Windows logon uses SSPI with no user; a blank password leaves out
  // Password with Persist Security Info off; otherwise the password is included along with the
  // extra provider options.
  if (winLogon) return "Provider=" + p + ";Data Source=" + s + ";Initial Catalog=" + d + ";Integrated Security=SSPI;";
  if (password.trimmed().isEmpty())
    return "Provider=" + p + ";Persist Security Info=False;Data Source=" + s + ";Initial Catalog=" + d +
           ";User ID=" + connectionValue(user);
  return "Provider=" + p + ";Persist Security Info=True;Data Source=" + s + ";Initial Catalog=" + d +
         ";User ID=" + connectionValue(user) + ";Password=" + connectionValue(password) +
         ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Use Encryption for Data=False;"
         "Tag with column collation when possible=False";
}

QString BuildDefaultConnectionString(const QString& server, const QString& database, const QString& user,
                                     const QString& password, bool winLogon) {
  return BuildConnectionString(kDefaultProvider, server, database, user, password, winLogon);
}

bool TestConnection(const QString& connectionString, int seconds, bool showError) {
  try {
    // The connection is opened and closed at once, and seconds is not passed on. Only
    // data::DbError is caught; any other exception reaches the caller.
    serverlink::open(connectionString)->close();
    return true;
  } catch (const data::DbError& e) {
    if (showError)
      ui::dialogs().message("Kunne ikke koble til database serveren!\n\nFeilmelding fra systemet:\n" +
                            QString::fromStdString(e.what()));
    return false;
  }
}

// Both parts are lower-cased and trimmed, so "PC1\X" asks about host "pc1", and
// GetServerInstanceName gives "" when there is no backslash.
bool IsLocalServer(const QString& server) { return isThisComputer(splitServer(server, true).host); }

QString GetServerInstanceName(const QString& server) { return splitServer(server, true).instance; }

bool RepairConnection(const QString& server, const QString& database, const QString& user, const QString& password,
                      bool winLogon) {
  LocalServerSteps steps;
  return RepairConnection(server, database, user, password, winLogon, steps);
}

bool RepairConnection(const QString& server, const QString& database, const QString& user, const QString& password,
                      bool winLogon, ServerRepairSteps& steps) {
  // The default provider is used here, whatever provider the settings named.
  const QString connection = BuildDefaultConnectionString(server, database, user, password, winLogon);
  if (!steps.isSqlServerInstalled(server)) return false;
  // The start's result is ignored; the connection test that follows decides.
  steps.startSqlServer(server, database, user, password, winLogon);
  if (steps.testConnection(connection, 10, false)) return true;
  // If master does not answer, the server itself cannot be reached, so checking for or attaching
  // the database is not attempted.
  if (!steps.canOpenMaster(server, database, user, password, winLogon)) {
    ui::dialogs().message(
        "Får ikke kontakt med SQL serveren.\n\nSjekk at følgende er iorden:\n  1. Servicen til SQL serveren har "
        "startet.\n  2. At tilkoblingen ikke blokkeres av en brannmur. \n\nFor mer informasjon om hvordan du gjør "
        "dette, \nse installasjonsguiden som ligger vedlagt på CD'en.");
    return false;
  }
  // The database exists but the first test failed, so it is tested once more, this time showing
  // any error to the user.
  if (steps.databaseExists(server, database, user, password, winLogon))
    return steps.testConnection(connection, 10, true);
  if (steps.isSqlServerInstalled(server)) {
    if (const QString dataFile = productDataFile(database); !dataFile.isEmpty()) {
      steps.attachDatabase(dataFile, server, database, user, password, winLogon);
      // Success is judged by the database being there afterwards, not by what the attach step
      // returned.
      if (steps.databaseExists(server, database, user, password, winLogon)) return true;
    }
  }
  ui::dialogs().message(
      "Programmet får kontakt med SQL Serveren, men databasen for programmet er ikke tilkoblet.\n\nHvis du ikke "
      "har startet maskinen på nytt etter installasjonen, vennligst gjør det nå.\n\nFor mer informasjon om hvordan "
      "du tilkobler databasen til SQL Serveren, \nse installasjonsguiden som ligger vedlagt på CD'en.");
  return false;
}

bool IsSqlServerInstalled(const QString& server) { return CheckSqlServerInstalled(server, false); }

bool CheckSqlServerInstalled(const QString& server, bool quiet) {
  // Without a backslash the host stays exactly as written, so it matches this computer only when
  // it is already lower-case.
  const ServerName name = splitServer(server, false);
  bool missing = false;
  // Only a server on this computer is checked; a remote one, or a registry error, leaves missing
  // false and counts as installed.
  if (isThisComputer(name.host)) {
    try {
      machine::RegistryKey reg(machine::RootKey::LocalMachine);
      if (!name.instance.isEmpty()) {
        // A named instance counts as installed when its Setup key holds ProductCode or SQLPath;
        // without an instance name, the machine key must list InstalledInstances.
        const bool open =
            reg.openKeyReadOnly("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\" + name.instance + "\\Setup");
        missing = !open || (!reg.valueExists("ProductCode") && !reg.valueExists("SQLPath"));
      } else {
        const bool open = reg.openKeyReadOnly("\\Software\\Microsoft\\Microsoft SQL Server");
        missing = !open || !reg.valueExists("InstalledInstances");
      }
    } catch (const std::exception&) {
    }
  }
  if (missing && !quiet)
    ui::dialogs().message("Database tilkoblingsinformasjonen peker mot en lokal database(" + server + "),\n" +
                          "men Tavlund Total kan ikke se at du har denne databasemotoren installert.\n" +
                          "For å installere en lokal databasemotor sett i CD-platen som inneholder installasjonen "
                          "for Tavlund Total.\n" +
                          "Start utforskeren, åpne opp mappen SQLSERVER og dobbelklikk på setup.exe");
  return !missing;
}

bool StartSqlServer(const QString& server, const QString& /*database*/, const QString& /*user*/,
                    const QString& /*password*/, bool /*winLogon*/, bool showMessages) {
  // Only an instance on this computer can be started; the start is complete when it returns.
  const ServerName name = splitServer(server, true);
  // startInstance gives false for an empty instance name, so a host without an instance is never
  // started.
  if (isThisComputer(name.host) && serverlink::startInstance(name.instance)) return true;
  if (showMessages) ui::dialogs().message("SQLServer start failed.");
  return false;
}

bool CanOpenMaster(const QString& server, const QString& /*database*/, const QString& user, const QString& password,
                   bool winLogon) {
  // Any row from sysdatabases shows that master can be opened and queried with these credentials.
  return masterHasRow(server, user, password, winLogon, QStringLiteral("SELECT name FROM master.dbo.sysdatabases"));
}

bool DatabaseExists(const QString& server, const QString& database, const QString& user, const QString& password,
                    bool winLogon) {
  // The name is bound, not pasted: it comes from a settings file.
  return masterHasRow(server, user, password, winLogon,
                      QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE name=@name"),
                      {{QStringLiteral("name"), database}});
}

bool AttachDatabase(const QString& dataFile, const QString& server, const QString& database, const QString& user,
                    const QString& password, bool winLogon, bool showWarning) {
  // AttachDatabaseFile gives "" on success or a message for the user, which is shown only when
  // showWarning is set.
  const QString error = AttachDatabaseFile(dataFile, server, database, user, password, winLogon);
  if (showWarning && !error.isEmpty()) ui::dialogs().message(error, ui::Icon::Warning);
  return error.isEmpty();
}

QString AttachDatabaseFile(const QString& dataFile, const QString& server, const QString& database, const QString& user,
                           const QString& password, bool winLogon) {
  // A missing data file is reported without contacting the server at all.
  if (!QFileInfo(dataFile).isFile()) return "Kan ikke koble til databasefil fordi databasefilen mangler: \n" + dataFile;
  try {
    serverlink::attachDatabase(masterConnection(server, user, password, winLogon), database, dataFile);
    return {};
  } catch (const std::exception& e) {
    return "Klarte ikke å koble til databasefil!\n\nFeilmelding fra systemet:\n" + QString::fromStdString(e.what());
  }
}
