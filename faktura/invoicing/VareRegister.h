#pragma once
// The product register "Vareregister": every product in a grid beside its bound fields, new with
// the company's VAT rate, save with the duplicate warning, delete, the grid's find-next and the
// title-click sort. Products are not kept per company.
#include <QDialog>
#include <memory>

#include "faktura/invoicing/Registre.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmVareRegister;
}
namespace data {
class Connection;
class Dataset;
class DataSource;
class DatasetTableModel;
}  // namespace data

class TfrmVareRegister : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // What the register uses of the main window: the connection and the company row (its VAT rate).
  struct Hoved {
    data::Connection* ADOConnection1 = nullptr;
    data::Dataset* adotBedrift = nullptr;
  };

  TfrmVareRegister(QWidget* owner, Hoved hoved);
  ~TfrmVareRegister() override;

  data::Dataset* adoqVarer() const { return adoqVarer_; }
  const QString& SortRetning() const { return sortering_.Retning(); }
  // The cell of the last hit; none before the first search and after a miss.
  registre::Celle SokPosisjon() const { return sokPosisjon_; }

  void btnNyClick();
  void btnLagreClick();
  void btnSlettClick();
  void btnLukkClick();
  void btnSokClick();
  void DBAdvStringGrid1ClickCell(int column);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FormDestroy();
  void edtFinnEnter();
  void edtFinnExit();

  std::unique_ptr<Ui::TfrmVareRegister> ui;
  Hoved hoved_;
  data::Dataset* adoqVarer_;
  data::DataSource* dsVarer_;
  data::DatasetTableModel* model_;
  registre::Sortering sortering_{registre::Varer};
  registre::Celle sokPosisjon_;
};
