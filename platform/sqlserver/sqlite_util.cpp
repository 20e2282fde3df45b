/*
 * Wraps one SQLite connection for the server emulation and maps every SQLite failure to
 * data::DbError. Db opens the file with plain result codes and the Norwegian collation, and adopts
 * that collation once without waiting. It then restores the busy time-out for all later work. run
 * prepares a batch one statement at a time, binds named parameters, steps every row and keeps the
 * last result that had columns. scalar and exec build on run, and WriteTransaction brackets work
 * in BEGIN IMMEDIATE through exec.
 */
#include "platform/sqlserver/sqlite_util.h"

#include <sqlite3.h>

#include "platform/data/collation.h"
#include "platform/data/sqlite_values.h"
#include "platform/sqlserver/client.h"

namespace mssql::detail {
namespace {

// Busy and locked codes always give the lock time-out text; any other code uses the handle's
// message when a handle exists, else SQLite's generic text for rc.
[[noreturn]] void fail(sqlite3* h, int rc) {
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw data::DbError("Lock request time out period exceeded.");
  throw data::DbError(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
}

// A null pointer gives a null QString instead of failing in fromUtf8.
QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

Db::Db(const QString& path, bool create) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
  // On failure SQLite may still set h_, so its message is read before the handle is closed.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = text(h_ ? sqlite3_errmsg(h_) : sqlite3_errstr(rc));
    sqlite3_close(h_);
    h_ = nullptr;
    throw data::DbError(QStringLiteral("Unable to open the physical file \"%1\": %2.").arg(path, msg).toStdString());
  }
  // Turned off so rc carries base codes, letting fail compare against SQLITE_BUSY and
  // SQLITE_LOCKED directly.
  sqlite3_extended_result_codes(h_, 0);
  data::registerNorwegianCollation(h_);
  // A file from before the collation had its own name is renamed, unless another session holds
  // it just now: then a later open does it (the file stays as it was), and this one never waits.
  sqlite3_busy_timeout(h_, 0);
  try {
    data::adoptNorwegianCollation(h_);
  } catch (const data::DbError&) {
  }
  sqlite3_busy_timeout(h_, kBusyTimeoutMs);
}

Db::~Db() { close(); }

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    close();
    h_ = other.h_;
    other.h_ = nullptr;
  }
  return *this;
}

void Db::close() {
  // h_ is cleared, so the destructor after an explicit close or a move does nothing.
  if (h_) sqlite3_close_v2(h_);
  h_ = nullptr;
}

data::ResultSet Db::run(const QString& sql, const data::Params& params, qint64* changes) {
  if (!h_) throw data::DbError("Operation is not allowed when the object is closed.");
  const QByteArray utf8 = sql.toUtf8();
  // SQLite stops preparing at a NUL and gives no statement, so the rest would never advance.
  if (utf8.contains('\0')) throw data::DbError("Incorrect syntax: the batch holds a NUL character.");
  const char* tail = utf8.constData();
  const char* const end = tail + utf8.size();
  data::ResultSet last;
  // Each prepare consumes one statement and moves tail past it; trailing blanks or comments yield
  // no statement but still advance tail, so the loop ends.
  while (tail < end) {
    sqlite3_stmt* st = nullptr;
    const int prc = sqlite3_prepare_v2(h_, tail, int(end - tail), &st, &tail);
    if (prc != SQLITE_OK) fail(h_, prc);
    if (!st) continue;
    // Finalizes the statement on every exit, including throws from binding or stepping.
    struct Finalize {
      sqlite3_stmt* s;
      ~Finalize() { sqlite3_finalize(s); }
    } finalize{st};
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
      const QString name = text(sqlite3_bind_parameter_name(st, i));
      if (name.isEmpty()) throw data::DbError("Positional parameters are not supported.");
      // The first character is dropped, so ":id" or "@id" is tried as "id" first, then as written;
      // for example params {"id": 5} binds 5 to ":id".
      const QString key = name.mid(1);
      if (params.contains(key))
        data::bindSqliteValue(st, i, params.value(key), data::DateTimeBinding::WithTime);
      else if (params.contains(name))
        data::bindSqliteValue(st, i, params.value(name), data::DateTimeBinding::WithTime);
      else
        throw data::DbError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(name).toStdString());
    }
    data::ResultSet rs;
    const int ncol = sqlite3_column_count(st);
    for (int c = 0; c < ncol; ++c)
      rs.columns.append({text(sqlite3_column_name(st, c)), text(sqlite3_column_table_name(st, c)),
                         text(sqlite3_column_decltype(st, c))});
    for (;;) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(h_, rc);
      QVector<QVariant> row;
      row.reserve(ncol);
      for (int c = 0; c < ncol; ++c) row.append(data::sqliteColumnValue(st, c));
      rs.rows.append(std::move(row));
    }
    // Only statements with columns replace last, so SELECT then UPDATE returns the SELECT's rows.
    if (ncol > 0) last = std::move(rs);
    // Adds to *changes, so the caller must start it at zero.
    if (changes && !sqlite3_stmt_readonly(st)) *changes += sqlite3_changes(h_);
  }
  return last;
}

QVariant Db::scalar(const QString& sql, const data::Params& params) {
  const data::ResultSet rs = run(sql, params);
  return rs.rows.isEmpty() || rs.rows[0].isEmpty() ? QVariant() : rs.rows[0][0];
}

// IMMEDIATE takes the write lock at once, so any busy wait happens here and not partway through
// the writes.
WriteTransaction::WriteTransaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void WriteTransaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeds, so a failed COMMIT still gets rolled back by the destructor.
  done_ = true;
}

}  // namespace mssql::detail
