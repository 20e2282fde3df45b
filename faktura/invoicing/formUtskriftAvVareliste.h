#pragma once
// "Utskrift av vareliste": prints the product register by number, description, unit or price, ascending or descending.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

namespace data {
class Connection;
}
namespace Ui {
class TfrmUtskriftAvVareliste;
}

class TfrmUtskriftAvVareliste : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmUtskriftAvVareliste(QWidget* owner, data::Connection* db);
  ~TfrmUtskriftAvVareliste() override;

  void btnOKClick();
  // The order text of the choice.
  QString Sortering() const;

 private:
  std::unique_ptr<Ui::TfrmUtskriftAvVareliste> ui;
  data::Connection* db_;
};
