#pragma once
// A dataset's rows as far as they are read. A table's keys come a page at a time (or its last
// page on its own, positions then counting from the end) and each row's values when it is
// reached. A query fetched on demand is a snapshot: the keys of all its rows in its order, taken
// when it runs (the first slice at once, the rest soon after), and each page's rows read by those
// keys when reached. Opening years of vouchers so costs what opening one does.
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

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
  // Keys of a snapshot read at a time: the first slice before its first rows are shown.
  static constexpr int kKeySlice = 20000;

  // What the pages are read through, set whenever the dataset's fields are laid out.
  struct Layout {
    Connection* connection = nullptr;
    QString table;      // a table's rows are read by key from it
    QString keyColumn;  // "" without a key
    int keyIndex = -1;  // the key's place in a row
    int width = 0;      // fields in a row, calculated ones included
  };
  // Each row read (its calculated fields) and each slice of a snapshot's keys (grids add the rows).
  RowPages(std::function<void(int)> rowRead, std::function<void()> moreFetched)
      : rowRead_(std::move(rowRead)), moreFetched_(std::move(moreFetched)) {}
  void setLayout(Layout layout) { layout_ = std::move(layout); }

  QVector<DatasetRow>& rows() const { return rows_; }
  // Every row dropped: nothing read, nothing more to read.
  void clear();

  // A table: the first page of its keys by keysSql, "SELECT <key>" + from; from has no ORDER BY.
  void startKeys(const QString& keysSql, const QString& fromWithoutOrder, const Params& params);
  // A query's snapshot: the keys of its rows in their order by keysSql, its first slice read now;
  // a page's rows by pageSql, which ends in "<key> IN" and takes the same parameters.
  void startSnapshot(const QString& keysSql, const QString& pageSql, const Params& params);
  // The next `count` keys of the snapshot (every one left when count < 0); whether more remain.
  bool readMoreKeys(int count) const;

  bool keysComplete() const { return keysComplete_; }
  // Only the last page of keys is read: positions count from there.
  bool tail() const { return tail_; }
  bool snapshot() const { return snapshot_; }
  // Keys of the snapshot not read yet.
  bool moreKeys() const { return cursor_ != nullptr; }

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

 private:
  void loadPage(int row) const;
  // The snapshot's next keys, the grids not told; a failure ends the snapshot at the keys read.
  bool appendKeys(int count) const;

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
  // A snapshot: its keys still to read, and the statement of a page.
  bool snapshot_ = false;
  mutable std::unique_ptr<Cursor> cursor_;
  QString pageSql_;
};

}  // namespace data
