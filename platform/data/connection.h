#pragma once
// One connection interface for the invoice database (SQLite) and the SQL Server stand-in.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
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

class Connection {
 public:
  virtual ~Connection() = default;

  virtual bool isOpen() const = 0;
  virtual void close() = 0;

  // Runs a statement that returns rows.
  virtual ResultSet query(const QString& sql, const Params& params = {}) = 0;
  // Runs a statement; returns the number of rows changed.
  virtual qint64 exec(const QString& sql, const Params& params = {}) = 0;
  // Key of the last row inserted on this connection.
  virtual qint64 lastInsertId() = 0;

  virtual void beginTransaction() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

}  // namespace data
