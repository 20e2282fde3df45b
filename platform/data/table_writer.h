#pragma once
// The statements a dataset stores its rows with: one table, each row found by its key. The
// dataset chooses the columns and their values; this writes the statements and runs them.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

#include "platform/data/connection.h"

namespace data {

class TableWriter {
 public:
  TableWriter() = default;
  TableWriter(QString table, QString keyColumn) : table_(std::move(table)), key_(std::move(keyColumn)) {}
  // "" when the rows cannot be written back.
  const QString& table() const { return table_; }

  // A new row with these columns (the others get the table's defaults).
  void insert(Connection& conn, const QStringList& columns, const QVector<QVariant>& values) const;
  // The same, prepared once for many rows of these columns, run with the values in their order.
  std::unique_ptr<PreparedStatement> prepareInsert(Connection& conn, const QStringList& columns) const;
  // Sets these columns of the row with the key; false when no row has it.
  bool update(Connection& conn, const QStringList& columns, const QVector<QVariant>& values, const QVariant& key) const;
  void remove(Connection& conn, const QVariant& key) const;
  // The stored row with the key, as the database has it (defaults, rounding, a new key).
  ResultSet read(Connection& conn, const QVariant& key) const;

 private:
  QString insertSql(const QStringList& columns) const;
  QString whereKey() const;

  QString table_, key_;
};

}  // namespace data
