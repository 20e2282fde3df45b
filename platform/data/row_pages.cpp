#include "platform/data/row_pages.h"

#include <QHash>
#include <QStringList>
#include <exception>

namespace data {
namespace {

QString quoted(const QString& ident) { return '[' + ident + ']'; }

}  // namespace

bool sameValue(const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  return a == b;
}

void RowPages::clear() {
  rows_.clear();
  keysComplete_ = true;
  tail_ = false;
  count_ = -1;
  snapshot_ = false;
  cursor_.reset();
  pageSql_.clear();
}

void RowPages::startKeys(const QString& keysSql, const QString& fromWithoutOrder, const Params& params) {
  fromWithoutOrder_ = fromWithoutOrder;
  keysSql_ = keysSql;
  keysParams_ = params;
  const ResultSet rs = layout_.connection->query(keysSql_ + " LIMIT " + QString::number(kPageSize + 1), params);
  rows_.resize(rs.rows.size());
  for (int i = 0; i < rs.rows.size(); ++i) rows_[i].lazyKey = rs.rows[i].value(0);
  keysComplete_ = rs.rows.size() <= kPageSize;
}

void RowPages::startSnapshot(const QString& keysSql, const QString& pageSql, const Params& params) {
  cursor_ = layout_.connection->openCursor(keysSql, params);
  snapshot_ = true;
  pageSql_ = pageSql;
  keysParams_ = params;
  keysComplete_ = false;
  appendKeys(kKeySlice);
}

bool RowPages::appendKeys(int count) const {
  if (!cursor_) return false;
  QVector<QVariant> keys;
  bool more = false;
  std::exception_ptr failure;
  try {
    more = cursor_->fetch(count, &keys);
  } catch (...) {
    // The keys read stay; the snapshot ends there and the failure is told once.
    failure = std::current_exception();
  }
  const qsizetype known = rows_.size();
  rows_.resize(known + keys.size());
  for (qsizetype i = 0; i < keys.size(); ++i) rows_[known + i].lazyKey = keys[i];
  if (!more) {
    cursor_.reset();
    keysComplete_ = true;
  }
  if (failure) std::rethrow_exception(failure);
  return more;
}

bool RowPages::readMoreKeys(int count) const {
  const qsizetype known = rows_.size();
  try {
    const bool more = appendKeys(count);
    if (rows_.size() > known) moreFetched_();
    return more;
  } catch (...) {
    if (rows_.size() > known) moreFetched_();
    throw;
  }
}

int RowPages::countRows() const {
  if (count_ < 0)
    count_ =
        layout_.connection->query("SELECT COUNT(*)" + fromWithoutOrder_, keysParams_).rows.value(0).value(0).toInt();
  return count_;
}

void RowPages::readAllKeys(int* cur) const {
  if (keysComplete_) return;
  if (snapshot_) {
    readMoreKeys(-1);  // the snapshot's keys follow those read: positions stay
    return;
  }
  keysComplete_ = true;
  const bool tail = tail_;
  tail_ = false;
  const ResultSet rs = layout_.connection->query(keysSql_, keysParams_);
  bool unchanged = !tail && rs.rows.size() >= rows_.size();
  for (int i = 0; unchanged && i < rows_.size(); ++i) unchanged = sameValue(keyOfRow(i), rs.rows[i].value(0));
  if (unchanged) {
    const int known = int(rows_.size());
    rows_.resize(rs.rows.size());
    for (int i = known; i < rows_.size(); ++i) rows_[i].lazyKey = rs.rows[i].value(0);
    return;
  }
  // The table changed since the open (another dataset on the connection), or only its last rows
  // were read: take its keys as they are now, keep the rows already read, and stay on the current row.
  const QVariant current = *cur >= 0 && *cur < rows_.size() ? keyOfRow(*cur) : QVariant();
  QHash<QString, DatasetRow> read;
  for (int i = 0; i < rows_.size(); ++i)
    if (!rows_[i].values.isEmpty()) read.insert(rows_[i].values[layout_.keyIndex].toString(), rows_[i]);
  rows_.resize(rs.rows.size());
  for (int i = 0; i < rs.rows.size(); ++i) {
    const QVariant key = rs.rows[i].value(0);
    rows_[i] = read.value(key.toString(), DatasetRow{{}, key});
  }
  *cur = rows_.isEmpty() ? -1 : qMin(*cur, int(rows_.size()) - 1);
  if (current.isValid())
    if (const int at = indexOfKey(current); at >= 0) *cur = at;
}

void RowPages::readTail(int* cur) const {
  const QString key = quoted(layout_.keyColumn);
  const ResultSet rs = layout_.connection->query(
      "SELECT " + key + fromWithoutOrder_ + " ORDER BY " + key + " DESC LIMIT " + QString::number(kPageSize + 1),
      keysParams_);
  // Positions count from the end until the rows before are needed; a short read is every row.
  const int n = int(qMin<qsizetype>(rs.rows.size(), kPageSize));
  rows_.resize(n);
  for (int i = 0; i < n; ++i) rows_[i] = DatasetRow{{}, rs.rows[n - 1 - i].value(0)};
  keysComplete_ = rs.rows.size() <= kPageSize;
  tail_ = !keysComplete_;
  *cur = rows_.isEmpty() ? -1 : qMin(*cur, n - 1);
}

int RowPages::indexOfKey(const QVariant& key) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (sameValue(keyOfRow(i), key)) return i;
  return -1;
}

QVariant RowPages::keyOfRow(int row) const {
  const DatasetRow& r = rows_[row];
  if (r.values.isEmpty()) return r.lazyKey;
  return layout_.keyIndex >= 0 ? r.values[layout_.keyIndex] : QVariant();
}

DatasetRow& RowPages::rowAt(int row) const {
  if (rows_[row].values.isEmpty()) loadPage(row);
  return rows_[row];
}

void RowPages::loadPage(int row) const {
  const int k = layout_.keyIndex;
  const int first = row - row % kPageSize;
  const int last = qMin(int(rows_.size()), first + kPageSize);
  QStringList marks;
  // A snapshot's page is its statement's rows of these keys; a table's, the table's.
  Params params = snapshot_ ? keysParams_ : Params();
  QHash<QString, QList<int>> wanted;  // key text -> rows (a key is one row, but be safe)
  for (int i = first; i < last; ++i) {
    if (!rows_[i].values.isEmpty()) continue;
    const QString mark = "page_key" + QString::number(i - first);
    marks << ':' + mark;
    params.insert(mark, rows_[i].lazyKey);
    wanted[rows_[i].lazyKey.toString()].append(i);
  }
  const QString sql =
      snapshot_ ? pageSql_ : "SELECT * FROM " + quoted(layout_.table) + " WHERE " + quoted(layout_.keyColumn) + " IN";
  const ResultSet rs = layout_.connection->query(sql + " (" + marks.join(", ") + ")", params);
  for (const auto& values : rs.rows) {
    for (int i : wanted.value(values.value(k).toString())) {
      rows_[i].values = values;
      rows_[i].values.resize(layout_.width);
    }
  }
  // A row deleted by someone else since the keys were read (or, in a snapshot, no longer one of its
  // rows) shows as empty, with its key: the positions of the others stay.
  for (int i = first; i < last; ++i) {
    if (!rows_[i].values.isEmpty()) continue;
    rows_[i].values.resize(layout_.width);
    rows_[i].values[k] = rows_[i].lazyKey;
  }
  for (int i = first; i < last; ++i) rowRead_(i);
}

}  // namespace data
