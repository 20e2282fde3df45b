#pragma once
// The printout of the invoices not paid by their due date, of every company: its own queries,
// read when the form is made, so the printout shows the database as it is when printed.
#include <QDate>

#include "platform/data/dataset.h"
#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

class TrapIkkeBetalt : public report::Report {
 public:
  explicit TrapIkkeBetalt(data::Connection* db, const QDate& idag = QDate::currentDate());
  ~TrapIkkeBetalt() override;

  data::Dataset adoqIkkeBetalt;
  data::Dataset qrySum;  // `Total` excluding VAT, `TotalInkMva` including it

 private:
  report::DatasetRowSource rader_;
  report::DatasetRowSource sum_;
};
