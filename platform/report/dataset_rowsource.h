#pragma once
// Report items read a dataset through this adapter; the dataset's own cursor is used, so a
// band's BeforePrint sees the row being printed.
#include "platform/report/rowsource.h"

namespace data {
class Dataset;
}

namespace report {

class DatasetRowSource : public RowSource {
 public:
  explicit DatasetRowSource(data::Dataset& dataset) : dataset_(dataset) {}

  void first() override;
  void next() override;
  bool eof() const override;
  int recordCount() const override;
  QVariant value(const QString& field) const override;
  QString displayText(const QString& field) const override;

 private:
  data::Dataset& dataset_;
};

}  // namespace report
