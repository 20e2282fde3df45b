#pragma once
// "Ikke betalt til forfall": the current company's unpaid open claims whose due date has passed,
// with totals excluding and including VAT; shows the marked one in the invoice window and prints
// the list through its report form.
#include <QDate>
#include <QDialog>
#include <memory>

#include "faktura/invoicing/Bilagslister.h"
#include "platform/ui/window.h"

namespace data {
class Dataset;
class DataSource;
class DatasetTableModel;
}  // namespace data
namespace Ui {
class TfrmIkkeBetalt;
}

class TfrmIkkeBetalt : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmIkkeBetalt(QWidget* owner, bilagslister::Hoved hoved);
  ~TfrmIkkeBetalt() override;

  void OppdaterGrid();
  void btnVisFakturaClick();
  void btnSkrivUtListeClick();

  data::Dataset* adoqIkkeBetalt() const { return adoqIkkeBetalt_; }
  data::Dataset* qrySum() const { return qrySum_; }
  // "Today" of the due-date test; the computer's date unless a test sets another.
  QDate idag = QDate::currentDate();

 protected:
  void firstShown() override;

 private:
  void FormDestroy();

  std::unique_ptr<Ui::TfrmIkkeBetalt> ui;
  bilagslister::Hoved hoved_;
  data::Dataset* adoqIkkeBetalt_;
  data::Dataset* qrySum_;
  data::DatasetTableModel* model_;
  data::DataSource* dsSum_;
};
