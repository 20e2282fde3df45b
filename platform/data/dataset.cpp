/*
 * Dataset reads rows through a Connection, either from a table name with a generated SELECT or
 * from a caller's SQL. From the result's columns it builds Field objects and adds the calculated
 * fields after them. RowPages holds the rows, and may hold only keys and read the rows page by
 * page. Each Field reads and writes the current row of its dataset. Edits move from Browse into
 * Edit or Insert and end with post() or cancel(). post() writes through the TableWriter and reads
 * the stored row back. Each detail reloads when its master moves, posts or closes. BulkAppend
 * inserts many rows through cached prepared statements.
 */
#include "platform/data/dataset.h"

#include "platform/data/collation.h"
#include "platform/machine/numberformat.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <cmath>

namespace data {
namespace {

// Order matters: "DATETIME" matches DATE or TIME before INT is tested, and "VARCHAR(40)" gives
// Text with size 40. "TEXT" without CHAR is a Memo. A size of 0 means no limit is known.
FieldType typeFromDecl(const QString& decl, int* size) {
  const QString d = decl.toUpper();
  *size = 0;
  static const QRegularExpression width(R"(\(\s*(\d+)\s*\))");
  // BOOL comes first, so a name such as "BOOLEAN" never reaches the later tests.
  if (d.contains("BOOL") || d == "BIT" || d.contains("YESNO")) return FieldType::Boolean;
  if (d.contains("DATE") || d.contains("TIME")) return FieldType::Date;
  if (d.contains("CHAR")) {
    const auto m = width.match(d);
    if (m.hasMatch()) *size = m.captured(1).toInt();
    return FieldType::Text;
  }
  if (d.contains("TEXT") || d.contains("CLOB") || d.contains("MEMO")) return FieldType::Memo;
  if (d.contains("INT") || d == "COUNTER" || d == "LONG") return FieldType::Integer;
  if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUM") || d.contains("DEC") ||
      d.contains("MONEY") || d.contains("CURRENCY"))
    return FieldType::Float;
  if (d.contains("BLOB") || d.contains("BINARY") || d.contains("IMAGE")) return FieldType::Blob;
  return FieldType::Unknown;
}

// For columns without a declared type, the first non-null value decides. A column with only nulls
// stays Unknown.
FieldType typeFromValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return FieldType::Integer;
    case QMetaType::Double: return FieldType::Float;
    case QMetaType::QString: return FieldType::Text;
    case QMetaType::QByteArray: return FieldType::Blob;
    default: return FieldType::Unknown;
  }
}

[[noreturn]] void raise(const QString& message) { throw DbError(message.toStdString()); }

// Only the first ten characters are used, so an ISO date-time text reads as its date.
QDate parseIsoDate(const QString& s) { return QDate::fromString(s.left(10), Qt::ISODate); }

// A date as typed ("5.1.2024") or as stored (ISO).
QDate parseTypedDate(const QString& s) {
  // The short form as typed comes first, and stored ISO text is the fallback. Surrounding spaces
  // are ignored in both.
  const QDate d = machine::parseShortDate(s.trimmed());
  return d.isValid() ? d : QDate::fromString(s.trimmed(), Qt::ISODate);
}

}  // namespace

// ---- Field ----

bool Field::isReadOnly() const {
  // A calculated field is never writable. A read column is writable only while the dataset can be
  // modified and the column belongs to its update table.
  if (calculated_) return true;
  return !ds_->canModify() || !ds_->tableColumns_.contains(column_, Qt::CaseInsensitive);
}

QVariant Field::value() const { return ds_->currentValue(index_); }
bool Field::isNull() const { return value().isNull(); }

QString Field::asString() const { return textOf(value()); }

// Booleans are stored as integers and read as "True" or "False". ISO dates are shown in the short
// date form. Text that does not parse as a date is shown unchanged.
QString Field::textOf(const QVariant& v) const {
  if (v.isNull()) return {};
  switch (type_) {
    case FieldType::Boolean: return v.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: {
      const QDate d = parseIsoDate(v.toString());
      return d.isValid() ? machine::formatShortDate(d) : v.toString();
    }
    default: break;
  }
  if (v.typeId() == QMetaType::Double) return machine::floatToStr(v.toDouble());
  return v.toString();
}

qint64 Field::asLargeInt() const {
  const QVariant v = value();
  if (v.isNull()) return 0;
  // A double is rounded, not truncated, so 2.5 gives 3. Text must parse as a whole number, or an
  // error is raised.
  if (v.typeId() == QMetaType::Double) return qRound64(v.toDouble());
  if (v.typeId() == QMetaType::QString) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) raise(QStringLiteral("«%1» er ikke et gyldig heltall.").arg(v.toString()));
    return n;
  }
  return v.toLongLong();
}

// The 64-bit value is cut to int with no range check.
int Field::asInteger() const { return int(asLargeInt()); }

double Field::asFloat() const {
  const QVariant v = value();
  if (v.isNull()) return 0.0;
  if (v.typeId() == QMetaType::QString) {
    double d = 0;
    if (!machine::tryStrToFloat(v.toString(), d))
      raise(QStringLiteral("«%1» er ikke et gyldig tall.").arg(v.toString()));
    return d;
  }
  return v.toDouble();
}

// Text counts as true for "true" or "ja" regardless of case, or for a nonzero number. "0" and
// other text are false.
bool Field::asBoolean() const {
  const QVariant v = value();
  if (v.isNull()) return false;
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    return s.compare("true", Qt::CaseInsensitive) == 0 || s.compare("ja", Qt::CaseInsensitive) == 0 ||
           (s.toLongLong() != 0);
  }
  return v.toDouble() != 0;
}

