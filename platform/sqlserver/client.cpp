#include "platform/sqlserver/client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "platform/sqlserver/instance.h"
#include "platform/sqlserver/tsql.h"

namespace mssql {
namespace detail {
// Defined with the Session class in session.cpp; openConnection and openAdminConnection both
// create their sessions through it.
std::unique_ptr<data::Connection> openSession(const QString& folder, const QString& database, const QString& login,
                                              const QString& program);
}  // namespace detail

using detail::Db;

namespace {

// Every failure of this API surfaces as data::DbError carrying the message's UTF-8 bytes;
// [[noreturn]] lets callers use it where a value would otherwise have to be returned.
[[noreturn]] void error(const QString& message) { throw data::DbError(message.toStdString()); }

// Given for a host other than this computer; requireRunningInstance throws the same text for a
// missing or stopped instance, so a client sees one failure for all three cases.
const char kNoServer[] = "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.";
const char kDefaultInstance[] = "MSSQLSERVER";
const char kServerKey[] = "\\SOFTWARE\\Microsoft\\Microsoft SQL Server";

// Stored form of a password: the hex SHA-256 of the lower-cased login, a newline and the password.
// Equal passwords of different logins therefore hash differently, and "SA" and "sa" with the same
// password hash alike.
QString passwordHash(const QString& login, const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash((login.toLower() + u'\n' + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Accepts the names a client uses for the local server: (local), ".", localhost, this computer's
// name and the IPv4/IPv6 loopback addresses, compared after trimming and lower-casing.
bool isThisComputer(const QString& host) {
  const QString h = host.trimmed().toLower();
  if (h == "(local)" || h == "." || h == "localhost" || h == machine::computerName().toLower()) return true;
  return h == "127.0.0.1" || h == "::1" || h == "[::1]";
}

// Keys are lower-cased by parse, so lookups with the lower-case literals below find them whatever
// case the client wrote.
struct ConnectionString {
  QMap<QString, QString> values;  // by lower-case key
  // An absent key gives an empty string, which every caller treats like an empty value.
  QString value(const char* key) const { return values.value(QString::fromLatin1(key)); }
  bool has(const char* key) const { return values.contains(QString::fromLatin1(key)); }
};

// OLE DB rules: pairs split on ";", a value in double or single quotes may hold ";" and its own
// quote doubled.
ConnectionString parse(const QString& text) {
  ConnectionString cs;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    // Each round starts at a key; comparing the position of the next "=" with the next ";" tells
    // whether the current part holds a pair at all.
    const qsizetype eq = text.indexOf(u'=', i);
    const qsizetype semi = text.indexOf(u';', i);
    if (eq < 0 || (semi >= 0 && semi < eq)) {  // a part without "=" is ignored
      // With no ";" left, nothing after this point can form a pair.
      if (semi < 0) break;
      i = semi + 1;
      continue;
    }
    const QString key = text.mid(i, eq - i).trimmed().toLower();
    i = eq + 1;
    while (i < n && text[i].isSpace()) ++i;
    QString value;
    // In a quoted value a doubled quote is one literal quote, so Password='a''b;c' gives a'b;c.
    // Anything after the closing quote, up to the next ";", is skipped.
    if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
      const QChar quote = text[i++];
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      const qsizetype end = text.indexOf(u';', i);
      i = end < 0 ? n : end + 1;
    } else {
      // An unquoted value runs to the next ";" or the end of the text and is trimmed, so it cannot
      // contain ";".
      const qsizetype end = text.indexOf(u';', i);
      value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
      i = end < 0 ? n : end + 1;
    }
    // QMap::insert replaces an existing entry, so for a repeated key the last pair wins; a pair
    // with an empty key, such as "=x", is dropped.
    if (!key.isEmpty()) cs.values.insert(key, value);
  }
  return cs;
}

void checkInstanceName(const QString& name) {
  // A letter or underscore, then up to 15 letters, digits, "_" or "$", which allows 16 characters
  // at most; createInstance passes the name already upper-cased.
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,15}$"));
  if (!valid.match(name).hasMatch())
    error(QStringLiteral("Ugyldig instansnavn \"%1\": bruk bokstaver, sifre og _ (høyst 16 tegn).").arg(name));
}

// The instance is appended to InstalledInstances unless it is already listed (compared without
// case), and Setup\SQLPath is set to the folder. ProductCode gets a new GUID only when it is
// missing, so running this again keeps the old one. Any RegistryError becomes data::DbError.
void writeInstanceKeys(const QString& name, const QString& folder) {
  try {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    if (!reg.openKey(kServerKey, true)) throw machine::RegistryError("HKLM");
    // Our registry store keeps strings only: the instance list is comma-separated.
    QStringList names;
    if (reg.valueExists("InstalledInstances"))
      names = reg.readString("InstalledInstances").split(u',', Qt::SkipEmptyParts);
    if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    reg.writeString("InstalledInstances", names.join(u','));
    if (!reg.openKey(QString(kServerKey) + "\\" + name + "\\Setup", true)) throw machine::RegistryError("HKLM");
    reg.writeString("SQLPath", folder);
    if (!reg.valueExists("ProductCode")) reg.writeString("ProductCode", machine::newGuid());
  } catch (const machine::RegistryError& e) {
    error(QStringLiteral("Kunne ikke skrive instansens nøkler i registeret: %1").arg(QString::fromUtf8(e.what())));
  }
}

// The views expose the tables under SQL Server's column names: single_user becomes status bit
// 4096, and killed sessions are hidden from sysprocesses. The four system databases take dbid 1 to
// 4, with files relative to the instance folder.
const char kMasterSchema[] = R"(
CREATE TABLE logins(name TEXT COLLATE NORWEGIAN PRIMARY KEY, password TEXT NOT NULL);
CREATE TABLE databases(dbid INTEGER PRIMARY KEY, name TEXT COLLATE NORWEGIAN NOT NULL UNIQUE, file TEXT NOT NULL,
                       single_user INTEGER NOT NULL DEFAULT 0, crdate TEXT);
CREATE TABLE sessions(spid INTEGER PRIMARY KEY, pid INTEGER NOT NULL, dbid INTEGER NOT NULL, login TEXT,
                      program TEXT, hostname TEXT, login_time TEXT, killed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT);
CREATE VIEW sysdatabases AS
  SELECT name, dbid, file AS filename, crdate, CASE single_user WHEN 1 THEN 4096 ELSE 0 END AS status
  FROM databases;
CREATE VIEW sysprocesses AS
  SELECT spid, dbid, login AS loginame, program AS program_name, hostname, pid AS hostprocess,
         login_time, 'sleeping' AS status, 0 AS blocked
  FROM sessions WHERE killed = 0;
INSERT INTO settings VALUES('state', 'running');
INSERT INTO databases(dbid, name, file) VALUES(1, 'master', 'master.sqlite'), (2, 'tempdb', 'Data/tempdb.sqlite'),
                                              (3, 'model', 'Data/model.sqlite'), (4, 'msdb', 'Data/msdb.sqlite');
)";

// The Application Name from the connection string, else the running application's name, else "OLE
// DB".
QString programName(const ConnectionString& cs) {
  if (cs.has("application name")) return cs.value("application name");
  const QString app = QCoreApplication::applicationName();
  return app.isEmpty() ? QStringLiteral("OLE DB") : app;
}

}  // namespace

