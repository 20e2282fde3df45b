#pragma once
// The dataset model the windows work through: a table or a query read into memory on Open,
// a current row, edits written back by the table's key, filters "Field = N", master-detail,
// calculated fields and the scroll and state events. Works over any data::Connection.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/row_pages.h"
#include "platform/data/table_writer.h"

namespace data {

enum class FieldType { Unknown, Integer, Float, Text, Memo, Boolean, Date, Blob };
enum class DatasetState { Inactive, Browse, Edit, Insert };

class Dataset;

class Field {
 public:
  const QString& name() const { return name_; }
  // The column's name in its table ("" for expressions and calculated fields).
  const QString& columnName() const { return column_; }
  FieldType type() const { return type_; }
  // Maximum characters of a text field, 0 when unlimited or unknown.
  int size() const { return size_; }
  bool isCalculated() const { return calculated_; }
  bool isReadOnly() const;
  // Pattern such as "### ### ##0.00" for numbers, "dd.MM.yyyy" for dates; "" for the plain text.
  const QString& displayFormat() const { return displayFormat_; }
  void setDisplayFormat(const QString& pattern) { displayFormat_ = pattern; }

  // Null-safe reads: a null field reads "", 0, 0.0, false or an invalid date.
  QVariant value() const;
  bool isNull() const;
  QString asString() const;
  int asInteger() const;
  qint64 asLargeInt() const;
  double asFloat() const;
  bool asBoolean() const;
  QDateTime asDateTime() const;
  QDate asDate() const { return asDateTime().date(); }
  QByteArray asBytes() const;
  // The text a data-aware label shows: the display format applied.
  QString displayText() const;
  // The same texts for a value of this field in another row (grids); pattern "" takes the field's own.
  QString textOf(const QVariant& v) const;
  QString displayTextOf(const QVariant& v, const QString& pattern = {}) const;

  // Writes need the dataset in Edit or Insert state (calculated fields: inside OnCalcFields).
  void setValue(const QVariant& v);
  // Text as typed: numbers in the locale's form, dates as "dd.MM.yyyy"; "" clears.
  void setAsString(const QString& text);
  void setAsInteger(qint64 v) { setValue(v); }
  void setAsFloat(double v) { setValue(v); }
  void setAsBoolean(bool v) { setValue(v); }
  void setAsDate(const QDate& d) { setValue(d.isValid() ? QVariant(d) : QVariant()); }
  void clear() { setValue(QVariant()); }
  // The value setAsString would store, converted but not stored.
  QVariant valueOfText(const QString& text) const;

 private:
  friend class Dataset;
  friend class BulkAppend;
  Field(Dataset* ds, int index) : ds_(ds), index_(index) {}
  Dataset* ds_;
  int index_;
  QString name_, column_, table_;
  FieldType type_ = FieldType::Unknown;
  int size_ = 0;
  bool calculated_ = false;
  bool key_ = false;
  QString displayFormat_;
};

class Dataset : public QObject {
  Q_OBJECT
 public:
  explicit Dataset(Connection* connection = nullptr, QObject* parent = nullptr);
  ~Dataset() override;

  void setConnection(Connection* connection);
  Connection* connection() const { return conn_; }

  // A table dataset: every column of the table, in orderBy's order ("FakturaID"), writable.
  void setTableName(const QString& table, const QString& orderBy = {});
  const QString& tableName() const { return table_; }
  // A query dataset: one SELECT with ":name" parameters. Writable when its columns come
  // from one table with a key (or setUpdateTable names it).
  void setSql(const QString& sql);
  const QString& sql() const { return sql_; }
  void setParam(const QString& name, const QVariant& value);
  QVariant param(const QString& name) const;
  void setUpdateTable(const QString& table) { updateTable_ = table; }
  // The key column, when the table's own cannot be found.
  void setKeyField(const QString& name) { keyOverride_ = name; }

  // Master-detail: this dataset shows the rows whose `field` equals the master's current
  // `field` (a query takes it as its parameter of that name), re-reads when the master moves,
  // and every row appended here gets the master's value.
  void setMaster(Dataset* master, const QString& field);
  Dataset* master() const { return master_; }

  // Filter "Field = N" (a whole number); other forms are refused with DbError.
  void setFilter(const QString& filter);
  const QString& filter() const { return filter_; }
  void setFiltered(bool on);
  bool filtered() const { return filtered_; }

