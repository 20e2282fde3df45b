#pragma once
// The contact list of a category (or of every category link) in landscape.
#include "platform/data/dataset.h"
#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

class TrapKontaktListe : public report::Report {
 public:
  explicit TrapKontaktListe(data::Connection* tilkobling);
  ~TrapKontaktListe() override;

  // Every link row of the category, or of every category when kategoriId is 0.
  void Forbered(int kategoriId);
  // The title: the category's name, or "Kontakter" for all.
  void SettTittel(int kategoriId);

  data::Dataset qryKontakter;

 private:
  report::DatasetRowSource rader_;
};
