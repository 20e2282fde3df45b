#pragma once
// What the engine needs of a dataset: walk the rows, read a field. The dataset layer gets an
// adapter; tests and small forms use MemoryRowSource.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual void first() = 0;
  virtual void next() = 0;
  virtual bool eof() const = 0;
  virtual int recordCount() const = 0;
  // The current row's value; ReportError for a field the source does not have.
  virtual QVariant value(const QString& field) const = 0;
  // The current row's value as the field shows it (its display format applied); "" for null.
  virtual QString displayText(const QString& field) const = 0;
};

// Rows held in memory. Fields are found without regard to case.
class MemoryRowSource : public RowSource {
 public:
  explicit MemoryRowSource(QStringList fields) : fields_(std::move(fields)) {}

  // One value per field, in the order of the fields.
  MemoryRowSource& addRow(const QVariantList& values);
  void clear() { rows_.clear(), row_ = 0; }
  // A display pattern for a numeric field ("### ### ##0.00").
  void setDisplayFormat(const QString& field, const QString& pattern);
  void setValue(const QString& field, const QVariant& value);  // of the current row

  void first() override { row_ = 0; }
  void next() override {
    if (row_ < rows_.size()) ++row_;
  }
  bool eof() const override { return row_ >= rows_.size(); }
  int recordCount() const override { return static_cast<int>(rows_.size()); }
  QVariant value(const QString& field) const override;
  QString displayText(const QString& field) const override;

 private:
  int column(const QString& field) const;

  QStringList fields_;
  QList<QVariantList> rows_;
  QMap<int, QString> formats_;
  qsizetype row_ = 0;
};

// A value as a field shows it: numbers with the pattern (or their shortest text), dates in the
// short date format, null as "".
QString displayValue(const QVariant& value, const QString& pattern = {});

}  // namespace report
