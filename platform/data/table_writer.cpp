/*
 * Builds and runs the single-table INSERT, UPDATE, DELETE and SELECT statements of a TableWriter.
 * Identifiers are put in square brackets, and values are bound as named parameters :p0, :p1 and so
 * on, by column position. The key is always bound as :key_value, which cannot collide with the p
 * names.
 */
#include "platform/data/table_writer.h"

namespace data {
namespace {

QString quoted(const QString& ident) { return '[' + ident + ']'; }

QString mark(qsizetype i) { return "p" + QString::number(i); }

// Names each value by its position, values[0] as "p0", so values must be in the same order as
// columns.
Params marked(const QVector<QVariant>& values) {
  Params p;
  for (qsizetype i = 0; i < values.size(); ++i) p.insert(mark(i), values[i]);
  return p;
}

}  // namespace

QString TableWriter::insertSql(const QStringList& columns) const {
  // With no columns, the new row takes every column from the table's defaults.
  if (columns.isEmpty()) return "INSERT INTO " + quoted(table_) + " DEFAULT VALUES";
  QStringList cols, marks;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    cols << quoted(columns[i]);
    marks << ':' + mark(i);
  }
  return "INSERT INTO " + quoted(table_) + " (" + cols.join(", ") + ") VALUES (" + marks.join(", ") + ")";
}

QString TableWriter::whereKey() const { return " WHERE " + quoted(key_) + " = :key_value"; }

void TableWriter::insert(Connection& conn, const QStringList& columns, const QVector<QVariant>& values) const {
  conn.exec(insertSql(columns), marked(values));
}

std::unique_ptr<PreparedStatement> TableWriter::prepareInsert(Connection& conn, const QStringList& columns) const {
  return conn.prepare(insertSql(columns));
}

bool TableWriter::update(Connection& conn, const QStringList& columns, const QVector<QVariant>& values,
                         const QVariant& key) const {
  QStringList sets;
  for (qsizetype i = 0; i < columns.size(); ++i) sets << quoted(columns[i]) + " = :" + mark(i);
  Params p = marked(values);
  p.insert("key_value", key);
  // A non-zero result from exec counts as a row found with the key; zero gives false.
  return conn.exec("UPDATE " + quoted(table_) + " SET " + sets.join(", ") + whereKey(), p) != 0;
}

void TableWriter::remove(Connection& conn, const QVariant& key) const {
  conn.exec("DELETE FROM " + quoted(table_) + whereKey(), {{"key_value", key}});
}

ResultSet TableWriter::read(Connection& conn, const QVariant& key) const {
  return conn.query("SELECT * FROM " + quoted(table_) + whereKey(), {{"key_value", key}});
}

}  // namespace data
