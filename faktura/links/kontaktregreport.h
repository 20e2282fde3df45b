#pragma once
// The printout of one contact: its data, its note and its contact persons.
#include "platform/data/dataset.h"
#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

class TrepKontaktregister : public report::Report {
 public:
  explicit TrepKontaktregister(data::Connection* tilkobling);
  ~TrepKontaktregister() override;

  // The contact's category into `qrlblKategori`, then the contact and its persons read.
  void Forbered(int kontaktId);
  void Lukk();

  data::Dataset ADOQuery1;  // the contact
  data::Dataset ADOQuery2;  // its contact persons

 private:
  report::DatasetRowSource kontakt_;
  report::DatasetRowSource personer_;
};
