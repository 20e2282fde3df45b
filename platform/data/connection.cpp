/*
 * Provides default implementations of three Connection members on top of the engine's own query()
 * and exec(), so an engine has to implement only the pure members. prepare() pairs a statement
 * with the ordered list of its parameter names, so that positional values can be bound by name on
 * each run. openCursor() reads the whole result at once and then hands out the first column in
 * slices. queryRows() pads each row it reads.
 */
#include "platform/data/connection.h"

namespace data {
namespace {

// The statement's ":name" (or "@name") parameters in their order, each once; quoted texts and
// bracketed names are passed over.
QStringList parameterNames(const QString& sql) {
  // Example: "SELECT ':x', :a, @A, :b" gives a and b. ':x' is inside quotes, and @A repeats a
  // without regard to case.
  QStringList names;
  QChar quote;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    // Inside a quote, everything up to the closing character is skipped. A '[' closes at ']', and
    // each quote mark closes at the same mark.
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'[') {
      quote = u']';
    } else if ((c == u':' || c == u'@') && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
      qsizetype end = i + 1;
      while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_')) ++end;
      const QString name = sql.mid(i + 1, end - i - 1);
      // Names are kept once each and in order of first use, which is the order in which run()
      // expects its values.
      if (!names.contains(name, Qt::CaseInsensitive)) names << name;
      i = end - 1;
    }
  }
  return names;
}

class ExecStatement : public PreparedStatement {
 public:
  ExecStatement(Connection& db, QString sql) : db_(db), sql_(std::move(sql)), names_(parameterNames(sql_)) {}
  // A value missing at the end of the vector is bound as a null QVariant, and so as NULL.
  void run(const QVector<QVariant>& values) override {
    Params params;
    for (qsizetype i = 0; i < names_.size(); ++i) params.insert(names_[i], values.value(i));
    db_.exec(sql_, params);
  }

 private:
  Connection& db_;
  QString sql_;
  QStringList names_;
};

class ReadCursor : public Cursor {
 public:
  // Only the first column of each row is kept.
  explicit ReadCursor(const ResultSet& rs) {
    values_.reserve(rs.rows.size());
    for (const auto& row : rs.rows) values_.append(row.value(0));
  }
  // count < 0 takes all that is left. For example, with 5 values, fetch(3) appends 3 and returns
  // true, and the next fetch(3) appends 2 and returns false.
  bool fetch(int count, QVector<QVariant>* out) override {
    const qsizetype n = count < 0 ? values_.size() - next_ : qMin<qsizetype>(count, values_.size() - next_);
    out->append(values_.mid(next_, n));
    next_ += n;
    return next_ < values_.size();
  }

 private:
  QVector<QVariant> values_;
  qsizetype next_ = 0;
};

}  // namespace

ResultSet Connection::queryRows(const QString& sql, const Params& params, int extra) {
  ResultSet rs = query(sql, params);
  if (extra > 0)
    for (auto& row : rs.rows) row.resize(row.size() + extra);
  return rs;
}

std::unique_ptr<Cursor> Connection::openCursor(const QString& sql, const Params& params) {
  return std::make_unique<ReadCursor>(query(sql, params));
}

std::unique_ptr<PreparedStatement> Connection::prepare(const QString& sql) {
  return std::make_unique<ExecStatement>(*this, sql);
}

}  // namespace data
