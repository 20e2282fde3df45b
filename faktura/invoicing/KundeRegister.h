#pragma once
// The customer register "Kunderegister": the company's customers in a grid beside their bound
// fields, new, save with the duplicate warning, delete, the postal-code lookup, the search, the
// title-click sort and the customer's history.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "faktura/invoicing/Registre.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmKunderegister;
}
namespace data {
class Connection;
class Dataset;
class DataSource;
class DatasetTableModel;
}  // namespace data

class TfrmKunderegister : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // What the register uses of the main window.
  struct Hoved {
    data::Connection* ADOConnection1 = nullptr;
    int AktivBedriftID = 1;
    // The customer ledger, shown modal for a customer number and name and freed when it closes.
    std::function<void(QWidget* owner, const QString& kundeNr, const QString& kunde)> visKundereskontro;
  };

  TfrmKunderegister(QWidget* owner, Hoved hoved);
  ~TfrmKunderegister() override;

  data::Dataset* adoqKunder() const { return adoqKunder_; }
  const QString& SortRetning() const { return sortering_.Retning(); }

  void btnNyClick();
  void btnLagreClick();
  void btnSlettClick();
  void btnLukkClick();
  void edtPostNrExit();
  void btnSokClick();
  void DBAdvStringGrid1ClickCell(int column);
  void btnReskontroClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FormClose();
  void edtSokEnter();
  void edtSokExit();

  std::unique_ptr<Ui::TfrmKunderegister> ui;
  Hoved hoved_;
  data::Dataset* adoqKunder_;
  data::DataSource* dsKunder_;
  data::Dataset* adoqPoststed_;
  data::DatasetTableModel* model_;
  registre::Sortering sortering_{registre::Kunder};
};
