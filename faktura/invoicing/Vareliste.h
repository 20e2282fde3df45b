#pragma once
// The product picker "Vareliste": every product, a find-next search, sorting by a title click,
// and the chosen product written into the line of the editor that opened it.
#include <QDialog>
#include <memory>

#include "faktura/invoicing/Varesok.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmVareliste;
}
namespace data {
class Connection;
class Dataset;
class DatasetTableModel;
}  // namespace data

// The editor a picker writes into.
class Varemottaker {
 public:
  virtual ~Varemottaker() = default;
  // The line the chosen product goes into.
  virtual data::Dataset& VareLinje() = 0;
  // The quantity edit takes the focus with its whole text selected.
  virtual void FokuserAntall() = 0;
};

class TfrmVareliste : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmVareliste(QWidget* owner, data::Connection* db, Varemottaker* mottaker);
  ~TfrmVareliste() override;

  data::Dataset* adoqVareliste() const { return adoqVareliste_; }
  const QString& SortRetning() const { return sortering_.Retning(); }

  void btnOKClick();
  void btnSokClick();
  void DBAdvStringGrid1ClickCell(int column);

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void FormShow();
  void FormClose();

  std::unique_ptr<Ui::TfrmVareliste> ui;
  Varemottaker* mottaker_;
  data::Dataset* adoqVareliste_;
  data::DatasetTableModel* model_;
  vareliste::Sortering sortering_;
};