// A full ISO date-time is tried first. After that, an ISO date at midnight. Anything else gives an
// invalid QDateTime.
QDateTime Field::asDateTime() const {
  const QVariant v = value();
  if (v.isNull()) return {};
  const QString s = v.toString();
  QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
  if (dt.isValid()) return dt;
  const QDate d = parseIsoDate(s);
  return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

QByteArray Field::asBytes() const {
  const QVariant v = value();
  return v.isNull() ? QByteArray() : v.toByteArray();
}

QString Field::displayText() const { return displayTextOf(value()); }

// A non-empty pattern overrides the field's own display format. Booleans, and any value without a
// format, fall back to textOf().
QString Field::displayTextOf(const QVariant& v, const QString& pattern) const {
  if (v.isNull()) return {};
  const QString& p = pattern.isEmpty() ? displayFormat_ : pattern;
  if (p.isEmpty() || type_ == FieldType::Boolean) return textOf(v);
  if (type_ == FieldType::Date) {
    const QDate d = parseIsoDate(v.toString());
    return d.isValid() ? machine::formatDate(p, d) : v.toString();
  }
  if (type_ == FieldType::Text || type_ == FieldType::Memo || type_ == FieldType::Blob) return textOf(v);
  // Text that does not parse as a number is shown as it stands rather than formatted as zero.
  double d = v.toDouble();
  if (v.typeId() == QMetaType::QString && !machine::tryStrToFloat(v.toString(), d)) return v.toString();
  return machine::formatFloat(p, d);
}

void Field::setValue(const QVariant& v) { ds_->setFieldValue(*this, v); }

void Field::setAsString(const QString& text) { setValue(valueOfText(text)); }

// Turns typed text into the value that setValue() expects. An empty entry in any field that is not
// Text or Memo becomes null, not 0 or false.
QVariant Field::valueOfText(const QString& text) const {
  if (text.isEmpty() && type_ != FieldType::Text && type_ != FieldType::Memo) return {};
  switch (type_) {
    case FieldType::Integer: {
      bool ok = false;
      const qint64 n = QLocale().toLongLong(text.trimmed(), &ok);
      if (!ok) raise(QStringLiteral("«%1» er ikke et gyldig heltall.").arg(text));
      return n;
    }
    case FieldType::Float: {
      double d = 0;
      if (!machine::tryStrToFloat(text, d)) raise(QStringLiteral("«%1» er ikke et gyldig tall.").arg(text));
      return d;
    }
    case FieldType::Date: {
      const QDate d = parseTypedDate(text);
      if (!d.isValid()) raise(QStringLiteral("«%1» er ikke en gyldig dato.").arg(text));
      return d;
    }
    // Only "true", "ja" or "1" give true. Any other text is false rather than an error.
    case FieldType::Boolean:
      return text.compare("true", Qt::CaseInsensitive) == 0 || text.compare("ja", Qt::CaseInsensitive) == 0 ||
             text == "1";
    default: return text;
  }
}

// ---- Dataset ----

Dataset::Dataset(Connection* connection, QObject* parent) : QObject(parent), conn_(connection) {}

// Both links are cut. This keeps a master from reloading a deleted detail, and keeps a detail from
// reading a deleted master.
Dataset::~Dataset() {
  if (master_) master_->details_.removeAll(this);
  for (Dataset* d : details_) d->master_ = nullptr;
}

void Dataset::fail(const QString& message) const { raise(message); }

// Closing first means the new connection is used only by the next open().
void Dataset::setConnection(Connection* connection) {
  close();
  conn_ = connection;
}

// A table and a statement exclude each other. The fields are cleared so that the next load builds
// them from the new source.
void Dataset::setTableName(const QString& table, const QString& orderBy) {
  close();
  table_ = table;
  orderBy_ = orderBy;
  sql_.clear();
  clearFields();
}

void Dataset::setSql(const QString& sql) {
  close();
  sql_ = sql;
  table_.clear();
  clearFields();
}

void Dataset::setParam(const QString& name, const QVariant& value) { params_.insert(name, value); }
QVariant Dataset::param(const QString& name) const { return params_.value(name); }

// Moves this dataset's entry from the old master's detail list to the new one's. The next load
// binds the master's current value.
void Dataset::setMaster(Dataset* master, const QString& field) {
  if (master_) master_->details_.removeAll(this);
  master_ = master;
  masterField_ = field;
  if (master_) master_->details_.append(this);
}

// Only "Field = integer" is accepted, with optional brackets: "[KundeId] = 42" gives field KundeId
// and value 42. The check runs before the comparison with the current filter, so a bad filter
// always fails.
void Dataset::setFilter(const QString& filter) {
  QString field;
  qint64 value = 0;
  if (!filter.trimmed().isEmpty()) {
    static const QRegularExpression form(R"(^\s*\[?([\p{L}_][\p{L}\p{N}_]*)\]?\s*=\s*(-?\d+)\s*$)");
    const auto m = form.match(filter);
    bool ok = false;
    if (m.hasMatch()) value = m.captured(2).toLongLong(&ok);
    if (!ok) fail(QStringLiteral("Ugyldig filter «%1»: bare «Felt = tall» kan brukes.").arg(filter));
    field = m.captured(1);
  }
  // The row is reloaded only when the filter is both changed and in force. Otherwise the new
  // filter simply waits for the next load.
  if (filter == filter_) return;
  if (isActive() && filtered_) checkBrowseMode();
  filter_ = filter;
  filterField_ = field;
  filterValue_ = value;
  if (isActive() && filtered_) {
    if (beforeScroll) beforeScroll(*this);
    load();
    currentChanged();
  }
}

// A pending edit is posted or dropped first, because the reload replaces every row.
void Dataset::setFiltered(bool on) {
  if (on == filtered_) return;
  if (isActive()) checkBrowseMode();
  filtered_ = on;
  if (isActive()) {
    if (beforeScroll) beforeScroll(*this);
    load();
    currentChanged();
  }
}

// Clearing the fields makes the next load rebuild them with the new calculated field after the
// columns.
void Dataset::addCalculatedField(const QString& name, FieldType type, int size) {
  calcSpecs_.append({name, type, size});
  clearFields();
}

// Formats are kept by lower-case name. This way they reach fields built later by buildFields() as
// well as an existing one.
void Dataset::setDisplayFormat(const QString& field, const QString& pattern) {
  formats_.insert(field.toLower(), pattern);
  if (Field* f = findField(field)) f->setDisplayFormat(pattern);
}

// Brackets quote a name for both SQLite and T-SQL.
QString Dataset::quoted(const QString& ident) const { return '[' + ident + ']'; }

// Null when the master is missing, closed or empty. A detail's "= NULL" condition then matches no
// rows.
QVariant Dataset::masterValue() const {
  if (!master_ || !master_->isActive() || master_->isEmpty()) return {};
  const Field* f = master_->findField(masterField_);
  return f ? f->value() : QVariant();
}

QString Dataset::selectSql(Params* params) const {
  // Example: table T with master field M and sort field S gives "SELECT * FROM [T] WHERE [M] =
  // :master_value ORDER BY [S] COLLATE NORWEGIAN". orderBy_ then follows as a second key.
  if (!table_.isEmpty()) {
    QStringList where;
    if (master_) {
      where << quoted(masterField_) + " = :master_value";
      params->insert("master_value", masterValue());
    }
    if (filtered_ && !filterField_.isEmpty()) {
      where << quoted(filterField_) + " = :filter_value";
      params->insert("filter_value", filterValue_);
    }
    QString sql = "SELECT * FROM " + quoted(table_);
    if (!where.isEmpty()) sql += " WHERE " + where.join(" AND ");
    QStringList order;
    if (const QString s = sortClause(); !s.isEmpty()) order << s;
    if (!orderBy_.isEmpty()) order << orderBy_;
    if (!order.isEmpty()) sql += " ORDER BY " + order.join(", ");
    return sql;
  }
  *params = params_;
  // In a statement, the master value is bound under the master field's own name, so the SQL must
  // use that name as its parameter.
  if (master_) params->insert(masterField_, masterValue());
  QString sql = sql_;
  // The leading "+" makes the column an expression for SQLite, so the planner cannot use an index
  // on it to drive the query.
  if (filterInSql()) {
    // The database finds the one row by its index instead of the whole result being read. Read a
    // page at a time, the rows come in the statement's own order: the filter is then checked on each
    // row, so that its index cannot make the database sort every matching row before the first page.
    sql = "SELECT * FROM (" + sql + ") AS filtered WHERE " + (fetchOnDemand_ ? "+" : "") + quoted(filterField_) +
          " = :filter_value";
    params->insert("filter_value", filterValue_);
  }
  // The sort wraps the whole statement, so it also applies when the statement has an ORDER BY of
  // its own.
  if (const QString s = sortClause(); !s.isEmpty()) sql = "SELECT * FROM (" + sql + ") AS sorted ORDER BY " + s;
  return sql;
}

// A table's filter is already in its WHERE clause. Only a statement whose filter column appears
// under its own name can be filtered in SQL.
bool Dataset::filterInSql() const {
  if (!filtered_ || filterField_.isEmpty() || !table_.isEmpty()) return false;
  // A join's renamed second column ("x_1") has no name the statement knows.
  const Field* f = findField(filterField_);
  return f && !f->calculated_ && f->name_ == f->column_;
}

QString Dataset::sortClause() const {
  if (sortField_.isEmpty()) return {};
  const Field* f = findField(sortField_);
  if (!f || f->calculated_) return {};
  // A query is sorted from outside by position: its column names may repeat.
  const QString column = table_.isEmpty() ? QString::number(f->index_ + 1) : quoted(f->column_);
  // Example: in a statement, a field at index 2 sorted descending gives "3 COLLATE NORWEGIAN
  // DESC".
  return column + " COLLATE " + QLatin1String(kNorwegianCollation) +
         (sortOrder_ == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
}

// The same field, ignoring case, in the same order changes nothing. Any other change reloads an
// open dataset, keeping its current key.
void Dataset::setSortField(const QString& field, Qt::SortOrder order) {
  if (field.compare(sortField_, Qt::CaseInsensitive) == 0 && order == sortOrder_) return;
  // fieldByName() raises an error for a name that does not exist.
  if (!field.isEmpty() && isActive()) fieldByName(field);  // an unknown field is an error, not a no-op
  sortField_ = field;
  sortOrder_ = order;
  if (isActive()) refresh();
}

void Dataset::clearFields() {
  static std::atomic<quint64> layouts{0};
  fieldStore_.clear();
  fieldList_.clear();
  // The counter is shared by all datasets, so each field layout gets a number that no other build
  // anywhere has had.
  fieldsLayout_ = ++layouts;
}

void Dataset::buildFields(const ResultSet& rs) {
  QStringList names;
  for (const Column& c : rs.columns) names << c.name;
  for (const CalcSpec& c : calcSpecs_) names << c.name;
  QStringList current;
  for (const Field* f : fieldList_) current << f->column_;
  // The fields are kept only if the count is the same, with calculated fields included, and every
  // read column has the same name at the same position.
  if (!fieldList_.isEmpty() && fieldList_.size() == names.size()) {
    bool same = true;
    for (int i = 0; i < rs.columns.size() && same; ++i) same = fieldList_[i]->column_ == rs.columns[i].name;
    if (same) {
      // The same columns as before: bound controls keep their fields. An expression's type
      // comes from the first value seen.
      for (int i = 0; i < rs.columns.size(); ++i)
        if (fieldList_[i]->type_ == FieldType::Unknown)
          for (const auto& row : rs.rows)
            if (!row[i].isNull()) {
              fieldList_[i]->type_ = typeFromValue(row[i]);
              break;
            }
      return;
    }
  }
  clearFields();
  QStringList used;
  // Example: two columns named "Navn" become fields "Navn" and "Navn_1". column_ stays "Navn" for
  // both.
  auto uniqueName = [&](const QString& name) {
    // A join's second column of a name is "name_1", as the class library names it.
    QString n = name;
    for (int k = 1; used.contains(n, Qt::CaseInsensitive); ++k) n = name + '_' + QString::number(k);
    used << n;
    return n;
  };
  for (int i = 0; i < rs.columns.size(); ++i) {
    const Column& c = rs.columns[i];
    std::unique_ptr<Field> f(new Field(this, i));
    f->name_ = uniqueName(c.name);
    f->column_ = c.name;
    f->table_ = c.table;
    // The declared type gives the size as well. Only an undeclared column falls back to its first
    // non-null value.
    f->type_ = typeFromDecl(c.declType, &f->size_);
    if (f->type_ == FieldType::Unknown)
      for (const auto& row : rs.rows)
        if (!row[i].isNull()) {
          f->type_ = typeFromValue(row[i]);
          break;
        }
    fieldList_.append(f.get());
    fieldStore_.push_back(std::move(f));
  }
  for (const CalcSpec& c : calcSpecs_) {
    std::unique_ptr<Field> f(new Field(this, int(fieldList_.size())));
    f->name_ = uniqueName(c.name);
    f->type_ = c.type;
    f->size_ = c.size;
    f->calculated_ = true;
    fieldList_.append(f.get());
    fieldStore_.push_back(std::move(f));
  }
  // Formats set before the fields existed are applied here.
  for (Field* f : fieldList_) f->displayFormat_ = formats_.value(f->name_.toLower());
  resolveUpdateTable();
}

void Dataset::resolveUpdateTable() {
  // The update table is chosen in order: the dataset's table, then the one the window named, then
  // the single origin table that all read columns share.
  QString table = !table_.isEmpty() ? table_ : updateTable_;
  if (table.isEmpty()) {
    for (const Field* f : fieldList_) {
      if (f->calculated_ || f->table_.isEmpty()) continue;
      if (table.isEmpty())
        table = f->table_;
      else if (table.compare(f->table_, Qt::CaseInsensitive) != 0) {
        table.clear();  // a join: read only unless the window names its table
        break;
      }
    }
  }
  tableColumns_.clear();
  QString key = keyOverride_;
  if (!table.isEmpty()) {
    try {
      // In table_info, column 1 is the name and column 5 is the key position. Position 1 is the
      // first column of the primary key.
      const ResultSet info = conn_->query("PRAGMA table_info(" + quoted(table) + ")");
      for (const auto& row : info.rows) {
        tableColumns_ << row.value(1).toString();
        if (key.isEmpty() && row.value(5).toInt() == 1) key = row.value(1).toString();
      }
    } catch (const DbError&) {
      // Another engine: the columns the statement names are the table's.
      for (const Field* f : fieldList_)
        if (!f->calculated_ && (f->table_.isEmpty() || f->table_.compare(table, Qt::CaseInsensitive) == 0))
          tableColumns_ << f->column_;
    }
  }
  for (Field* f : fieldList_) {
    const bool fromTable =
        !f->calculated_ && (f->table_.isEmpty() || f->table_.compare(table, Qt::CaseInsensitive) == 0);
    // The key must come from the update table and keep its own name, so that a renamed "x_1" from
    // a join never counts as the key.
    f->key_ =
        fromTable && !key.isEmpty() && f->column_.compare(key, Qt::CaseInsensitive) == 0 && f->name_ == f->column_;
  }
  const Field* k = keyField();
  // Without known columns the writer has no table, and canModify() is false.
  writer_ = TableWriter(tableColumns_.isEmpty() ? QString() : table, k ? k->column_ : QString());
  syncPages();
}

void Dataset::syncPages() {
  const Field* k = keyField();
  pages_.setLayout({conn_, table_, k ? k->column_ : QString(), k ? k->index_ : -1, int(fieldList_.size())});
}

bool Dataset::canModify() const { return isActive() && !writer_.table().isEmpty() && keyField() != nullptr; }

Field* Dataset::keyField() const {
  for (Field* f : fieldList_)
    if (f->key_) return f;
  return nullptr;
}

// keepKey names the row to stand on after reading. The loading_ flag is cleared by the guard even
// when the read throws.
void Dataset::load(const QVariant& keepKey) {
  if (!conn_) fail(QStringLiteral("Datasettet har ingen databaseforbindelse."));
  loading_ = true;
  struct Loading {
    bool& on;
    ~Loading() { on = false; }
  } loading{loading_};
  // A statement that has never been read has no fields, yet the filter and snapshot decisions need
  // them. LIMIT 0 reads the columns without any rows.
  if (table_.isEmpty() && fieldList_.isEmpty() && (fetchOnDemand_ || (filtered_ && !filterField_.isEmpty()))) {
    // Whether the filter can go into the statement, and a snapshot's key, depend on the columns:
    // read them first.
    Params p = params_;
    if (master_) p.insert(masterField_, masterValue());
    buildFields(conn_->query("SELECT * FROM (" + sql_ + ") AS probe LIMIT 0", p));
  }
  Params params;
  const QString sql = selectSql(&params);
  syncPages();
  pages_.clear();
  // "WHERE 1 = 0" reads a table's columns with no rows.
  if (!table_.isEmpty()) {
    // A table: its columns, then only the keys; the rows follow page by page as they are reached.
    buildFields(conn_->query("SELECT * FROM " + quoted(table_) + " WHERE 1 = 0"));
    if (const Field* k = keyField()) {
      // The first page of keys and no count: opening years of vouchers costs what opening one does.
      const QString from = sql.mid(QStringLiteral("SELECT *").size());
      // Example: "SELECT * FROM [T] WHERE x ORDER BY [Id]" gives the keys query "SELECT [Id] FROM
      // [T] WHERE x ORDER BY [Id]" and, as the second argument, the same text without its ORDER
      // BY.
      const qsizetype orderAt = from.lastIndexOf(QStringLiteral(" ORDER BY "));
      pages_.startKeys("SELECT " + quoted(k->column_) + from, orderAt < 0 ? from : from.left(orderAt), params);
    } else {
      // With no key the rows cannot be read back by key later, so all of them are read now.
      ResultSet rs = conn_->queryRows(sql, params, int(calcSpecs_.size()));
      pages_.rows().reserve(rs.rows.size());
      for (auto& values : rs.rows) {
        values.resize(fieldList_.size());
        pages_.rows().append(DatasetRow{std::move(values), {}});
      }
      for (int i = 0; i < pages_.rows().size(); ++i) calculate(i);
    }
  } else if (const Field* k = snapshotKey()) {
    // The hits' keys as they are now; their rows follow page by page by key as they are reached.
    const QString key = quoted(k->column_);
    // The first query freezes the hits' keys. The second reads a page of rows by a key list
    // appended after "IN".
    pages_.startSnapshot("SELECT " + key + " FROM (" + sql + ") AS hits",
                         "SELECT * FROM (" + sql + ") AS page WHERE " + key + " IN", params);
  } else {
    // Each row read with room for the calculated fields, which come after the columns.
    ResultSet rs = conn_->queryRows(sql, params, int(calcSpecs_.size()));
    buildFields(rs);
    pages_.rows().reserve(rs.rows.size());
    // The filter index is -1 when the filter is in the statement or not in force. Otherwise rows
    // are filtered as they are copied.
    const int filterIndex = [&] {
      if (filtered_ && !filterField_.isEmpty() && !filterInSql()) {
        const Field* f = findField(filterField_);
        if (!f) fail(QStringLiteral("Feltet «%1» finnes ikke.").arg(filterField_));
        return f->index_;
      }
      return -1;
    }();
    for (auto& values : rs.rows) {
      if (filterIndex >= 0) {
        const QVariant& v = values[filterIndex];
        // The filter compares as a whole number. A null never matches, so "Felt = 0" leaves out
        // rows where the field is null.
        if (v.isNull() || v.toLongLong() != filterValue_) continue;
      }
      // Taken over, not copied: the read values are the rows'.
      values.resize(fieldList_.size());
      pages_.rows().append(DatasetRow{std::move(values), {}});
    }
    for (int i = 0; i < pages_.rows().size(); ++i) calculate(i);
  }
  // The first row, or -1 when there are none.
  cur_ = pages_.rows().isEmpty() ? -1 : 0;
  if (keepKey.isValid() && !keepKey.isNull() && keyField()) {
    int at = pages_.indexOfKey(keepKey);
    // The kept key is looked for first among the keys read, then in the newest rows read from the
    // end, and last in every key.
    if (at < 0 && !pages_.keysComplete()) {
      // The newest rows first, where a kept key usually is; else every key.
      if (canReadTail()) {
        pages_.readTail(&cur_);
        at = pages_.indexOfKey(keepKey);
      }
      if (at < 0) {
        readAllKeys();
        at = pages_.indexOfKey(keepKey);
      }
    }
    cur_ = at >= 0 ? at : (pages_.rows().isEmpty() ? -1 : 0);
  }
  // A fresh load always starts at the beginning. eof_ is true only when there are no rows.
  bof_ = true;
  eof_ = pages_.rows().isEmpty();
  modified_ = false;
  emit rowsChanged();
  readKeysSoon();
}

const Field* Dataset::snapshotKey() const {
  // Each page must hold the rows it counts: a filter outside the statement reads them all.
  if (!table_.isEmpty() || !fetchOnDemand_ || (filtered_ && !filterField_.isEmpty() && !filterInSql())) return nullptr;
  // Only a statement read on demand, with a key and a filter that is either in the SQL or absent,
  // gets a snapshot.
  return keyField();
}

void Dataset::readKeysSoon() {
  // keysPending_ allows one timer at a time. Reading stops once RowPages has no more keys.
  if (keysPending_ || !pages_.moreKeys()) return;
  keysPending_ = true;
  // A slice at a time from the event loop: the first rows are shown meanwhile, and the file's read
  // lock is held no longer than reading every key at once would.
  QTimer::singleShot(0, this, [this] {
    // The timer carries this dataset as its context object, so it never fires after the dataset is
    // gone.
    keysPending_ = false;
    try {
      pages_.readMoreKeys(RowPages::kKeySlice);
    } catch (const DbError&) {
      // The chain ends here, and no further slice is scheduled after an error.
      return;  // the hits read so far stay
    }
    readKeysSoon();
  });
}

// Turning it off reads every key now. Turning it on takes effect at the next load.
void Dataset::setFetchOnDemand(bool on) {
  fetchOnDemand_ = on;
  if (!on) readAllKeys();
}

int Dataset::fetchedRowCount() const { return pages_.snapshot() ? int(pages_.rows().size()) : recordCount(); }

void Dataset::fetchMore() const { pages_.readMoreKeys(-1); }

// Reading more keys can shift the current row's position, which is why even const readers go
// through cur_.
void Dataset::readAllKeys() const { pages_.readAllKeys(const_cast<int*>(&cur_)); }

void Dataset::anchor() const { pages_.anchor(const_cast<int*>(&cur_)); }

bool Dataset::canReadTail() const {
  // Only an order by the key alone can be read backwards from its end.
  const Field* k = keyField();
  // Example: with key Id, no sort field and orderBy "Id", the end can be read on its own. "Id
  // DESC" or any sort field rules it out.
  return k && sortField_.isEmpty() && orderBy_.trimmed().compare(k->column_, Qt::CaseInsensitive) == 0;
}

void Dataset::calculate(int row) {
  if (calcSpecs_.isEmpty() || !onCalcFields) return;
  const int base = int(fieldList_.size() - calcSpecs_.size());
  // The calculated fields are cleared first, so onCalcFields starts from nulls and not from the
  // last result.
  for (int i = base; i < fieldList_.size(); ++i) pages_.rows()[row].values[i] = QVariant();  // a read row
  // cur_ points at the row being calculated so that its fields read that row. calcRow_ allows
  // calculated fields to be set. The guard restores both, even on a throw.
  const int saved = cur_;
  struct Restore {
    Dataset* d;
    int cur;
    ~Restore() {
      d->cur_ = cur;
      d->calcRow_ = -1;
    }
  } restore{this, saved};
  cur_ = row;
  calcRow_ = row;
  onCalcFields(*this);
}

void Dataset::setState(DatasetState s) {
  if (state_ == s) return;
  state_ = s;
  emit stateChanged();
}

// The order is: beforeOpen, then load, then Browse, then afterOpen, then currentChanged, which
// loads the details for the first row.
void Dataset::open() {
  if (isActive()) return;
  if (beforeOpen) beforeOpen(*this);
  load();
  setState(DatasetState::Browse);
  if (afterOpen) afterOpen(*this);
  currentChanged();
}

void Dataset::close() {
  if (!isActive()) return;
  if (beforeClose) beforeClose(*this);
  // A pending edit is dropped, as closing a window drops it.
  pages_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
  modified_ = false;
  setState(DatasetState::Inactive);
  emit rowsChanged();
  // Open details reload with a null master value, so they end up empty.
  for (Dataset* d : details_) d->masterMoved();
  emit dataChanged();
}

// A pending edit is posted or dropped first. The reload then returns to the same row by its key.
void Dataset::refresh() {
  if (!isActive()) fail(QStringLiteral("Datasettet er lukket."));
  checkBrowseMode();
  const Field* k = keyField();
  load(k ? k->value() : QVariant());
  currentChanged();
}

void Dataset::masterMoved() {
  if (!isActive()) return;
  checkBrowseMode();
  load();
  currentChanged();
}

// Details reload before afterScroll runs, so the handler sees them for the new row.
void Dataset::currentChanged() {
  for (Dataset* d : details_) d->masterMoved();
  emit dataChanged();
  if (afterScroll) afterScroll(*this);
}

// The hooks copy the controls' text into the fields first. An edit that changed nothing is
// cancelled, which also removes an untouched new row.
void Dataset::checkBrowseMode() {
  if (!isEditing()) return;
  updateRecord();
  if (modified_)
    post();
  else
    cancel();
}

void Dataset::scrollTo(int row) {
  if (!isActive()) fail(QStringLiteral("Datasettet er lukket."));
  checkBrowseMode();
  if (pages_.rows().isEmpty()) {
    bof_ = eof_ = true;
    return;
  }
  // Past the keys read: the rest of them (the last rows read on their own are the end already).
  if (row >= pages_.rows().size() && !pages_.tail()) readAllKeys();
  // Example: with 10 rows, scrollTo(15) lands on 9 and scrollTo(-1) lands on 0. Staying on the
  // same row calls no handler.
  row = qBound(0, row, int(pages_.rows().size()) - 1);
  if (row == cur_) return;
  if (beforeScroll) beforeScroll(*this);
  cur_ = row;
  currentChanged();
}

// bof_ and eof_ are set after scrollTo() because it does not set them itself.
void Dataset::first() {
  anchor();
  scrollTo(0);
  bof_ = true;
  eof_ = pages_.rows().isEmpty();
}

void Dataset::last() {
  if (isActive() && !pages_.keysComplete() && !pages_.tail() && !pages_.rows().isEmpty()) {
    checkBrowseMode();
    if (canReadTail()) {
      // The last rows in the key's order are read on their own, without the keys before them.
      if (beforeScroll) beforeScroll(*this);
      // After reading the tail, the last row is the end. The keys before it stay unread.
      pages_.readTail(&cur_);
      cur_ = int(pages_.rows().size()) - 1;
      eof_ = true;
      bof_ = false;
      currentChanged();
      return;
    }
    readAllKeys();
  }
  scrollTo(int(pages_.rows().size()) - 1);
  eof_ = true;
  bof_ = pages_.rows().isEmpty();
}

void Dataset::next() {
  const int before = cur_;
  scrollTo(cur_ + 1);
  // eof_ marks a step that did not move. For example, at row 9 of 10, scrollTo(10) stays on 9 and
  // eof_ becomes true.
  eof_ = pages_.rows().isEmpty() || cur_ == before;
  bof_ = pages_.rows().isEmpty();
}

void Dataset::prior() {
  // At row 0, anchor() may bring in rows before it, so a step back can still move.
  if (cur_ == 0) anchor();
  const int before = cur_;
  scrollTo(cur_ - 1);
  bof_ = pages_.rows().isEmpty() || cur_ == before;
  eof_ = pages_.rows().isEmpty();
}

// The loop stops early at an edge. moveBy(5) from the second-to-last row moves one row and sets
// eof_.
void Dataset::moveBy(int distance) {
  if (distance > 0)
    for (int i = 0; i < distance && !eof_; ++i) next();
  else
    for (int i = 0; i < -distance && !bof_; ++i) prior();
}

int Dataset::recNo() const {
  anchor();
  return cur_;
}

int Dataset::recordCount() const {
  anchor();
  // A snapshot has every hit's key once all are read, and then its count is exact.
  if (pages_.snapshot()) readAllKeys();
  if (pages_.keysComplete()) return int(pages_.rows().size());
  // The larger of the two numbers covers rows appended here that the database count does not yet
  // include.
  return qMax(pages_.countRows(), int(pages_.rows().size()));
}

void Dataset::setRecNo(int row) {
  anchor();
  scrollTo(row);
  bof_ = eof_ = pages_.rows().isEmpty();
}

bool Dataset::locate(const QString& field, const QVariant& value) {
  const Field& f = fieldByName(field);
  checkBrowseMode();
  anchor();
  for (int i = 0; i < pages_.rows().size(); ++i) {
    // At the last row read so far, the rest of the keys are read. The loop then goes on over the
    // longer list without changing any earlier position.
    if (i == pages_.rows().size() - 1) {
      // Positions stay: the rows read come first.
      readAllKeys();
    }
    // The key needs no row read: finding one voucher among years of them stays cheap.
    const QVariant v = f.key_ ? pages_.keyOfRow(i) : pages_.rowAt(i).values[f.index_];
    bool match;
    // A null matches only a null or invalid value. Text compares without case, and everything else
    // compares as doubles, so 5 matches 5.0.
    if (v.isNull() || value.isNull())
      match = v.isNull() && (value.isNull() || !value.isValid());
    else if (v.typeId() == QMetaType::QString || value.typeId() == QMetaType::QString)
      match = v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0;
    else
      match = v.toDouble() == value.toDouble();
    if (match) {
      scrollTo(i);
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

void Dataset::append() {
  if (!isActive()) fail(QStringLiteral("Datasettet er lukket."));
  checkBrowseMode();
  readAllKeys();  // positions must match the keys before rows come or go
  if (!canModify()) fail(QStringLiteral("Datasettet kan ikke endres."));
  if (beforeScroll) beforeScroll(*this);
  DatasetRow r;
  r.values.resize(fieldList_.size());
  // A new detail row starts with its master's key already set.
  if (master_)
    if (const Field* mf = findField(masterField_)) r.values[mf->index_] = masterValue();
  pages_.rows().append(r);
  cur_ = int(pages_.rows().size()) - 1;
  emit rowsChanged();
  bof_ = eof_ = false;
  setState(DatasetState::Insert);
  // If onNewRecord throws, the new row is removed before the error passes on.
  if (onNewRecord) {
    try {
      onNewRecord(*this);
    } catch (...) {
      cancel();
      throw;
    }
  }
  calculate(cur_);
  // Values set by onNewRecord do not count as changes. A new row that nobody touches is dropped by
  // checkBrowseMode() and not written.
  modified_ = false;
  currentChanged();  // the details now belong to the new row: none yet
}

void Dataset::edit() {
  if (isEditing()) return;
  if (!isActive()) fail(QStringLiteral("Datasettet er lukket."));
  if (pages_.rows().isEmpty()) fail(QStringLiteral("Det finnes ingen rad å endre."));
  if (!canModify()) fail(QStringLiteral("Datasettet kan ikke endres."));
  // The copy serves cancel(), to restore the row, and writeUpdate(), to find the changed columns.
  original_ = pages_.rowAt(cur_);
  modified_ = false;
  setState(DatasetState::Edit);
}

void Dataset::cancel() {
  if (!isEditing()) return;
  const bool inserted = state_ == DatasetState::Insert;
  // A cancelled insert removes its row and steps back to the nearest one. A cancelled edit puts
  // back the copy.
  if (inserted) {
    pages_.rows().remove(cur_);
    cur_ = pages_.rows().isEmpty() ? -1 : qMin(cur_, int(pages_.rows().size()) - 1);
    emit rowsChanged();
  } else {
    pages_.rows()[cur_] = original_;
  }
  modified_ = false;
  bof_ = eof_ = pages_.rows().isEmpty();
  setState(DatasetState::Browse);
  if (inserted)
    currentChanged();  // back on a stored row: its details again
  else
    emit dataChanged();
}

void Dataset::post() {
  if (!isEditing()) return;
  updateRecord();
  if (beforePost) beforePost(*this);
  // postWrite can wrap the write in the owner's own code. If the write throws, the dataset stays
  // in Edit or Insert with its values.
  const auto write = [this] {
    if (state_ == DatasetState::Insert)
      writeInsert();
    else
      writeUpdate();
  };
  if (postWrite)
    postWrite(*this, write);
  else
    write();
  // After a successful write, details reload because the row or its key may have changed.
  modified_ = false;
  setState(DatasetState::Browse);
  if (afterPost) afterPost(*this);
  for (Dataset* d : details_) d->masterMoved();
  emit dataChanged();
}

// Only read columns of the update table with a value are included, in field order.
void Dataset::insertColumns(const QVector<QVariant>& row, QStringList* columns, QVector<QVariant>* values) const {
  // The columns left null are left out: the table's defaults fill them.
  columns->clear();
  values->clear();
  for (const Field* f : fieldList_) {
    const QVariant& v = row[f->index_];
    if (f->calculated_ || v.isNull() || !tableColumns_.contains(f->column_, Qt::CaseInsensitive)) continue;
    columns->append(f->column_);
    values->append(v);
  }
}

void Dataset::writeInsert() {
  const Field* key = keyField();
  QStringList columns;
  QVector<QVariant> values;
  insertColumns(pages_.rows()[cur_].values, &columns, &values);
  writer_.insert(*conn_, columns, values);
  // A key typed by the user is used as it is. Otherwise the connection's last generated key finds
  // the stored row.
  const QVariant given = pages_.rows()[cur_].values[key->index_];
  reread(cur_, given.isNull() ? QVariant(conn_->lastInsertId()) : given);
}

void Dataset::writeUpdate() {
  const Field* key = keyField();
  QStringList columns;
  QVector<QVariant> values;
  for (const Field* f : fieldList_) {
    const QVariant& v = pages_.rows()[cur_].values[f->index_];
    if (f->calculated_ || !tableColumns_.contains(f->column_, Qt::CaseInsensitive)) continue;
    // A column is left out only when both its value and its type are unchanged. Text "5" in place
    // of 5 is written.
    if (sameValue(v, original_.values[f->index_]) && v.typeId() == original_.values[f->index_].typeId()) continue;
    columns << f->column_;
    values << v;
  }
  // The update finds the row by its key as read, so that a changed key is written as well.
  const QVariant keyValue = original_.values[key->index_];
  if (!columns.isEmpty() && !writer_.update(*conn_, columns, values, keyValue))
    fail(QStringLiteral("Raden finnes ikke lenger i databasen. Den kan være slettet av en annen."));
  const QVariant newKey = pages_.rows()[cur_].values[key->index_];
  reread(cur_, newKey.isNull() ? keyValue : newKey);
}

void Dataset::reread(int row, const QVariant& key) {
  // Read the stored row back: defaults, rounding and the new key as the database has them.
  const Field* k = keyField();
  const ResultSet rs = writer_.read(*conn_, key);
  // A row that cannot be read back keeps what was typed, with only the key set.
  if (rs.rows.isEmpty()) {
    pages_.rows()[row].values[k->index_] = key;
  } else {
    // Columns are matched by name. For a join, they must also come from the update table, so a
    // same-named column of another table is not overwritten.
    for (int c = 0; c < rs.columns.size(); ++c)
      for (Field* f : fieldList_)
        if (!f->calculated_ && f->column_.compare(rs.columns[c].name, Qt::CaseInsensitive) == 0 &&
            (f->table_.isEmpty() || f->table_.compare(writer_.table(), Qt::CaseInsensitive) == 0))
          pages_.rows()[row].values[f->index_] = rs.rows[0][c];
  }
  calculate(row);
}

void Dataset::deleteRecord() {
  if (!isActive()) fail(QStringLiteral("Datasettet er lukket."));
  // An unsaved new row exists only here, so deleting it just cancels the insert.
  if (state_ == DatasetState::Insert) {
    cancel();
    return;
  }
  checkBrowseMode();
  // Every key is read first so that removing a row keeps the positions and the keys in step.
  readAllKeys();
  if (pages_.rows().isEmpty()) fail(QStringLiteral("Det finnes ingen rad å slette."));
  if (!canModify()) fail(QStringLiteral("Datasettet kan ikke endres."));
  if (beforeDelete) beforeDelete(*this);
  writer_.remove(*conn_, pages_.keyOfRow(cur_));
  pages_.rows().remove(cur_);
  cur_ = pages_.rows().isEmpty() ? -1 : qMin(cur_, int(pages_.rows().size()) - 1);
  bof_ = eof_ = pages_.rows().isEmpty();
  emit rowsChanged();
  if (afterDelete) afterDelete(*this);
  currentChanged();
}

// Ids count up from 1 and are never reused within a dataset, so removing one hook cannot remove
// another.
int Dataset::addUpdateRecordHook(std::function<void()> hook) {
  updateHooks_.insert(++nextHook_, std::move(hook));
  return nextHook_;
}

void Dataset::removeUpdateRecordHook(int id) { updateHooks_.remove(id); }

void Dataset::updateRecord() {
  // The loop runs over a copy, so a hook may add or remove hooks while it runs.
  const auto hooks = updateHooks_;
  for (const auto& h : hooks) h();
}

Field* Dataset::findField(const QString& name) const {
  for (Field* f : fieldList_)
    if (f->name_.compare(name, Qt::CaseInsensitive) == 0) return f;
  return nullptr;
}

Field& Dataset::fieldByName(const QString& name) const {
  Field* f = findField(name);
  if (!f) fail(QStringLiteral("Feltet «%1» finnes ikke.").arg(name));
  return *f;
}

QVariant Dataset::valueAt(int row, const Field& f) const {
  anchor();
  if (row >= pages_.rows().size() && !pages_.keysComplete()) readAllKeys();
  if (row < 0 || row >= pages_.rows().size()) return {};
  return pages_.rowAt(row).values.value(f.index_);
}

QVariant Dataset::currentValue(int index) const {
  if (cur_ < 0 || cur_ >= pages_.rows().size()) return {};
  return pages_.rowAt(cur_).values.value(index);
}

void Dataset::setFieldValue(Field& f, const QVariant& v) {
  const QVariant stored = storedValue(f, v);
  // A calculated field can be set only inside onCalcFields, on the row being calculated.
  if (f.calculated_) {
    if (calcRow_ < 0) fail(QStringLiteral("Feltet «%1» er beregnet og kan ikke endres.").arg(f.name_));
    pages_.rows()[calcRow_].values[f.index_] = stored;
    return;
  }
  // Any other field needs Edit or Insert, and a column of the update table.
  if (!isEditing()) fail(QStringLiteral("Datasettet er ikke i redigerings- eller innsettingsmodus."));
  requireWritable(f);
  pages_.rows()[cur_].values[f.index_] = stored;
  modified_ = true;
  // Each change recalculates the row and tells bound controls which field changed.
  calculate(cur_);
  emit fieldChanged(&f);
}

void Dataset::requireWritable(const Field& f) const {
  if (!tableColumns_.contains(f.column_, Qt::CaseInsensitive))
    fail(QStringLiteral("Feltet «%1» kan ikke endres.").arg(f.name_));
}

QVariant Dataset::storedValue(const Field& f, QVariant stored) const {
  // Null and invalid values become a null QVariant. Other values are brought into the form the
  // database stores.
  if (stored.isValid() && !stored.isNull()) {
    switch (f.type_) {
      case FieldType::Date:
        if (stored.typeId() == QMetaType::QDate)
          stored = stored.toDate().toString(Qt::ISODate);
        else if (stored.typeId() == QMetaType::QDateTime)
          stored = stored.toDateTime().date().toString(Qt::ISODate);
        else if (stored.typeId() == QMetaType::QString) {
          const QDate d = parseTypedDate(stored.toString());
          if (!d.isValid()) fail(QStringLiteral("«%1» er ikke en gyldig dato.").arg(stored.toString()));
          stored = d.toString(Qt::ISODate);
        }
        break;
      // A boolean is stored as 1 or 0.
      case FieldType::Boolean: stored = qint64(stored.toBool() ? 1 : 0); break;
      case FieldType::Integer:
        // Text is left as typed for an Integer field, and the database is left to convert it.
        if (stored.typeId() != QMetaType::QString) stored = stored.toLongLong();
        break;
      case FieldType::Float:
        if (stored.typeId() != QMetaType::QString) {
          // SQLite would keep an infinity and a sum over it; NaN would come back as null.
          const double d = stored.toDouble();
          if (std::isinf(d)) fail(QStringLiteral("Tallet er for stort for feltet «%1».").arg(f.name_));
          if (std::isnan(d)) fail(QStringLiteral("Feltet «%1» har ikke fått et gyldig tall.").arg(f.name_));
          stored = d;
        }
        break;
      case FieldType::Text: {
        // The database would refuse it (or a stand-in keep it whole): say so before it goes in.
        const qsizetype length = stored.typeId() == QMetaType::QString
                                     ? static_cast<const QString*>(stored.constData())->size()
                                     : stored.toString().size();
        // Example: a field of size 30 refuses a text of 31 characters. A size of 0 sets no limit.
        if (f.size_ > 0 && length > f.size_)
          fail(QStringLiteral("Teksten er for lang for feltet «%1»: høyst %2 tegn, ikke %3.")
                   .arg(f.name_)
                   .arg(f.size_)
                   .arg(length));
        break;
      }
      default: break;
    }
  } else {
    stored = QVariant();
  }
  return stored;
}

// ---- BulkAppend ----

BulkAppend::BulkAppend(Dataset& ds) : ds_(ds) {
  // A pending edit is written first. The insertable flags, the master's index and the empty first
  // row are all fixed for the life of this object.
  ds_.checkBrowseMode();
  if (!ds_.canModify()) ds_.fail(QStringLiteral("Datasettet kan ikke endres."));
  for (const Field* f : ds_.fieldList_)
    insertable_.push_back(!f->calculated_ && ds_.tableColumns_.contains(f->column_, Qt::CaseInsensitive));
  if (ds_.master_)
    if (const Field* mf = ds_.findField(ds_.masterField_)) masterIndex_ = mf->index_;
  cancel();
}

// A single reread at the end shows every appended row.
BulkAppend::~BulkAppend() {
  try {
    ds_.refresh();
  } catch (const DbError&) {
    // The rows are stored; the dataset shows them at its next read.
  }
}

// The lookup is cached by the exact name given, so a loop pays for the search and the checks only
// once per name.
Field& BulkAppend::writable(const QString& name) {
  if (Field* f = byName_.value(name)) return *f;
  Field& f = ds_.fieldByName(name);
  if (f.calculated_) ds_.fail(QStringLiteral("Feltet «%1» er beregnet og kan ikke endres.").arg(f.name_));
  ds_.requireWritable(f);
  byName_.insert(name, &f);
  return f;
}

void BulkAppend::setValue(const QString& field, const QVariant& v) { setValue(writable(field).index_, v); }

void BulkAppend::setAsString(const QString& field, const QString& text) { setAsString(writable(field).index_, text); }

int BulkAppend::field(const QString& name) { return writable(name).index_; }

// Values pass through the same conversion and checks that Field::setValue() applies.
void BulkAppend::setValue(int field, const QVariant& v) { row_[field] = ds_.storedValue(*ds_.fieldList_[field], v); }

void BulkAppend::setAsString(int field, const QString& text) {
  const Field& f = *ds_.fieldList_[field];
  row_[field] = ds_.storedValue(f, f.valueOfText(text));
}

void BulkAppend::post() {
  // The statement of this set of columns, written once: the columns left null are left out, as
  // an append and post leaves them to the table's defaults.
  columns_.fill('0', row_.size());
  // Example: a row of 4 with values only in fields 0 and 2 gives the pattern "1010". Each pattern
  // gets its own INSERT.
  for (qsizetype i = 0; i < row_.size(); ++i)
    if (insertable_[i] && !row_[i].isNull()) columns_[i] = '1';
  // A pattern repeated from the last row skips the map lookup.
  if (!last_ || columns_ != lastColumns_) {
    auto& statement = statements_[columns_];
    if (!statement) {
      QStringList names;
      QVector<QVariant> same;
      // insertColumns() applies the same rule as the pattern and keeps field order, so the names
      // line up with the values gathered below.
      ds_.insertColumns(row_, &names, &same);
      statement = ds_.writer_.prepareInsert(*ds_.conn_, names);
    }
    last_ = statement.get();
    lastColumns_ = columns_;
  }
  // The values go to the statement; the row is left empty for the next.
  values_.clear();
  for (qsizetype i = 0; i < row_.size(); ++i)
    if (columns_[i] == '1') values_.append(std::move(row_[i]));
  // The row is reset, with the master value again, before the statement runs. A failed insert
  // therefore still leaves a fresh row.
  cancel();
  last_->run(values_);
  // The texts are the caller's alone again: a loop can fill its strings anew without copies.
  values_.clear();
}

void BulkAppend::cancel() {
  // Most of the row was moved out by post(): only what is left is cleared.
  row_.resize(ds_.fieldList_.size());
  // Only values that are still valid are reset, which avoids touching the entries that post()
  // moved out.
  for (QVariant& v : row_)
    if (v.isValid()) v = QVariant();
  // Each new row starts with the master's current key.
  if (masterIndex_ >= 0) row_[masterIndex_] = ds_.masterValue();
}

}  // namespace data
