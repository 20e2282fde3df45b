#pragma once
// The voucher administration "Bilagsliste": every voucher with its three numbers editable, a
// navigator that deletes, edits, posts, cancels and refreshes, and "Utfør", which deletes the
// chosen data, sets the three number series anew and ends the program.
#include <QDialog>
#include <functional>
#include <memory>

#include "platform/ui/window.h"

namespace Ui {
class TfrmAdminFakturaliste;
}
namespace data {
class Connection;
class Dataset;
class DatasetTableModel;
}  // namespace data

class TfrmAdminFakturaliste : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  struct Hoved {
    data::Connection* ADOConnection1 = nullptr;
    // Ends the program after "Utfør"; unset, the application's loops end.
    std::function<void()> avslutt;
  };

  TfrmAdminFakturaliste(QWidget* owner, Hoved hoved);
  ~TfrmAdminFakturaliste() override;

  data::Dataset* tblFakturaliste() const { return tblFakturaliste_; }

  void btnSlettAlleBilagClick();
  // The navigator's buttons.
  void SlettBilag();
  void RedigerBilag();
  void Lagre();
  void Avbryt();
  void OppdaterListe();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void FormClose();
  void oppdaterNavigator();

  std::unique_ptr<Ui::TfrmAdminFakturaliste> ui;
  Hoved hoved_;
  data::Dataset* tblFakturaliste_;
  data::DatasetTableModel* model_;
};
