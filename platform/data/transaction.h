#pragma once
// A scope that runs its statements whole or not at all: rolled back unless committed.
#include <type_traits>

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

// Runs `work` in one transaction whose statements stay even when `work` throws: an import stopped
// at a line it cannot take keeps the lines before, as storing each on its own did, without a
// commit a line.
template <class Work>
auto keepingWhatWasStored(Connection& db, Work&& work) -> decltype(work()) {
  Transaction t(db);
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      t.commit();
    } else {
      auto result = work();
      t.commit();
      return result;
    }
  } catch (...) {
    try {
      t.commit();
    } catch (...) {
      // The database gave up the transaction itself: nothing of it is stored.
    }
    throw;
  }
}

}  // namespace data