  // Calculated fields, filled by the OnCalcFields handler for every row.
  void addCalculatedField(const QString& name, FieldType type = FieldType::Text, int size = 0);
  // Display format and size set before Open stay on the field across re-opens.
  void setDisplayFormat(const QString& field, const QString& pattern);

  // Rows in the order of one field, text compared as Norwegian; "" goes back to the dataset's own
  // order. An open dataset reads its rows again and stays on the same key.
  void setSortField(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
  const QString& sortField() const { return sortField_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }

  // A query with a key read as a static cursor: the keys of its rows in their order are taken when
  // it opens or refreshes (the first slice at once, the rest from the event loop soon after), and
  // each row is read by its key when reached, so the time to the first rows and the memory do not
  // grow with the result. A row deleted since shows empty. Set before open; without a key, or with
  // a filter the statement cannot hold, every row is read at open as before.
  void setFetchOnDemand(bool on);
  // Rows known so far (recordCount() unless fetching on demand), whether more keys follow; every
  // key left read now.
  int fetchedRowCount() const;
  bool canFetchMore() const { return pages_.moreKeys(); }
  void fetchMore() const;

  void open();
  void close();
  // Reads the rows again, staying on the same key when it is still there.
  void refresh();
  bool isActive() const { return state_ != DatasetState::Inactive; }
  DatasetState state() const { return state_; }
  bool isEditing() const { return state_ == DatasetState::Edit || state_ == DatasetState::Insert; }
  bool isModified() const { return modified_; }
  bool canModify() const;

  void first();
  void last();
  void next();
  void prior();
  void moveBy(int distance);
  // Row number 0..recordCount-1, -1 when there are no rows.
  int recNo() const;
  void setRecNo(int row);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool isEmpty() const { return pages_.rows().isEmpty(); }
  int recordCount() const;
  // Moves to the first row whose field equals value (text compared without case); false stays.
  bool locate(const QString& field, const QVariant& value);

  void append();
  void edit();
  void post();
  void cancel();
  void deleteRecord();
  // Posts a pending edit (what scrolling, refresh and filter changes do).
  void checkBrowseMode();
  // Writes the bound widgets' pending text into the row, so isModified() tells before a save.
  void updateRecord();

  const QVector<Field*>& fields() const { return fieldList_; }
  // Another number whenever the fields are laid out anew (no two layouts of any dataset share
  // one): a handler that keeps fields found once finds them again when it changes.
  quint64 fieldsLayout() const { return fieldsLayout_; }
  Field& fieldByName(const QString& name) const;
  Field* findField(const QString& name) const;
  // A field of another row, for grids (no scrolling).
  QVariant valueAt(int row, const Field& f) const;

  // Controls write their pending text into the fields before a post through these hooks;
  // a hook that throws (a text that is no date) stops the post.
  int addUpdateRecordHook(std::function<void()> hook);
  void removeUpdateRecordHook(int id);

  // Handlers as the windows have them; a handler that throws stops the operation.
  std::function<void(Dataset&)> beforeOpen, beforeScroll, afterScroll, afterOpen, beforeClose, onNewRecord, beforePost,
      afterPost, beforeDelete, afterDelete, onCalcFields;
  // Every post's write of the row (after beforePost) goes through this handler when one is set:
  // it calls `write` once, and may run statements of its own with it in one transaction. When it
  // throws, the row stays in its edit.
  std::function<void(Dataset&, const std::function<void()>& write)> postWrite;

 signals:
  void stateChanged();
  // The current row changed (scroll, open, close, post, cancel): every bound control re-reads.
  void dataChanged();
  // One field of the current row changed.
  void fieldChanged(data::Field* field);
  // The rows themselves changed (read again, one appended or removed, closed): grids rebuild.
  // Comes before the dataChanged of the same change.
  void rowsChanged();
  // More keys of a query fetched on demand were read, after those there: grids add their rows.
  void moreRowsFetched();

 private:
  friend class Field;
  friend class BulkAppend;
  QVariant currentValue(int index) const;
  // The rows' pages read through the fields as they are now laid out.
  void syncPages();
  // Every key read, staying on the current row.
  void readAllKeys() const;
  // The last page of keys read on its own, for a table ordered by its key alone.
  bool canReadTail() const;
  // Positions of a tail become positions from the start (every key read).
  void anchor() const;
  void setFieldValue(Field& f, const QVariant& v);
  // A value as the field stores it (dates ISO, yes/no 1/0), its width checked, a number finite.
  QVariant storedValue(const Field& f, QVariant stored) const;
  void requireWritable(const Field& f) const;
  // A row's non-null table columns and their values, as an insert stores them.
  void insertColumns(const QVector<QVariant>& row, QStringList* columns, QVector<QVariant>* values) const;
  void setState(DatasetState s);
  void load(const QVariant& keepKey = {});
  void buildFields(const ResultSet& rs);
  void resolveUpdateTable();
  QString selectSql(Params* params) const;
  QString sortClause() const;
  bool filterInSql() const;
  // The key a query fetched on demand is read by; nullptr when it reads every row at open.
  const Field* snapshotKey() const;
  // The keys of the snapshot not read yet come from the event loop, a slice at a time.
  void readKeysSoon();
  void calculate(int row);
  void scrollTo(int row);
  void masterMoved();
  // The current record is another one: the details read theirs, then dataChanged and afterScroll.
  void currentChanged();
  QVariant masterValue() const;
  Field* keyField() const;
  void writeInsert();
  void writeUpdate();
  void reread(int row, const QVariant& key);
  QString quoted(const QString& ident) const;
  [[noreturn]] void fail(const QString& message) const;

  Connection* conn_ = nullptr;
  QString table_, orderBy_, sql_, updateTable_, keyOverride_;
  Params params_;
  Dataset* master_ = nullptr;
  QString masterField_;
  QVector<Dataset*> details_;
  QString filter_;
  QString sortField_;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  bool filtered_ = false;
  QString filterField_;
  qint64 filterValue_ = 0;

  struct CalcSpec {
    QString name;
    FieldType type;
    int size;
  };
  QVector<CalcSpec> calcSpecs_;
  QMap<QString, QString> formats_;  // by lower-case field name

  std::vector<std::unique_ptr<Field>> fieldStore_;
  QVector<Field*> fieldList_;
  quint64 fieldsLayout_ = 0;
  void clearFields();
  QStringList tableColumns_;  // columns of the update table
  // The rows read so far; each row read gets its calculated fields.
  RowPages pages_{[this](int row) { calculate(row); },
                  [this] {
                    if (!loading_) emit moreRowsFetched();
                  }};
  bool loading_ = false;  // the rows are read again: rowsChanged tells at the end
  bool fetchOnDemand_ = false;
  bool keysPending_ = false;  // a slice of keys is due from the event loop
  DatasetRow original_;       // the row before Edit
  int cur_ = -1;
  bool eof_ = true, bof_ = true;
  DatasetState state_ = DatasetState::Inactive;
  bool modified_ = false;
  mutable int calcRow_ = -1;  // row being calculated
  TableWriter writer_;        // its table "" when the rows cannot be written
  QMap<int, std::function<void()>> updateHooks_;
  int nextHook_ = 0;
};

// Imports: rows appended to a table dataset without passing through its current row. Each value
// is converted and checked as an edit of its field would be; each row is stored through one
// prepared statement for its set of columns, nothing is read back and no handler runs. The
// dataset reads its rows again when this ends. The caller holds the transaction.
class BulkAppend {
 public:
  explicit BulkAppend(Dataset& ds);
  ~BulkAppend();
  BulkAppend(const BulkAppend&) = delete;
  BulkAppend& operator=(const BulkAppend&) = delete;

  void setValue(const QString& field, const QVariant& v);
  void setAsString(const QString& field, const QString& text);
  // A writable field's number for the setters below, checked once: a loop over many rows finds
  // its fields before the first row instead of by name in every row.
  int field(const QString& name);
  void setValue(int field, const QVariant& v);
  void setAsString(int field, const QString& text);
  // Stores the row; the next begins empty, as after a failure (nothing of that row is stored).
  void post();
  void cancel();

 private:
  Field& writable(const QString& name);

  Dataset& ds_;
  QVector<QVariant> row_, values_;
  std::vector<bool> insertable_;  // by field: a column of the table
  QHash<QString, Field*> byName_;
  int masterIndex_ = -1;  // the field every row takes the master's value in, found once
  // By the columns a row sets ('1' for each field it sets).
  std::map<QByteArray, std::unique_ptr<PreparedStatement>> statements_;
  QByteArray columns_;  // the columns of the row being posted
  // The statement of the last row: an import's rows mostly set the same columns.
  QByteArray lastColumns_;
  PreparedStatement* last_ = nullptr;
};

}  // namespace data
