#pragma once
// "Purringer": the reminders and collection notices of the current company; shows the chosen
// one in the invoice window.
#include <QDialog>
#include <memory>

#include "faktura/invoicing/Bilagslister.h"
#include "platform/ui/window.h"

namespace data {
class Dataset;
class DatasetTableModel;
}  // namespace data
namespace Ui {
class TfrmPurringer;
}

class TfrmPurringer : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmPurringer(QWidget* owner, bilagslister::Hoved hoved);
  ~TfrmPurringer() override;

  void btnVisFakturaClick();

  data::Dataset* adoqPurringer() const { return adoqPurringer_; }

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TfrmPurringer> ui;
  bilagslister::Hoved hoved_;
  data::Dataset* adoqPurringer_;
  data::DatasetTableModel* model_;
};
