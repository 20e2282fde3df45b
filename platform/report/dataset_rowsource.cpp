/*
 * Adapts a dataset to the RowSource interface. Cursor moves go straight to the dataset. An
 * inactive or empty dataset counts as at its end with no records. Field reads look the field up by
 * name on every call, and fail with a ReportError when the dataset has no such field.
 */
#include "platform/report/dataset_rowsource.h"

#include "platform/data/dataset.h"
#include "platform/report/geometry.h"

namespace report {
namespace {

const data::Field& fieldOf(const data::Dataset& dataset, const QString& name) {
  const data::Field* field = dataset.findField(name);
  if (!field) throw ReportError("Feltet «" + name + "» finnes ikke i datasettet");
  return *field;
}

}  // namespace

void DatasetRowSource::first() { dataset_.first(); }
void DatasetRowSource::next() { dataset_.next(); }
bool DatasetRowSource::eof() const { return !dataset_.isActive() || dataset_.eof() || dataset_.isEmpty(); }
int DatasetRowSource::recordCount() const { return dataset_.isActive() ? dataset_.recordCount() : 0; }
QVariant DatasetRowSource::value(const QString& field) const { return fieldOf(dataset_, field).value(); }
QString DatasetRowSource::displayText(const QString& field) const { return fieldOf(dataset_, field).displayText(); }

}  // namespace report
