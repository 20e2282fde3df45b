#pragma once
// The price-quote import from Tavlund Prisverk 2: the projects of its database in a list; "Ok"
// takes the chosen project's first quote into the voucher the invoice window shows.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/data/connection.h"
#include "platform/ui/window.h"

class QTableView;

namespace data {
class Dataset;
class DatasetTableModel;
}  // namespace data
namespace Ui {
class TfrmImportFraPrisverk2;
}

class TfrmImportFraPrisverk2 : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // The invoice window's current voucher and its lines.
  struct Faktura {
    data::Dataset* faktura = nullptr;
    data::Dataset* poster = nullptr;
  };

  TfrmImportFraPrisverk2(QWidget* owner, Faktura faktura);
  ~TfrmImportFraPrisverk2() override;

  bool ProsjekterHentet = false;

  QTableView* grdProsjekter() const;

 protected:
  // What tells the twins apart.
  struct Utgave {
    const char* caption;
    QString (*connectionString)();
    const char* ikkeInstallert;
  };
  TfrmImportFraPrisverk2(QWidget* owner, Faktura faktura, const Utgave& utgave);

  void firstShown() override;

 private:
  void FormShow();
  void FormPaint();
  void btOkClick();

  std::unique_ptr<Ui::TfrmImportFraPrisverk2> ui;
  Faktura faktura_;
  Utgave utgave_;
  std::unique_ptr<data::Connection> ADOConnection1;
  data::Dataset* qryProsjekter = nullptr;
  data::DatasetTableModel* model_ = nullptr;
  bool lukker_ = false;
};
