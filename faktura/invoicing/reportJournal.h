#pragma once
// The printed journal of a period: a line per invoice and credit note with its VAT and gross sum,
// and their totals. The form runs the queries its caller gives it.
#include "platform/data/dataset.h"
#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

class TrapJournal : public report::Report {
 public:
  explicit TrapJournal(data::Connection* db);
  ~TrapJournal() override;

  data::Dataset qryTemp;
  data::Dataset qrySum;
  report::Label& lblFirma() const { return find<report::Label>(QStringLiteral("lblFirma")); }
  report::Label& lblPeriode() const { return find<report::Label>(QStringLiteral("lblPeriode")); }

 private:
  // `BilagDato`: a credit note is dated by its credit date, the others by their date.
  static void qryTempCalcFields(data::Dataset& d);

  report::DatasetRowSource linjer_;
  report::DatasetRowSource sum_;
};
