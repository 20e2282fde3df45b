#pragma once
// The about box "Om": the product name with the program's version, the maker's address and
// links, and the hidden Ctrl+Alt+A into the voucher administration.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "platform/ui/window.h"

class QAction;
namespace Ui {
class TfrmAboutBox;
}
namespace data {
class Connection;
}

class TfrmAboutBox : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // What the box uses of the main window: the version texts, and for the administration the
  // connection and the program's end.
  struct Hoved {
    QString ProgramVersjon;
    QString ProgramVersjonKort;
    data::Connection* ADOConnection1 = nullptr;
    std::function<void()> avslutt;
  };

  // The maker's addresses.
  static const QString kInternett;
  static const QString kEpost;
  static const QString kSupportEpost;
  static const QString kSupportTelefon;

  TfrmAboutBox(QWidget* owner, Hoved hoved);
  ~TfrmAboutBox() override;

  QAction* VisListe() const { return VisListe_; }

  void FormActivate();
  void lblInternettClick();
  void lblMailClick();
  void lblSupportMailClick();
  void VisListeExecute();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::TfrmAboutBox> ui;
  Hoved hoved_;
  QAction* VisListe_;
};
