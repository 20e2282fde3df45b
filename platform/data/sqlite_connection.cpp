#include "platform/data/sqlite_connection.h"

#include <sqlite3.h>
#include <QByteArray>
#include <QFileInfo>
#include <QStringEncoder>
#include <vector>

#include "platform/data/collation.h"
#include "platform/data/sqlite_values.h"

namespace data {
namespace {

// Another program (or a second Devared) may hold the file for a moment.
constexpr int kBusyTimeoutMs = 5000;

struct Statement {
  sqlite3_stmt* st = nullptr;
  ~Statement() { sqlite3_finalize(st); }
};

QVariant lookup(const Params& params, const char* rawName, bool* found) {
  // The statement names it ":x" or "@x"; callers may give either form or none.
  const QString full = QString::fromUtf8(rawName);
  const QString bare = full.mid(1);
  for (const QString& key : {bare, full}) {
    auto it = params.constFind(key);
    if (it != params.constEnd()) {
      *found = true;
      return it.value();
    }
  }
  for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
    QString k = it.key();
    if (k.startsWith(':') || k.startsWith('@')) k = k.mid(1);
    if (k.compare(bare, Qt::CaseInsensitive) == 0) {
      *found = true;
      return it.value();
    }
  }
  *found = false;
  return {};
}

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

bool onlyBlanks(const char* s) {
  while (*s) {
    if (!isspace(static_cast<unsigned char>(*s)) && *s != ';') return false;
    ++s;
  }
  return true;
}

}  // namespace

class SqliteCursor : public Cursor {
 public:
  SqliteCursor(SqliteConnection* db, sqlite3_stmt* st, QString sql) : db_(db), st_(st), sql_(std::move(sql)) {
    db_->cursors_.append(this);
  }
  ~SqliteCursor() override { stop(); }

  bool fetch(int count, QVector<QVariant>* out) override {
    if (!error_.isEmpty()) throw DbError(error_.toStdString());
    // Rows read ahead for a write come first.
    const qsizetype ahead = buffered_.size() - next_;
    const qsizetype n = count < 0 ? ahead : qMin<qsizetype>(count, ahead);
    out->append(buffered_.mid(next_, n));
    next_ += n;
    if (next_ == buffered_.size()) {
      buffered_.clear();
      next_ = 0;
    }
    step(count < 0 ? -1 : count - int(n), out);
    return st_ || next_ < buffered_.size();
  }

  // Reads every row left ahead, which ends the statement and its read lock.
  void finish() {
    try {
      step(-1, &buffered_);
    } catch (const DbError&) {
      // The cursor keeps its failure for its reader.
    }
  }

  // The connection closes: a cursor not at its end fails from now on.
  void detach() {
    if (st_) error_ = QStringLiteral("Databaseforbindelsen er lukket.");
    stop();
  }

 private:
  void step(int count, QVector<QVariant>* out) {
    for (int i = 0; st_ && (count < 0 || i < count); ++i) {
      const int rc = sqlite3_step(st_);
      if (rc == SQLITE_ROW) {
        out->append(sqliteColumnValue(st_, 0));
        continue;
      }
      if (rc != SQLITE_DONE) error_ = sql_ + ": " + text(sqlite3_errmsg(db_->db_));
      stop();
      if (!error_.isEmpty()) throw DbError(error_.toStdString());
    }
  }

  void stop() {
    sqlite3_finalize(st_);
    st_ = nullptr;
    if (db_) db_->cursors_.removeOne(this);
    db_ = nullptr;
  }

  SqliteConnection* db_;
  sqlite3_stmt* st_;
  QString sql_;
  QString error_;
  QVector<QVariant> buffered_;
  qsizetype next_ = 0;
};

