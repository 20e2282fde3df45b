#pragma once
// The Tavlund Total customer picker "Kundevalg": the contacts of one category of Tavlund Total's
// contact register, starting with "Kunder", and the chosen contact written into the invoice
// window's current voucher.
#include <QDialog>
#include <memory>

#include "faktura/links/Kundemottak.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmTLTKundevalg;
}
namespace data {
class Connection;
class Dataset;
class DatasetTableModel;
}  // namespace data

class TfrmTLTKundevalg : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // `tilkobling` is the contact module's connection (DBModule's `Tilkobling`).
  TfrmTLTKundevalg(QWidget* owner, data::Connection* tilkobling, Kundemottak mottak);
  ~TfrmTLTKundevalg() override;

  data::Dataset* qryKunder = nullptr;
  data::Dataset* qryKategorier = nullptr;

  void cboKontaktyperChange();
  void BitBtn2Click();

 protected:
  void firstShown() override;

 private:
  void FormShow();

  std::unique_ptr<Ui::TfrmTLTKundevalg> ui;
  Kundemottak mottak_;
  data::DatasetTableModel* dsKunder_ = nullptr;
};
