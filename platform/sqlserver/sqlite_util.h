#pragma once
// Thin helpers over SQLite handles for the stand-in: every handle gets the busy time-out and
// the Norwegian collation; statements run with named parameters and give their rows.
#include <QString>

#include "platform/data/connection.h"

struct sqlite3;

namespace mssql::detail {

class Db {
 public:
  Db() = default;
  // Opens (and with create, creates) a file; throws data::DbError.
  Db(const QString& path, bool create);
  ~Db();
  Db(Db&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* handle() const { return h_; }
  bool isOpen() const { return h_ != nullptr; }
  void close();

  // Runs one or more statements; gives the rows of the last one with columns and adds the
  // rows changed to *changes. Parameters ":x" and "@x" are looked up as "x" (or as written).
  data::ResultSet run(const QString& sql, const data::Params& params = {}, qint64* changes = nullptr);
  QVariant scalar(const QString& sql, const data::Params& params = {});
  void exec(const QString& sql, const data::Params& params = {}) { run(sql, params); }

 private:
  sqlite3* h_ = nullptr;
};

// Holds BEGIN IMMEDIATE on a handle until commit(); rolls back when left without.
class WriteTransaction {
 public:
  explicit WriteTransaction(Db& db);
  ~WriteTransaction();
  void commit();

 private:
  Db& db_;
  bool done_ = false;
};

}  // namespace mssql::detail
