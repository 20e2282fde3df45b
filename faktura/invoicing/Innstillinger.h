#pragma once
// The settings dialog: the company row (names, numbers, logo, number series, VAT rate, reminder
// fee, invoice text, contacts from Tavlund Total), the payment terms, the "Foretaksregisteret"
// choice and the giro print offsets.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/ui/window.h"

class QAction;
class QLineEdit;
class QMenu;

namespace data {
class Connection;
class Dataset;
class DataSource;
class DatasetTableModel;
}  // namespace data

namespace Ui {
class TfrmInnstillinger;
}

class TfrmInnstillinger : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // What the dialog uses of the main window.
  struct Hoved {
    data::Connection* ADOConnection1 = nullptr;
    data::Dataset* adotBedrift = nullptr;
    QAction* mnuKundeliste = nullptr;
    bool KontaktDbTilkoblet = false;
  };

  TfrmInnstillinger(QWidget* owner, const Hoved& hoved);
  ~TfrmInnstillinger() override;

  // The logo was loaded, cut or pasted since the dialog was shown.
  bool LogoEndret = false;

  void FormShow();
  void btnOKClick();
  void btnAvbrytClick();
  void edtPostNrExit();
  void BitBtn2Click();
  void Kopier2Click();
  void Klipput2Click();
  void Liminn2Click();
  void btnNyBetalingsBetClick();
  void btnSlettBetalingsBetClick();
  void BitBtn1Click();

  data::Dataset* tblBetalingsBetingelser = nullptr;
  data::Dataset* adoqPoststed = nullptr;

 public slots:
  void reject() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormClose();
  void FormDestroy();
  // Closes with a result without passing through reject() again.
  void closeWith(int result);
  void setUpPopupMenus();

  std::unique_ptr<Ui::TfrmInnstillinger> ui;
  Hoved hoved_;
  data::DataSource* dsBedrift = nullptr;
  data::DatasetTableModel* terms_ = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QLineEdit* popupEdit_ = nullptr;  // the edit PopupMenu1 was opened on
};
