#pragma once
// The local SQL Server stand-in. An instance is the folder <machine root>/mssql/<INSTANCE>/
// (the name matched without case) holding:
//   master.sqlite   logins, databases (master 1, tempdb 2, model 3, msdb 4, user databases
//                   from 5), sessions and the instance's running state
//   Data/<db>.sqlite one SQLite file per user database
//   Backup/         the default folder for backup files
// The registry's SQLPath points at the instance folder, as a real installation's points at the
// folder that holds its "Backup" and "Data" folders; the stand-in itself never reads the registry.
// Every process opens these files directly; SQLite's locks do the cross-process work and every
// handle waits at most kBusyTimeoutMs for a lock.
//
// Backup files: a text header, then the database's SQLite image unchanged:
//   "TLSQLSERVER-BACKUP 1\n" "database=<name>\n" "created=<yyyy-MM-ddTHH:mm:ss>\n"
//   "length=<image bytes>\n" "sha256mib=<hex>\n" "\n" <image>
// where the checksum is the SHA-256 of the SHA-256s of the image's mebibytes one after another (the
// last one may be shorter), so that it is taken on several cores; files of earlier builds have
// "sha256=<hex of the image>" instead, and restore as before.
// RESTORE refuses any file that does not start with the first line, lacks the length or the
// checksum, or whose image does not match them, before it replaces anything. BACKUP replaces an
// existing file instead of appending a second backup set to it.
//
// KILL (and ALTER DATABASE ... WITH ROLLBACK IMMEDIATE, and stopping the instance) marks the
// victim's session row; a thread of every session looks at its row every 100 ms, so the victim's
// process rolls back and lets go of the database file at once, even while it is idle. The
// victim's next statement then fails with the network error.
//
// BACKUP and RESTORE write their temporaries beside their files ("<file>.part-...",
// "<file>.restore-..."), recorded in the machine's run records (platform/machine/run_record.h), and
// remove what killed runs recorded; never a file by its name.
//
// Statements of one batch are separated by ";" (or a "GO" line in scripts); a batch holding a NUL
// character is refused. DISK and sp_attach_db paths may use "\" as the folder separator.
#include <QString>
#include <QVector>
#include <memory>

#include "platform/data/connection.h"

namespace mssql {

constexpr int kBusyTimeoutMs = 5000;

// Opens a session from an OLE DB connection string ("Provider=SQLOLEDB.1;Data Source=host\inst;
// Initial Catalog=db;User ID=sa;Password=..." or "Integrated Security=SSPI"). Throws
// data::DbError when the provider is not SQLOLEDB, the host is not this computer, the instance
// is unknown or stopped, the login is refused or the catalog is missing.
std::unique_ptr<data::Connection> openConnection(const QString& oleDbConnectionString);

// Administration without a login. Every function throws data::DbError on failure.

// Creates the instance folder, master.sqlite with the login "sa", and the registry keys a real
// installation writes (InstalledInstances; <INSTANCE>\Setup SQLPath and ProductCode).
void createInstance(const QString& instance, const QString& saPassword = {});
// Adds a SQL login, or sets the password of an existing one.
void createLogin(const QString& instance, const QString& login, const QString& password);
// Creates an empty user database.
void createDatabase(const QString& instance, const QString& database);
// Registers an existing SQLite file as a database (what sp_attach_db does).
void attachDatabase(const QString& instance, const QString& database, const QString& file);
// Runs a script (statements separated by ";" or "GO" lines) on a database as "sa";
// gives the result of every statement that returned columns.
QVector<data::ResultSet> execScript(const QString& instance, const QString& database, const QString& script);
// A session on a database as "sa" without a connection string (test fixtures, the tool).
std::unique_ptr<data::Connection> openAdminConnection(const QString& instance, const QString& database,
                                                      const QString& programName = QStringLiteral("tlsqlserver"));
// A stopped instance refuses new connections; open ones fail on their next statement.
void stopInstance(const QString& instance);
void startInstance(const QString& instance);
// The instance's folder; "" when there is no such instance.
QString instanceFolder(const QString& instance);
// The file of a database; "" when the instance or database is missing.
QString databaseFile(const QString& instance, const QString& database);

// Follows a BACKUP DATABASE ... TO DISK of this process to one path while it writes the file, for
// a reader that takes the file meanwhile (the backup program's archive). Made before the statement
// runs; the statement's runner calls statementEnded() once it returns or throws.
class BackupProgress {
 public:
  explicit BackupProgress(const QString& path);
  ~BackupProgress();
  BackupProgress(const BackupProgress&) = delete;
  BackupProgress& operator=(const BackupProgress&) = delete;

  // Waits until the BACKUP has begun writing the file (true), or the statement ended before (false:
  // the finished file, if any, is read as any file).
  bool waitBegun();
  // Once begun: the file open for reading (written under another name, renamed when complete) and
  // its length when complete.
  int fd() const;
  qint64 size() const;
  // Waits until the bytes from..to are what the complete file holds; false when the BACKUP failed.
  // The header, whose checksum is written last, is final once the whole image is checked.
  bool waitFinal(qint64 from, qint64 to);
  // Waits until the statement has ended; true when the file is complete and in place.
  bool waitComplete();
  void statementEnded();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

struct SessionInfo {
  int spid = 0;
  qint64 pid = 0;
  QString database;
  QString login;
  QString program;
};
// Live sessions (rows of dead processes are dropped, killed ones are not listed).
QVector<SessionInfo> listSessions(const QString& instance);

}  // namespace mssql
