#pragma once
// "Utskrift av kundeliste": prints the customer register by number or name, ascending or descending.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

namespace data {
class Connection;
}
namespace Ui {
class TfrmUtskriftAvKundeliste;
}

class TfrmUtskriftAvKundeliste : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmUtskriftAvKundeliste(QWidget* owner, data::Connection* db);
  ~TfrmUtskriftAvKundeliste() override;

  void btnOKClick();
  // The order text of the choice.
  QString Sortering() const;

 private:
  std::unique_ptr<Ui::TfrmUtskriftAvKundeliste> ui;
  data::Connection* db_;
};
