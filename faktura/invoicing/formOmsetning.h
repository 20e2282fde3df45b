#pragma once
// "Omsetning": the turnover of the open claims, of all time or of a period. No command of the
// main menu shows it.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

class QDateEdit;

namespace data {
class Connection;
class Dataset;
class DataSource;
}  // namespace data
namespace Ui {
class TfrmOmsetning;
}

class TfrmOmsetning : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmOmsetning(QWidget* owner, data::Connection* db);
  ~TfrmOmsetning() override;

  void btnVisClick();

  data::Dataset* qryOmsetning() const { return qryOmsetning_; }
  QDateEdit* dtpFraDato() const;
  QDateEdit* dtpTilDato() const;

 public slots:
  void done(int result) override;

 protected:
  void firstShown() override;

 private:
  void FormShow();
  void aapne(bool medPeriode);

  std::unique_ptr<Ui::TfrmOmsetning> ui;
  data::Dataset* qryOmsetning_;
  data::DataSource* dsOmsetning_;
};