std::unique_ptr<SqliteConnection> SqliteConnection::openWith(const QString& fileName, int flags) {
  sqlite3* db = nullptr;
  // A connection is used by one thread only: no lock around each call (two for each value read).
  const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<SqliteConnection> c(new SqliteConnection(db, fileName));
  if (rc != SQLITE_OK) c->fail(QStringLiteral("Kan ikke åpne databasen «%1»").arg(fileName));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  registerNorwegianCollation(db);
  // A copy of the folder must be a whole database: no write-ahead log beside the file.
  if (sqlite3_exec(db, "PRAGMA journal_mode=DELETE; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    c->fail(QStringLiteral("Kan ikke åpne databasen «%1»").arg(fileName));
  return c;
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& fileName) {
  // SQLite would create a missing file; an empty database must never stand in for the real one.
  const QFileInfo fi(fileName);
  if (!fi.exists() || !fi.isFile())
    throw DbError(QStringLiteral("Finner ikke databasen «%1».").arg(fileName).toStdString());
  return openWith(fileName, SQLITE_OPEN_READWRITE);
}

std::unique_ptr<SqliteConnection> SqliteConnection::create(const QString& fileName) {
  return openWith(fileName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::close() {
  while (!cursors_.isEmpty()) cursors_.first()->detach();
  clearCache();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  transactionDepth_ = 0;
}

void SqliteConnection::fail(const QString& what) const {
  const QString msg = db_ ? text(sqlite3_errmsg(db_)) : QStringLiteral("ingen forbindelse");
  throw DbError((what + ": " + msg).toStdString());
}

void SqliteConnection::requireOpen() const {
  if (!db_) throw DbError("Databaseforbindelsen er lukket.");
}

sqlite3_stmt* SqliteConnection::cached(const QString& sql) {
  if (sqlite3_stmt* st = statements_.value(sql)) return st;
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK) fail(sql);
  if (!st) return nullptr;
  if (tail && !onlyBlanks(tail)) {
    sqlite3_finalize(st);
    return nullptr;
  }
  if (statements_.size() >= kCachedStatements) clearCache();
  statements_.insert(sql, st);
  return st;
}

void SqliteConnection::clearCache() {
  for (sqlite3_stmt* st : std::as_const(statements_)) sqlite3_finalize(st);
  statements_.clear();
}

void SqliteConnection::bindAll(sqlite3_stmt* st, const Params& params, const QString& sql) {
  for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
    const char* name = sqlite3_bind_parameter_name(st, i);
    bool found = false;
    const QVariant v = name ? lookup(params, name, &found) : QVariant();
    if (!found) throw DbError(QStringLiteral("Parameteren %1 mangler verdi: %2").arg(text(name), sql).toStdString());
    if (bindSqliteValue(st, i, v) != SQLITE_OK) fail(sql);
  }
}

namespace {

// A kept statement is reset after each use, so it holds no lock and no old values.
struct InUse {
  sqlite3_stmt* st;
  ~InUse() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

}  // namespace

ResultSet SqliteConnection::query(const QString& sql, const Params& params) { return queryRows(sql, params, 0); }

ResultSet SqliteConnection::queryRows(const QString& sql, const Params& params, int extra) {
  requireOpen();
  sqlite3_stmt* st = cached(sql);
  if (!st && onlyBlanks(sql.toUtf8().constData())) throw DbError(("Tom spørring: " + sql).toStdString());
  if (!st) throw DbError(("Spørringen har mer enn én setning: " + sql).toStdString());
  if (!cursors_.isEmpty() && !sqlite3_stmt_readonly(st)) finishCursors();
  InUse use{st};
  bindAll(st, params, sql);
  ResultSet rs;
  int rc;
  int n = -1;  // counted after the first step, which re-prepares a statement whose table changed
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (n < 0) n = sqlite3_column_count(st);
    // Each value made in its place, the row's whole width allocated once.
    QVector<QVariant> row;
    row.reserve(n + qMax(0, extra));
    for (int c = 0; c < n; ++c) row.emplace_back(sqliteColumnValue(st, c));
    if (extra > 0) row.resize(n + extra);
    rs.rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) fail(sql);
  // The columns as the statement ran: a table changed by another connection since the
  // statement was prepared has been read with its new columns.
  n = sqlite3_column_count(st);
  rs.columns.reserve(n);
  for (int c = 0; c < n; ++c)
    rs.columns.push_back({text(sqlite3_column_name(st, c)), text(sqlite3_column_table_name(st, c)),
                          text(sqlite3_column_decltype(st, c))});
  return rs;
}

qint64 SqliteConnection::exec(const QString& sql, const Params& params) {
  requireOpen();
  finishCursors();
  if (sqlite3_stmt* st = cached(sql)) {
    InUse use{st};
    bindAll(st, params, sql);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(sql);
    return sqlite3_changes(db_);
  }
  // A command of several statements happens whole or not at all.
  const QByteArray utf8 = sql.toUtf8();
  const char* rest = utf8.constData();
  const char* end = rest + utf8.size();
  qint64 changed = 0;
  beginTransaction();
  try {
    while (rest < end && !onlyBlanks(rest)) {
      Statement s;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db_, rest, int(end - rest), &s.st, &tail) != SQLITE_OK) fail(sql);
      rest = tail;
      if (!s.st) continue;
      bindAll(s.st, params, sql);
      int rc;
      while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) fail(sql);
      changed += sqlite3_changes(db_);
    }
  } catch (...) {
    rollback();
    throw;
  }
  commit();
  return changed;
}

