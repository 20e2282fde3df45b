#pragma once
// The printout of the outstanding invoices: its own queries, read when the form is made, so the
// printout shows the database as it is when printed.
#include "platform/data/dataset.h"
#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

class TrapUtestaende : public report::Report {
 public:
  explicit TrapUtestaende(data::Connection* db);
  ~TrapUtestaende() override;

  data::Dataset adoqUtestaende;
  data::Dataset qrySum;

 private:
  report::DatasetRowSource rader_;
  report::DatasetRowSource sum_;
};
