#pragma once
// "Utestående": every unpaid voucher that is still the open claim, with the total; shows the
// marked one in the invoice window and prints the list through its report form.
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
class TfrmUtestaende;
}

class TfrmUtestaende : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmUtestaende(QWidget* owner, bilagslister::Hoved hoved);
  ~TfrmUtestaende() override;

  void OppdaterGrid();
  void btnVisFakturaClick();
  void btnSkrivUtListeClick();

  data::Dataset* adoqIkkeBetalt() const { return adoqIkkeBetalt_; }
  data::Dataset* qrySum() const { return qrySum_; }

 protected:
  void firstShown() override;

 private:
  void FormDestroy();

  std::unique_ptr<Ui::TfrmUtestaende> ui;
  bilagslister::Hoved hoved_;
  data::Dataset* adoqIkkeBetalt_;
  data::Dataset* qrySum_;
  data::DatasetTableModel* model_;
  data::DataSource* dsSum_;
};
