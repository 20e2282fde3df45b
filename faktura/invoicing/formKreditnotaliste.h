#pragma once
// "Kreditnotaliste": every credit note of every company with its total; shows the chosen one in
// the invoice window.
#include <QDialog>
#include <memory>

#include "faktura/invoicing/Bilagslister.h"
#include "platform/ui/window.h"

namespace data {
class Dataset;
class DatasetTableModel;
}  // namespace data
namespace Ui {
class TfrmKreditnotaListe;
}

class TfrmKreditnotaListe : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmKreditnotaListe(QWidget* owner, bilagslister::Hoved hoved);
  ~TfrmKreditnotaListe() override;

  // "&Vis" ends the dialog whatever the handler does (its modal result is set first); a double
  // click on an empty list only says so.
  void btnOKClick();
  void btnAvbrytClick();
  void btnSetBetaltClick();

  data::Dataset* adoqFakturaListe() const { return adoqFakturaListe_; }

  static constexpr int kVisResultat = 5;  // the button's modal result (Ignore)

 public slots:
  void done(int result) override;

 protected:
  void firstShown() override;

 private:
  void FormShow();
  void FormClose();

  std::unique_ptr<Ui::TfrmKreditnotaListe> ui;
  bilagslister::Hoved hoved_;
  data::Dataset* adoqFakturaListe_;
  data::DatasetTableModel* model_;
};