namespace {

class SqliteStatement : public PreparedStatement {
 public:
  SqliteStatement(SqliteConnection& db, sqlite3_stmt* st, QString sql) : db_(db), st_(st), sql_(std::move(sql)) {}
  ~SqliteStatement() override { sqlite3_finalize(st_); }
  void run(const QVector<QVariant>& values) override {
    if (!db_.isOpen()) throw DbError("Databaseforbindelsen er lukket.");
    db_.finishCursors();
    // Reset, holding no lock; every parameter is bound again by the next run.
    struct Reset {
      sqlite3_stmt* st;
      ~Reset() { sqlite3_reset(st); }
    } reset{st_};
    const int n = sqlite3_bind_parameter_count(st_);
    if (values.size() != n)
      throw DbError(
          QStringLiteral("Setningen har %1 parametre, ikke %2: %3").arg(n).arg(values.size()).arg(sql_).toStdString());
    // Texts are bound where they were converted, kept until the step: SQLite copies each into
    // the row without a copy of its own first (imports bind many).
    qsizetype room = 1;
    for (const QVariant& v : values)
      if (v.typeId() == QMetaType::QString)
        room += utf8_.requiredSpace(static_cast<const QString*>(v.constData())->size());
    if (qsizetype(buffer_.size()) < room) {
      // SQLite may hold the last run's texts until they are bound again: none in freed memory.
      sqlite3_clear_bindings(st_);
      buffer_.resize(room);
    }
    char* out = buffer_.data();
    for (int i = 0; i < n; ++i) {
      const QVariant& v = values[i];
      int bound;
      if (v.typeId() == QMetaType::QString) {
        char* const start = out;
        out = utf8_.appendToBuffer(out, *static_cast<const QString*>(v.constData()));
        bound = sqlite3_bind_text(st_, i + 1, start, int(out - start), SQLITE_STATIC);
      } else {
        bound = bindSqliteValue(st_, i + 1, v);
      }
      if (bound != SQLITE_OK) fail();
    }
    int rc;
    while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail();
  }

 private:
  [[noreturn]] void fail() const { throw DbError((sql_ + ": " + text(sqlite3_errmsg(db_.handle()))).toStdString()); }
  SqliteConnection& db_;
  sqlite3_stmt* st_;
  QString sql_;
  QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
  std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<PreparedStatement> SqliteConnection::prepare(const QString& sql) {
  requireOpen();
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK) fail(sql);
  if (!st || (tail && !onlyBlanks(tail))) {
    sqlite3_finalize(st);
    throw DbError(("Setningen må være én setning: " + sql).toStdString());
  }
  return std::make_unique<SqliteStatement>(*this, st, sql);
}

std::unique_ptr<Cursor> SqliteConnection::openCursor(const QString& sql, const Params& params) {
  requireOpen();
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK) fail(sql);
  if (!st || (tail && !onlyBlanks(tail)) || !sqlite3_stmt_readonly(st)) {
    sqlite3_finalize(st);
    throw DbError(("Setningen må være én spørring som bare leser: " + sql).toStdString());
  }
  auto cursor = std::make_unique<SqliteCursor>(this, st, sql);
  bindAll(st, params, sql);
  return cursor;
}

void SqliteConnection::finishCursors() {
  while (!cursors_.isEmpty()) cursors_.first()->finish();
}

qint64 SqliteConnection::lastInsertId() {
  requireOpen();
  return sqlite3_last_insert_rowid(db_);
}

void SqliteConnection::beginTransaction() {
  requireOpen();
  finishCursors();
  // Nested commands use savepoints inside the outer transaction.
  const QByteArray sql =
      transactionDepth_ == 0 ? QByteArray("BEGIN IMMEDIATE") : "SAVEPOINT sp" + QByteArray::number(transactionDepth_);
  if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("BEGIN");
  ++transactionDepth_;
}

void SqliteConnection::commit() {
  requireOpen();
  finishCursors();
  if (transactionDepth_ == 0) throw DbError("Ingen transaksjon er åpen.");
  const QByteArray sql =
      transactionDepth_ == 1 ? QByteArray("COMMIT") : "RELEASE sp" + QByteArray::number(transactionDepth_ - 1);
  if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("COMMIT");
  --transactionDepth_;
}

void SqliteConnection::rollback() {
  requireOpen();
  finishCursors();
  if (transactionDepth_ == 0) throw DbError("Ingen transaksjon er åpen.");
  --transactionDepth_;
  const QByteArray sp = "sp" + QByteArray::number(transactionDepth_);
  const QByteArray sql = transactionDepth_ == 0 ? QByteArray("ROLLBACK") : "ROLLBACK TO " + sp + "; RELEASE " + sp;
  if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("ROLLBACK");
}

bool SqliteConnection::adoptNorwegianCollation() {
  requireOpen();
  return data::adoptNorwegianCollation(db_);
}

void SqliteConnection::execScript(const QString& sql) {
  requireOpen();
  beginTransaction();
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    const QString msg = text(err);
    sqlite3_free(err);
    rollback();
    throw DbError(("Skriptet feilet: " + msg).toStdString());
  }
  commit();
}

}  // namespace data