namespace detail {

// The name check, the file check and the insert run inside one WriteTransaction on master, which
// is committed only after every check has passed.
void attachDatabaseFile(Db& master, const QString& folder, const QString& name, const QString& file) {
  checkDatabaseName(name);
  WriteTransaction tx(master);
  if (findDatabase(master, folder, name, nullptr))
    error(QStringLiteral("Database '%1' already exists. Choose a different database name.").arg(name));
  if (!QFileInfo(file).isFile())
    error(QStringLiteral("Unable to open the physical file \"%1\". Operating system error 2: "
                         "\"2(The system cannot find the file specified.)\".")
              .arg(file));
  try {
    // A file that is not a SQLite database fails the query on sqlite_master, and that failure is
    // reported with SQL Server's not-a-primary-file message.
    Db check(file, false);
    check.run("SELECT COUNT(*) FROM sqlite_master");
  } catch (const data::DbError&) {
    error(QStringLiteral("The file \"%1\" is not a primary database file.").arg(file));
  }
  // The path is passed in absolute; addDatabase stores it relative when the file lies inside the
  // instance folder.
  addDatabase(master, folder, name, QFileInfo(file).absoluteFilePath());
  tx.commit();
}

}  // namespace detail

std::unique_ptr<data::Connection> openConnection(const QString& oleDbConnectionString) {
  const ConnectionString cs = parse(oleDbConnectionString);
  // Only SQLOLEDB and SQLOLEDB.1 are accepted, compared without case; a missing Provider gives an
  // empty name and the same error.
  const QString provider = cs.value("provider").trimmed();
  if (provider.compare("SQLOLEDB", Qt::CaseInsensitive) != 0 &&
      provider.compare("SQLOLEDB.1", Qt::CaseInsensitive) != 0)
    error(QStringLiteral("Provider '%1' cannot be found. It may not be properly installed.").arg(provider));

  // Data Source (or Server, when that is empty) has the form host[\instance], and without a
  // backslash the default instance is meant. For example, "(local)\SHOP" gives host "(local)" and
  // instance "SHOP".
  QString source = cs.value("data source").trimmed();
  if (source.isEmpty()) source = cs.value("server").trimmed();
  const qsizetype slash = source.indexOf(u'\\');
  const QString host = slash < 0 ? source : source.left(slash);
  QString instance = slash < 0 ? QString(kDefaultInstance) : source.mid(slash + 1).trimmed();
  if (!isThisComputer(host)) error(kNoServer);
  const QString folder = detail::requireRunningInstance(instance);

  const bool integrated = cs.value("integrated security").trimmed().compare("SSPI", Qt::CaseInsensitive) == 0 ||
                          cs.value("trusted_connection").trimmed().compare("yes", Qt::CaseInsensitive) == 0;
  QString login;
  if (integrated) {
    login = machine::computerName() + "\\" + QString::fromLocal8Bit(qgetenv("USER"));
  } else {
    login = cs.value("user id").trimmed();
    Db master = detail::openMaster(folder);
    // A login missing from logins yields a null value, so an unknown login and a wrong password
    // fail with the same message.
    const QVariant stored = master.scalar("SELECT password FROM logins WHERE name = :n", {{"n", login}});
    if (stored.isNull() || stored.toString() != passwordHash(login, cs.value("password")))
      error(QStringLiteral("Login failed for user '%1'.").arg(login));
  }
  // Initial Catalog, else Database, else master; whether that database exists is checked when the
  // session opens.
  QString catalog = cs.value("initial catalog").trimmed();
  if (catalog.isEmpty()) catalog = cs.value("database").trimmed();
  if (catalog.isEmpty()) catalog = QStringLiteral("master");
  return detail::openSession(folder, catalog, login, programName(cs));
}

