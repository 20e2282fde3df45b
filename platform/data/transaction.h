#pragma once
// A scope that runs its statements whole or not at all: rolled back unless committed.
#include "platform/data/connection.h"

namespace data {

class Transaction {
 public:
  explicit Transaction(Connection& db) : db_(db) { db_.beginTransaction(); }
  ~Transaction() {
    if (open_) {
      try {
        db_.rollback();
      } catch (...) {
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    db_.commit();
    open_ = false;
  }

 private:
  Connection& db_;
  bool open_ = true;
};

}  // namespace data
