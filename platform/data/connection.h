#pragma once
// One connection interface for the invoice database (SQLite) and the SQL Server stand-in.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <stdexcept>

namespace data {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Named parameters ":name" (also "@name" for the stand-in's T-SQL); values as QVariant,
// a null QVariant binds NULL, a QDate binds ISO text.
using Params = QVariantMap;

struct Column {
  QString name;      // as the statement names it
  QString table;     // origin table, "" for expressions
  QString declType;  // declared type of the origin column, "" when unknown
};

struct ResultSet {
  QVector<Column> columns;
  QVector<QVector<QVariant>> rows;
};

// One statement prepared once and run for many rows (imports): its values bound by position,
// nothing read back.
class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  // Runs it with these values for its parameters in their order (a null QVariant binds NULL).
  virtual void run(const QVector<QVariant>& values) = 0;
};

// The first column of a statement's rows, read a slice at a time as they stood when it started (a
// search's keys). SQLite holds the file's read lock until every row is read: read the rest soon.
class Cursor {
 public:
  virtual ~Cursor() = default;
  // Appends up to `count` more values (every one left when count < 0); false once none remain.
  virtual bool fetch(int count, QVector<QVariant>* out) = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;

  virtual bool isOpen() const = 0;
  virtual void close() = 0;

  // Runs a statement that returns rows.
  virtual ResultSet query(const QString& sql, const Params& params = {}) = 0;
  // query() with `extra` null places after each row's columns: a dataset's rows with room for
  // their calculated fields. The default widens what query() reads.
  virtual ResultSet queryRows(const QString& sql, const Params& params, int extra);
  // Runs a statement; returns the number of rows changed.
  virtual qint64 exec(const QString& sql, const Params& params = {}) = 0;
  // Key of the last row inserted on this connection.
  virtual qint64 lastInsertId() = 0;

  virtual void beginTransaction() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;

  // A statement with ":name" parameters for run(); each distinct name once. The default runs it
  // through exec() with the values named in their order.
  virtual std::unique_ptr<PreparedStatement> prepare(const QString& sql);
  // A query read through a cursor. The default reads every row at once.
  virtual std::unique_ptr<Cursor> openCursor(const QString& sql, const Params& params = {});
};

}  // namespace data
