#pragma once
// The customer picker "Kundeliste": the company's own customers, a find-next search, sorting by
// a title click, and the chosen customer copied into the invoice window's current voucher.
#include <QDialog>
#include <memory>

#include "faktura/invoicing/KundelisteRegler.h"
#include "faktura/links/Kundemottak.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmKundeliste;
}
namespace data {
class Connection;
class Dataset;
class DatasetTableModel;
}  // namespace data

class TfrmKundeliste : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmKundeliste(QWidget* owner, data::Connection* db, int aktivBedriftID, Kundemottak mottak);
  ~TfrmKundeliste() override;

  data::Dataset* adoqKunder() const { return adoqKunder_; }
  const QString& SortRetning() const { return sortering_.Retning(); }

  void btnOKClick();
  void btnSokClick();
  void DBAdvStringGrid1ClickCell(int column);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FormShow();
  void FormClose();

  std::unique_ptr<Ui::TfrmKundeliste> ui;
  int aktivBedriftID_;
  Kundemottak mottak_;
  data::Dataset* adoqKunder_;
  data::DatasetTableModel* dsKunder_;
  vareliste::Sortering sortering_ = kundeliste::Sortering();
};
