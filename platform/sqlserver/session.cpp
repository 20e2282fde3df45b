// Sessions of the stand-in: the data::Connection behind openConnection and the statements the
// server handles itself (KILL, ALTER DATABASE, BACKUP, RESTORE, USE, sp_attach_db, CREATE DATABASE).
#include <sqlite3.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/machine/run_record.h"
#include "platform/machine/system.h"
#include "platform/sqlserver/backup_file.h"
#include "platform/sqlserver/client.h"
#include "platform/sqlserver/instance.h"
#include "platform/sqlserver/tsql.h"

namespace mssql::detail {
namespace {

using tsql::Token;

// What a client sees on the first statement after its session was killed or its server was
// stopped.
const char kBroken[] = "[DBNETLIB][ConnectionWrite (send()).]General network error. Check your network documentation.";

// How often a session looks whether it was killed while its process is busy elsewhere.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);

[[noreturn]] void error(const QString& message) { throw data::DbError(message.toStdString()); }

// Matches a bare word only, without case; a quoted name or a string with the same text does not
// match.
bool is(const Token& t, const char* word) {
  return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
QString nameOf(const Token& t) { return t.kind == Token::QuotedName ? t.value : t.text; }

// True when the word appears as a bare word anywhere in the statement.
bool mentions(const QVector<Token>& w, const char* word) {
  for (const Token& t : w)
    if (is(t, word)) return true;
  return false;
}

// A connection to one database of an instance, holding two SQLite handles: master_ for the
// instance's bookkeeping and db_ for the current database. Every batch goes through run, which
// handles server statements itself and passes the rest, rewritten, to db_ or master_. A background
// thread polls the session's row and, once it is marked killed, rolls back and closes db_; the
// next statement then fails with kBroken.
class Session : public data::Connection {
 public:
  Session(const QString& folder, const QString& database, const QString& login, const QString& program)
      : folder_(folder), login_(login), master_(openMaster(folder)) {
    {
      // Pruning, lookup, the single-user check and the insert all run in one write transaction on
      // master.
      WriteTransaction tx(master_);
      pruneSessions(master_);
      DatabaseRow db;
      if (!findDatabase(master_, folder_, database, &db))
        error(QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(database));
      // This runs before spid_ is assigned, so its "spid <> :s" compares with 0 and counts every
      // live session of the database.
      checkSingleUser(db);
      Db file(db.file, false);  // before the row, so a file that will not open leaves no session
      // Spids start at 51 and follow the largest existing row, so a pruned highest spid can be
      // handed out again.
      spid_ = qMax(kFirstSpid, master_.scalar("SELECT COALESCE(MAX(spid), 0) + 1 FROM sessions").toInt());
      master_.exec(
          "INSERT INTO sessions(spid, pid, dbid, login, program, hostname, login_time) "
          "VALUES(:s, :p, :d, :l, :g, :h, datetime('now','localtime'))",
          {{"s", spid_},
           {"p", qint64(::getpid())},
           {"d", db.dbid},
           {"l", login},
           {"g", program},
           {"h", machine::computerName()}});
      tx.commit();
      // The progress handler is installed on db_ here, after the row has been committed.
      setDatabase(std::move(file));
      dbName_ = db.name;
      dbid_ = db.dbid;
    }
    // The watcher starts only after the row exists, because markedKilled treats a missing row as
    // killed.
    watcher_ = std::thread([this] { watch(); });
  }

  ~Session() override {
    // The watcher is joined before close, so it no longer touches db_ while the session is torn
    // down.
    stopWatcher();
    close();
  }

  bool isOpen() const override { return open_; }

  void close() override {
    // A second close, such as the destructor's after checkAlive has already closed, does nothing.
    if (!open_) return;
    open_ = false;
    {
      std::lock_guard lock(dbMutex_);
      db_.close();
    }
    {
      std::lock_guard lock(watchMutex_);
      stopWatch_ = true;
    }
    watchWake_.notify_all();
    try {
      master_.exec("DELETE FROM sessions WHERE spid = :s AND pid = :p", {{"s", spid_}, {"p", qint64(::getpid())}});
    } catch (const data::DbError&) {
      // A dead row is dropped by the next process that looks.
    }
    master_.close();
  }

  data::ResultSet query(const QString& sql, const data::Params& params) override {
    qint64 changes = 0;
    // Both query and exec go through run; query returns the batch's last result with columns, and
    // exec returns what run left in changes.
    return run(sql, params, &changes);
  }

  qint64 exec(const QString& sql, const data::Params& params) override {
    qint64 changes = 0;
    run(sql, params, &changes);
    return changes;
  }

  qint64 lastInsertId() override {
    std::lock_guard lock(dbMutex_);
    // Gives 0 after the session has let go of its file.
    return db_.isOpen() ? sqlite3_last_insert_rowid(db_.handle()) : 0;
  }

  // These calls bypass run, so they are neither split, rewritten nor treated as server statements.
  void beginTransaction() override { simple("BEGIN"); }
  void commit() override { simple("COMMIT"); }
  void rollback() override { simple("ROLLBACK"); }

 private:
  void simple(const char* sql) {
    std::unique_lock lock(dbMutex_);
    checkAlive();
    try {
      db_.exec(QString::fromLatin1(sql));
    } catch (const data::DbError&) {
      breakIfKilled(lock);
      throw;
    }
  }

  // --- kill ---
  // A killed session lets go of its database at once: a watcher thread looks at its session row
  // and, when it is marked, stops a running statement (progress handler), rolls back and closes the
  // database file, so its locks are gone even while the process waits for something else. The
  // session itself breaks on its next statement.

  void setDatabase(Db next) {
    db_ = std::move(next);
    // SQLite calls the handler every 1000 virtual-machine steps; returning 1 interrupts the
    // running statement, whose DbError breakIfKilled then turns into kBroken.
    sqlite3_progress_handler(db_.handle(), 1000, &Session::interruptIfKilled, this);
  }

  static int interruptIfKilled(void* self) { return static_cast<Session*>(self)->killed_.load() ? 1 : 0; }

  bool markedKilled(Db& master) {
    const data::ResultSet rs = master.run("SELECT killed FROM sessions WHERE spid = :s AND pid = :p",
                                          {{"s", spid_}, {"p", qint64(::getpid())}});
    // A missing row counts as killed too.
    return rs.rows.isEmpty() || rs.rows[0][0].toInt() != 0;
  }

  // Rolls back and closes the database file; the caller holds dbMutex_.
  void letGo() {
    if (!db_.isOpen()) return;
    // An open transaction is rolled back first; a failing ROLLBACK is ignored, since the file is
    // closed next either way.
    if (!sqlite3_get_autocommit(db_.handle())) {
      try {
        db_.exec("ROLLBACK");
      } catch (const data::DbError&) {
      }
    }
    db_.close();
  }

  void watch() {
    // The watcher uses its own master handle, opened lazily and reopened after any error, and does
    // not use master_.
    Db master;
    std::unique_lock wait(watchMutex_);
    while (!stopWatch_) {
      watchWake_.wait_for(wait, kWatchInterval, [this] { return stopWatch_; });
      if (stopWatch_) break;
      // watchMutex_ is released while master is queried and dbMutex_ is taken, so stopWatcher does
      // not wait on either.
      wait.unlock();
      bool killed = false;
      try {
        if (!master.isOpen()) {
          master = openMaster(folder_);
          sqlite3_busy_timeout(master.handle(), 50);  // a busy master is looked at next time
        }
        killed = markedKilled(master);
      } catch (const data::DbError&) {
        master.close();
      }
      if (killed) {
        killed_ = true;  // a running statement stops at its next progress call
        // This waits for a running batch, which the interrupt ends at its next progress call; the
        // thread then returns for good.
        std::lock_guard lock(dbMutex_);
        letGo();
        return;
      }
      wait.lock();
    }
  }

  void stopWatcher() {
    {
      std::lock_guard lock(watchMutex_);
      stopWatch_ = true;
    }
    watchWake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }

  // A killed session, or one of a stopped server, breaks on its next statement. The caller holds
  // dbMutex_.
  void checkAlive() {
    // A closed session gives the closed-object message, not the network error.
    if (!open_) error("Operation is not allowed when the object is closed.");
    // The row is read here as well as by the watcher, so a kill that lands between polls is still
    // noticed before the statement runs.
    if (killed_ || markedKilled(master_)) {
      letGo();
      close();
      error(kBroken);
    }
  }

  // After a failed statement: when the kill stopped it, the session breaks like on its next one.
  void breakIfKilled(std::unique_lock<std::recursive_mutex>& lock) {
    if (!killed_) return;
    letGo();
    // The lock is released before close, which takes dbMutex_ itself.
    lock.unlock();
    close();
    error(kBroken);
  }

  void checkSingleUser(const DatabaseRow& db) {
    // In a single-user database, any other live session of that database makes opening or USE
    // fail.
    if (!db.singleUser) return;
    const qint64 others = master_
                              .scalar("SELECT COUNT(*) FROM sessions WHERE dbid = :d AND killed = 0 AND spid <> :s",
                                      {{"d", db.dbid}, {"s", spid_}})
                              .toLongLong();
    if (others > 0)
      error(QStringLiteral("Database '%1' is already open and can only have one user at a time.").arg(db.name));
  }

  data::ResultSet run(const QString& batch, const data::Params& params, qint64* changes) {
    // dbMutex_ is held for the whole batch, so the watcher cannot close db_ between statements.
    // Only the last result with columns is returned: "UPDATE t ...; SELECT 1" gives the SELECT's
    // rows.
    std::unique_lock lock(dbMutex_);
    checkAlive();
    data::ResultSet last;
    try {
      for (const QString& statement : tsql::splitStatements(batch)) {
        data::ResultSet rs = runStatement(statement, params, changes);
        if (!rs.columns.isEmpty()) last = std::move(rs);
      }
    } catch (const data::DbError&) {
      breakIfKilled(lock);
      throw;
    }
    return last;
  }

  data::ResultSet runStatement(const QString& statement, const data::Params& params, qint64* changes) {
    const QVector<Token> w = tsql::words(statement);
    if (w.isEmpty()) return {};
    // Server statements are recognised by their leading words, handled here, and return no rows.
    if (is(w[0], "KILL")) return kill(w), data::ResultSet{};
    if (is(w[0], "USE") && w.size() == 2) return use(nameOf(w[1])), data::ResultSet{};
    if (w.size() >= 2 && is(w[1], "DATABASE")) {
      if (is(w[0], "ALTER")) return alterDatabase(w), data::ResultSet{};
      if (is(w[0], "BACKUP")) return backup(w), data::ResultSet{};
      if (is(w[0], "RESTORE")) return restore(w), data::ResultSet{};
      if (is(w[0], "CREATE") && w.size() >= 3) return createDatabase(nameOf(w[2])), data::ResultSet{};
    }
    // An optional EXEC or EXECUTE before sp_attach_db is skipped, and the words after the
    // procedure name become its arguments.
    const qsizetype proc = (is(w[0], "EXEC") || is(w[0], "EXECUTE")) ? 1 : 0;
    if (w.size() > proc && is(w[proc], "sp_attach_db")) return attach(w.mid(proc + 1)), data::ResultSet{};

    QString database;
    const QString sql = tsql::rewrite(statement, &database);
    Db* target = &db_;
    // master can be reached from any database; any other named database only when it is the
    // current one.
    if (!database.isEmpty() && database.compare(dbName_, Qt::CaseInsensitive) != 0) {
      if (database.compare("master", Qt::CaseInsensitive) != 0)
        error(QStringLiteral("Database '%1' cannot be reached from database '%2' on this server.")
                  .arg(database, dbName_));
      target = &master_;
    }
    // sysprocesses is a view in master, so rows of dead processes are pruned first.
    if (mentions(w, "sysprocesses")) pruneSessions(master_);
    return target->run(sql, params, changes);
  }

  // --- server statements ---

  int intArg(const QVector<Token>& w, qsizetype i, const char* statement) {
    bool ok = false;
    const int n = i < w.size() ? w[i].text.toInt(&ok) : 0;
    // A missing word, a word that is not a number token, or text that does not convert all give
    // the syntax error.
    if (!ok || w[i].kind != Token::Number) error(QStringLiteral("Incorrect syntax near '%1'.").arg(statement));
    return n;
  }

  // Only sets the target's killed flag; the victim's own watcher rolls back and closes its file. A
  // spid that is already killed or has been pruned is refused as inactive.
  void kill(const QVector<Token>& w) {
    const int spid = intArg(w, 1, "KILL");
    if (spid == spid_) error("Cannot use KILL to kill your own process.");
    WriteTransaction tx(master_);
    pruneSessions(master_);
    const qint64 n =
        master_.scalar("SELECT COUNT(*) FROM sessions WHERE spid = :s AND killed = 0", {{"s", spid}}).toLongLong();
    if (n == 0) error(QStringLiteral("Process ID %1 is not an active process ID.").arg(spid));
    master_.exec("UPDATE sessions SET killed = 1 WHERE spid = :s", {{"s", spid}});
    tx.commit();
  }

  void use(const QString& name) {
    // Refused while db_ has a transaction open.
    if (!sqlite3_get_autocommit(db_.handle())) error("USE is not allowed inside a transaction.");
    WriteTransaction tx(master_);
    const DatabaseRow db = requireDatabase(master_, folder_, name);
    checkSingleUser(db);
    // The new file is opened before master records the switch, so a file that will not open leaves
    // the session on its old database.
    Db next(db.file, false);
    master_.exec("UPDATE sessions SET dbid = :d WHERE spid = :s", {{"d", db.dbid}, {"s", spid_}});
    tx.commit();
    setDatabase(std::move(next));
    dbName_ = db.name;
    dbid_ = db.dbid;
  }

  // ALTER DATABASE x SET SINGLE_USER [WITH ROLLBACK IMMEDIATE] | SET MULTI_USER
  void alterDatabase(const QVector<Token>& w) {
    // Expected tokens: ALTER DATABASE name SET option, with the option at index 4.
    if (w.size() < 5 || !is(w[3], "SET")) error("Incorrect syntax near 'ALTER DATABASE'.");
    const QString name = nameOf(w[2]);
    WriteTransaction tx(master_);
    pruneSessions(master_);
    const DatabaseRow db = requireDatabase(master_, folder_, name);
    if (is(w[4], "MULTI_USER")) {
      master_.exec("UPDATE databases SET single_user = 0 WHERE dbid = :d", {{"d", db.dbid}});
    } else if (is(w[4], "SINGLE_USER")) {
      // WITH ROLLBACK IMMEDIATE marks every other session of the database killed, rather than
      // failing when such sessions exist.
      const bool rollback = w.size() >= 8 && is(w[5], "WITH") && is(w[6], "ROLLBACK") && is(w[7], "IMMEDIATE");
      const data::Params p{{"d", db.dbid}, {"s", spid_}};
      if (rollback) {
        master_.exec("UPDATE sessions SET killed = 1 WHERE dbid = :d AND spid <> :s", p);
      } else if (master_.scalar("SELECT COUNT(*) FROM sessions WHERE dbid = :d AND killed = 0 AND spid <> :s", p)
                     .toLongLong() > 0) {
        error(QStringLiteral("ALTER DATABASE failed because a lock could not be placed on database '%1'. "
                             "Try again later.")
                  .arg(db.name));
      }
      master_.exec("UPDATE databases SET single_user = 1 WHERE dbid = :d", {{"d", db.dbid}});
    } else {
      error(QStringLiteral("Incorrect syntax near '%1'.").arg(w[4].text));
    }
    tx.commit();
  }

  // The name and the DISK path of BACKUP DATABASE x TO DISK = '...' / RESTORE ... FROM DISK = '...'.
  static QString diskArg(const QVector<Token>& w, const char* direction, const char* statement) {
    // Expected tokens: the verb, DATABASE, the name, TO or FROM, DISK, "=", and the path as a
    // string.
    if (w.size() < 7 || !is(w[3], direction) || !is(w[4], "DISK") || w[5].text != "=" || w[6].kind != Token::String)
      error(QStringLiteral("Incorrect syntax near '%1'.").arg(statement));
    return diskPath(w[6].value);
  }

  void backup(const QVector<Token>& w) {
    const QString path = diskArg(w, "TO", "BACKUP");
    const DatabaseRow db = requireDatabase(master_, folder_, nameOf(w[2]));
    backupDatabase(db.file, db.name, path);
  }

  void restore(const QVector<Token>& w) {
    const QString path = diskArg(w, "FROM", "RESTORE");
    const QString name = nameOf(w[2]);
    checkDatabaseName(name);
    bool replace = false;
    // REPLACE may appear anywhere after the path, as in WITH REPLACE.
    for (qsizetype i = 7; i < w.size(); ++i) replace = replace || is(w[i], "REPLACE");

    const BackupHeader header = readBackupHeader(path, "RESTORE DATABASE");
    DatabaseRow existing;
    const bool exists = findDatabase(master_, folder_, name, &existing);
    // Without REPLACE, an existing database can only be overwritten by a backup of the same name.
    if (exists && !replace && header.database.compare(name, Qt::CaseInsensitive) != 0)
      error(QStringLiteral("The backup set holds a backup of a database other than the existing '%1' database.\n"
                           "RESTORE DATABASE is terminating abnormally.")
                .arg(name));
    // An existing database keeps its file; a new one goes to Data/<name>.sqlite.
    const QString file = exists ? existing.file : folder_ + "/Data/" + name + ".sqlite";
    machine::sweepDeadRuns();
    // Extraction and its checks run before the write transaction, so master is held only for the
    // swap.
    machine::TemporaryFile temp = extractBackupImage(path, header, file);

    // New sessions of x wait for master while the file is replaced.
    WriteTransaction tx(master_);
    pruneSessions(master_);
    // Any live session of the database, including this one, makes the restore fail, so RESTORE
    // must be run from another database.
    if (exists && master_.scalar("SELECT COUNT(*) FROM sessions WHERE dbid = :d AND killed = 0", {{"d", existing.dbid}})
                          .toLongLong() > 0) {
      error(
          "Exclusive access could not be obtained because the database is in use.\n"
          "RESTORE DATABASE is terminating abnormally.");
    }
    replaceDatabaseFile(temp.path(), file);
    // Once the temporary is in place, keep() stops it from being removed.
    temp.keep();
    if (exists) {
      // A restored database becomes multi-user again and gets a newer crdate.
      master_.exec("UPDATE databases SET single_user = 0 WHERE dbid = :d", {{"d", existing.dbid}});
      dateDatabase(master_, existing.dbid);
    } else {
      addDatabase(master_, folder_, name, file);
    }
    tx.commit();
  }

  void createDatabase(const QString& name) {
    checkDatabaseName(name);
    WriteTransaction tx(master_);
    if (findDatabase(master_, folder_, name, nullptr))
      error(QStringLiteral("Database '%1' already exists. Choose a different database name.").arg(name));
    const QString file = folder_ + "/Data/" + name + ".sqlite";
    // An existing file with that name is never overwritten.
    if (QFileInfo::exists(file)) error(QStringLiteral("Cannot create file '%1' because it already exists.").arg(file));
    // Setting user_version writes the header, so the new file is a SQLite database.
    Db(file, true).exec("PRAGMA user_version = 1");
    addDatabase(master_, folder_, name, file);
    tx.commit();
  }

  // sp_attach_db 'db', 'file'
  void attach(const QVector<Token>& args) {
    QStringList values;
    // Arguments must be strings separated by commas; exactly two are needed, the name and the
    // file.
    for (const Token& t : args) {
      if (t.kind == Token::String)
        values << t.value;
      else if (t.text != ",")
        error("Incorrect syntax near 'sp_attach_db'.");
    }
    if (values.size() != 2) error("Procedure sp_attach_db expects a database name and one file name.");
    // The file path may use backslashes as folder separators.
    attachDatabaseFile(master_, folder_, values[0], diskPath(values[1]));
  }

  QString folder_;
  QString login_;
  Db master_;
  Db db_;
  QString dbName_;
  int dbid_ = 0;
  // Together with the process id, the key of this session's row in sessions.
  int spid_ = 0;
  // Cleared by close; checkAlive then refuses any further statement.
  bool open_ = true;

  // db_ is shared with the watcher; the session's own thread holds it for a whole batch.
  std::recursive_mutex dbMutex_;
  // Set only by the watcher, and read without a lock by the progress handler during a statement.
  std::atomic<bool> killed_{false};
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  // Guarded by watchMutex_; close or stopWatcher sets it to end the watcher.
  bool stopWatch_ = false;
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<data::Connection> openSession(const QString& folder, const QString& database, const QString& login,
                                              const QString& program) {
  // Throws when the database is missing, is single-user and already in use, or its file will not
  // open.
  return std::make_unique<Session>(folder, database, login, program);
}

}  // namespace mssql::detail
