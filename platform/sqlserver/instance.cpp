/*
 * Locates instance folders under the machine root and reads and writes the databases and sessions
 * tables of each instance's master database. Callers go from an instance name to a folder with
 * findInstance or its throwing require variants, open master with openMaster, and then look up
 * databases by name. Database rows store their files relative to the instance folder where
 * possible, and findDatabase turns them back into absolute paths.
 */
#include "platform/sqlserver/instance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/machine/paths.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"

namespace mssql::detail {

QString findInstance(const QString& instance) {
  const QString name = instance.trimmed();
  // A name containing a slash or starting with a dot (".", ".." or a hidden name) gives "" without
  // any lookup.
  if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) return {};
  const QString folder = machine::childCaseInsensitive(machine::machineRoot() + "/mssql", name);
  // A folder without master.sqlite, for example one whose creation stopped before the rename, is
  // not an instance.
  return QFileInfo::exists(folder + "/master.sqlite") ? folder : QString();
}

QString requireInstance(const QString& instance) {
  const QString folder = findInstance(instance);
  if (folder.isEmpty())
    throw data::DbError(QStringLiteral("Instansen \"%1\" finnes ikke.").arg(instance).toStdString());
  return folder;
}

static const char kNoServer[] = "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.";

QString requireRunningInstance(const QString& instance) {
  const QString folder = findInstance(instance);
  if (folder.isEmpty()) throw data::DbError(kNoServer);
  Db master = openMaster(folder);
  // Any state other than "stopped" counts as running.
  if (master.scalar("SELECT value FROM settings WHERE name = 'state'").toString() == "stopped")
    throw data::DbError(kNoServer);
  return folder;
}

Db openMaster(const QString& folder) { return Db(folder + "/master.sqlite", false); }

bool findDatabase(Db& master, const QString& folder, const QString& name, DatabaseRow* out) {
  const data::ResultSet rs =
      master.run("SELECT dbid, name, file, single_user FROM databases WHERE name = :n", {{"n", name.trimmed()}});
  if (rs.rows.isEmpty()) return false;
  if (out) {
    const auto& r = rs.rows[0];
    out->dbid = r[0].toInt();
    out->name = r[1].toString();
    const QString file = r[2].toString();
    // Relative files are resolved against the instance folder, so Data/msdb.sqlite becomes
    // <folder>/Data/msdb.sqlite.
    out->file = QDir::isAbsolutePath(file) ? file : folder + "/" + file;
    out->singleUser = r[3].toInt() != 0;
  }
  return true;
}

DatabaseRow requireDatabase(Db& master, const QString& folder, const QString& name) {
  DatabaseRow row;
  if (!findDatabase(master, folder, name, &row))
    throw data::DbError(QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                            .arg(name)
                            .toStdString());
  return row;
}

void checkDatabaseName(const QString& name) {
  // The first character is a word character, "$", "#" or "-"; up to 127 more may also be spaces,
  // for 128 at most. Unicode letters count as word characters, while slashes and dots are
  // excluded, so the name works as a file name under Data/.
  static const QRegularExpression valid(QStringLiteral("^[\\w$#-][\\w$# -]{0,127}$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  if (!valid.match(name).hasMatch())
    throw data::DbError(QStringLiteral("Incorrect database name '%1'.").arg(name).toStdString());
}

int addDatabase(Db& master, const QString& folder, const QString& name, const QString& file) {
  // The next id after the largest, but never below 5. With only the system rows 1 to 4 this gives
  // 5; if user database 9 exists, it gives 10.
  const int dbid = qMax(kFirstUserDbid, master.scalar("SELECT COALESCE(MAX(dbid), 0) + 1 FROM databases").toInt());
  QString stored = QDir(folder).relativeFilePath(file);
  // A file outside the folder, whose relative path would climb out with "..", is stored absolute
  // instead.
  if (stored.startsWith("..")) stored = QFileInfo(file).absoluteFilePath();
  master.exec("INSERT INTO databases(dbid, name, file) VALUES(:d, :n, :f)", {{"d", dbid}, {"n", name}, {"f", stored}});
  dateDatabase(master, dbid);
  return dbid;
}

void dateDatabase(Db& master, int dbid) {
  static const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
  QDateTime date = QDateTime::currentDateTime();
  const QString before = master.scalar("SELECT crdate FROM databases WHERE dbid = :d", {{"d", dbid}}).toString();
  // Two restores in one millisecond, or a clock set back, still give a new date.
  QDateTime last = QDateTime::fromString(before, format);
  // A date written without milliseconds is read with the shorter format.
  if (!last.isValid()) last = QDateTime::fromString(before, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // For example, a previous date of 12:00:00.500 and a current time of 12:00:00.400 give
  // 12:00:00.501.
  if (last.isValid() && date <= last) date = last.addMSecs(1);
  master.exec("UPDATE databases SET crdate = :c WHERE dbid = :d", {{"c", date.toString(format)}, {"d", dbid}});
}

void pruneSessions(Db& master) {
  const data::ResultSet rs = master.run("SELECT spid, pid FROM sessions");
  for (const auto& r : rs.rows)
    if (!machine::processRunning(r[1].toLongLong())) master.exec("DELETE FROM sessions WHERE spid = :s", {{"s", r[0]}});
}

QString diskPath(const QString& path) {
  QString p = path.trimmed();
  // Only the separator changes, so C:\x becomes C:/x.
  return p.replace(u'\\', u'/');
}

}  // namespace mssql::detail
