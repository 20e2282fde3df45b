#pragma once
// "Fakturert og kreditert": the invoiced and the credited sums of a period and their net,
// excluding and including VAT, recomputed at each change of a date.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

class QDateEdit;

namespace data {
class Connection;
}
namespace Ui {
class TfrmFakturertKreditert;
}

class TfrmFakturertKreditert : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmFakturertKreditert(QWidget* owner, data::Connection* db);
  ~TfrmFakturertKreditert() override;

  void BeregnSummer();

  QDateEdit* dtpFraDato() const;
  QDateEdit* dtpTilDato() const;

 protected:
  void firstShown() override { FormShow(); }

 private:
  void FormShow();

  std::unique_ptr<Ui::TfrmFakturertKreditert> ui;
  data::Connection* db_;
  bool visst_ = false;  // the dates are set: a change computes
};