void createInstance(const QString& instance, const QString& saPassword) {
  // Instance names are kept upper-case; findInstance later matches the folder without case.
  const QString name = instance.trimmed().toUpper();
  checkInstanceName(name);
  // An instance counts as existing once its folder holds master.sqlite.
  if (!detail::findInstance(name).isEmpty()) error(QStringLiteral("Instansen \"%1\" finnes allerede.").arg(name));
  const QString folder = machine::machineRoot() + "/mssql/" + name;
  if (!QDir().mkpath(folder + "/Data") || !QDir().mkpath(folder + "/Backup"))
    error(QStringLiteral("Kunne ikke opprette mappen \"%1\".").arg(folder));
  {
    // A master.sqlite.new left by an earlier failed attempt is removed first, so the schema goes
    // into an empty file.
    const QString temp = folder + "/master.sqlite.new";
    QFile::remove(temp);
    {
      // The inner scope closes master before the file is renamed.
      Db master(temp, true);
      master.run(QString::fromLatin1(kMasterSchema));
      master.exec("INSERT INTO logins VALUES('sa', :p)", {{"p", passwordHash("sa", saPassword)}});
    }
    // Setting user_version writes the database header, so each system database exists as a SQLite
    // file.
    for (const char* db : {"tempdb", "model", "msdb"})
      Db(folder + "/Data/" + db + ".sqlite", true).exec("PRAGMA user_version = 1");
    // master.sqlite appears whole: its presence is what makes the instance exist.
    if (!QFile::rename(temp, folder + "/master.sqlite"))
      error(QStringLiteral("Kunne ikke opprette \"%1\".").arg(folder + "/master.sqlite"));
  }
  // The registry keys are written last; if writing them fails, the instance folder stays in place.
  writeInstanceKeys(name, folder);
}

