#pragma once
// "Søk": vouchers of the active company found by customer number, name or invoice number; shows
// the chosen one in the invoice window and toggles the paid status of its invoice number.
#include <QDialog>
#include <memory>

#include "faktura/invoicing/Bilagslister.h"
#include "platform/ui/window.h"

namespace data {
class Dataset;
class DatasetTableModel;
}  // namespace data
namespace Ui {
class TfrmSok;
}

class TfrmSok : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmSok(QWidget* owner, bilagslister::Hoved hoved);
  ~TfrmSok() override;

  void btnSokClick();
  void DBGrid1DblClick();
  void btnBetaltClick();

  data::Dataset* adoqSok() const { return adoqSok_; }

 protected:
  void firstShown() override;

 private:
  void FormShow();
  void FormDestroy();

  std::unique_ptr<Ui::TfrmSok> ui;
  bilagslister::Hoved hoved_;
  data::Dataset* adoqSok_;
  data::DatasetTableModel* model_;
};
