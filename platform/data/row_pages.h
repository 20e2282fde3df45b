#pragma once
// A dataset's rows as far as they are read. A table's keys come a page at a time (or its last
// page on its own, positions then counting from the end) and each row's values when it is
// reached; a query fetched on demand comes a page of rows at a time. Opening years of vouchers
// so costs what opening one does.
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

#include "platform/data/connection.h"

namespace data {

// Null equals only null; other values as QVariant compares them.
bool sameValue(const QVariant& a, const QVariant& b);

// A row not read yet has no values and its key in lazyKey.
struct DatasetRow {
  QVector<QVariant> values;
  QVariant lazyKey;
};

class RowPages {
 public:
  static constexpr int kPageSize = 200;

  // What the pages are read through, set whenever the dataset's fields are laid out.
  struct Layout {
    Connection* connection = nullptr;
    QString table;      // a table's rows are read by key from it
    QString keyColumn;  // "" without a key
    int keyIndex = -1;  // the key's place in a row
    int width = 0;      // fields in a row, calculated ones included
  };
  // Each row read (its calculated fields) and each page fetched on demand (grids add the rows).
  RowPages(std::function<void(int)> rowRead, std::function<void()> moreFetched)
      : rowRead_(std::move(rowRead)), moreFetched_(std::move(moreFetched)) {}
  void setLayout(Layout layout) { layout_ = std::move(layout); }

  QVector<DatasetRow>& rows() const { return rows_; }
  // Every row dropped: nothing read, nothing more to read.
  void clear();

  // A table: the first page of its keys by keysSql, "SELECT <key>" + from; from has no ORDER BY.
  void startKeys(const QString& keysSql, const QString& fromWithoutOrder, const Params& params);
  // A query fetched on demand: its first page.
  ResultSet startFetch(const QString& sql, const Params& params);

  bool keysComplete() const { return keysComplete_; }
  // Only the last page of keys is read: positions count from there.
  bool tail() const { return tail_; }
  bool fetching() const { return fetching_; }
  bool moreRows() const { return moreRows_; }

  // The row with its values read (its page is read when it is not).
  DatasetRow& rowAt(int row) const;
  QVariant keyOfRow(int row) const;
  int indexOfKey(const QVariant& key) const;
  // The rows a table holds, counted once (not reading them).
  int countRows() const;

  // These keep *cur on the same row where the positions change.
  void readAllKeys(int* cur) const;
  void readTail(int* cur) const;
  // Positions of a tail become positions from the start (every key read).
  void anchor(int* cur) const {
    if (tail_) readAllKeys(cur);
  }
  void fetchMore() const;
  void fetchAll() const {
    while (moreRows_) fetchMore();
  }

 private:
  void loadPage(int row) const;
  ResultSet fetchPage(int start) const;

  std::function<void(int)> rowRead_;
  std::function<void()> moreFetched_;
  Layout layout_;
  mutable QVector<DatasetRow> rows_;
  // Keys of a table: rows_ holds those read, from the start, or with tail_ the last page of them;
  // the rest are read when a row beyond is reached. count_ is the rows counted, -1 before.
  mutable bool keysComplete_ = true;
  mutable bool tail_ = false;
  mutable int count_ = -1;
  QString keysSql_, fromWithoutOrder_;
  Params keysParams_;
  // A query fetched on demand: its paged statement, and whether rows follow those in rows_.
  bool fetching_ = false;
  mutable bool moreRows_ = false;
  QString fetchSql_;
  Params fetchParams_;
};

}  // namespace data
