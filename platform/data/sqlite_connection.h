#pragma once
// The invoice database's connection: one SQLite file, Norwegian collation, rollback journal.
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

#include "platform/data/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace data {

class SqliteCursor;

class SqliteConnection : public Connection {
 public:
  // Opens an existing database file; DbError when it is missing or not a database.
  static std::unique_ptr<SqliteConnection> open(const QString& fileName);
  // Creates a new, empty database file (build tools and fixtures only).
  static std::unique_ptr<SqliteConnection> create(const QString& fileName);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  bool isOpen() const override { return db_ != nullptr; }
  void close() override;
  ResultSet query(const QString& sql, const Params& params = {}) override;
  // Each row read straight at its full width: no second allocation per row.
  ResultSet queryRows(const QString& sql, const Params& params, int extra) override;
  qint64 exec(const QString& sql, const Params& params = {}) override;
  qint64 lastInsertId() override;
  void beginTransaction() override;
  void commit() override;
  void rollback() override;
  std::unique_ptr<PreparedStatement> prepare(const QString& sql) override;
  // Steps its statement as rows are asked for, so the first come at once.
  std::unique_ptr<Cursor> openCursor(const QString& sql, const Params& params = {}) override;
  // Reads every open cursor to its end, as each write does first: a cursor keeps the rows of its
  // start, and no write waits on this connection's own read lock.
  void finishCursors();

  // Gives a file that still declares its text columns NOCASE the Norwegian collation's own name.
  bool adoptNorwegianCollation();
  // Runs a script of several statements (no parameters) in one transaction.
  void execScript(const QString& sql);
  const QString& fileName() const { return fileName_; }
  sqlite3* handle() const { return db_; }

 private:
  SqliteConnection(sqlite3* db, QString fileName) : db_(db), fileName_(std::move(fileName)) {}
  static std::unique_ptr<SqliteConnection> openWith(const QString& fileName, int flags);
  [[noreturn]] void fail(const QString& what) const;
  void requireOpen() const;
  // The statement of one-statement SQL, prepared once and kept; nullptr when the text holds
  // more than one statement or none.
  sqlite3_stmt* cached(const QString& sql);
  void bindAll(sqlite3_stmt* st, const Params& params, const QString& sql);
  void clearCache();

  friend class SqliteCursor;
  QList<SqliteCursor*> cursors_;  // those still reading
  sqlite3* db_ = nullptr;
  QString fileName_;
  int transactionDepth_ = 0;
  // Imports and list fills run the same statements many times: prepared once, reused.
  QHash<QString, sqlite3_stmt*> statements_;
  static constexpr int kCachedStatements = 64;
};

}  // namespace data