void createLogin(const QString& instance, const QString& login, const QString& password) {
  if (login.trimmed().isEmpty()) error(QStringLiteral("Innloggingsnavnet kan ikke være tomt."));
  // The login is trimmed for both the row and the hash, matching openConnection, which trims User
  // ID.
  Db master = detail::openMaster(detail::requireInstance(instance));
  master.exec("INSERT INTO logins VALUES(:n, :p) ON CONFLICT(name) DO UPDATE SET password = excluded.password",
              {{"n", login.trimmed()}, {"p", passwordHash(login.trimmed(), password)}});
}

void createDatabase(const QString& instance, const QString& database) {
  // The statement runs through an sa session, so it takes Session's own CREATE DATABASE path; the
  // name is checked first because it is pasted between brackets.
  auto admin = openAdminConnection(instance, "master");
  detail::checkDatabaseName(database);
  admin->exec("CREATE DATABASE [" + database + "]");
}

void attachDatabase(const QString& instance, const QString& database, const QString& file) {
  const QString folder = detail::requireInstance(instance);
  Db master = detail::openMaster(folder);
  // The file path is used as given, without the backslash conversion that sp_attach_db in a
  // session applies.
  detail::attachDatabaseFile(master, folder, database, file);
}

QVector<data::ResultSet> execScript(const QString& instance, const QString& database, const QString& script) {
  // One sa session runs every statement in turn, so a USE in the script changes the database for
  // the statements after it; statements that return no columns add nothing to the result.
  auto session = openAdminConnection(instance, database);
  QVector<data::ResultSet> results;
  for (const QString& statement : tsql::splitStatements(script)) {
    data::ResultSet rs = session->query(statement, {});
    if (!rs.columns.isEmpty()) results.append(std::move(rs));
  }
  return results;
}

std::unique_ptr<data::Connection> openAdminConnection(const QString& instance, const QString& database,
                                                      const QString& programName) {
  // No password is checked and the instance need not be running: requireInstance is used, not
  // requireRunningInstance.
  const QString folder = detail::requireInstance(instance);
  return detail::openSession(folder, database.isEmpty() ? QStringLiteral("master") : database, "sa", programName);
}

static void setState(const QString& instance, const char* state) {
  Db master = detail::openMaster(detail::requireInstance(instance));
  // The state row and, when stopping, every session's killed flag change in one transaction; each
  // live session's watcher sees the flag at its next poll.
  detail::WriteTransaction tx(master);
  master.exec("UPDATE settings SET value = :v WHERE name = 'state'", {{"v", QString::fromLatin1(state)}});
  // A stopped server drops every connection.
  if (QLatin1String(state) == QLatin1String("stopped")) master.exec("UPDATE sessions SET killed = 1");
  tx.commit();
}

void stopInstance(const QString& instance) { setState(instance, "stopped"); }
void startInstance(const QString& instance) { setState(instance, "running"); }

// Gives "" for a missing instance, where requireInstance would throw.
QString instanceFolder(const QString& instance) { return detail::findInstance(instance); }

QString databaseFile(const QString& instance, const QString& database) {
  const QString folder = detail::findInstance(instance);
  if (folder.isEmpty()) return {};
  Db master = detail::openMaster(folder);
  detail::DatabaseRow row;
  // findDatabase has already made row.file absolute against the instance folder.
  return detail::findDatabase(master, folder, database, &row) ? row.file : QString();
}

QVector<SessionInfo> listSessions(const QString& instance) {
  Db master = detail::openMaster(detail::requireInstance(instance));
  // Rows of processes that no longer run are deleted first, and killed rows are filtered out;
  // through the LEFT JOIN, a session whose database row is gone shows an empty database name.
  detail::pruneSessions(master);
  const data::ResultSet rs = master.run(
      "SELECT s.spid, s.pid, d.name, s.login, s.program FROM sessions s LEFT JOIN databases d ON d.dbid = s.dbid "
      "WHERE s.killed = 0 ORDER BY s.spid");
  QVector<SessionInfo> out;
  for (const auto& r : rs.rows)
    out.append({r[0].toInt(), r[1].toLongLong(), r[2].toString(), r[3].toString(), r[4].toString()});
  return out;
}

}  // namespace mssql
