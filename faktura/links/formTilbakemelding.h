#pragma once
// The feedback form: the sender's details and a message, printed to be sent to the maker by fax
// or post. Nothing is sent or stored.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

namespace Ui {
class TfrmTilbakemelding;
}

class TfrmTilbakemelding : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // programVersion: the main window's version text, shown in the title.
  TfrmTilbakemelding(QWidget* owner, const QString& programVersion);
  ~TfrmTilbakemelding() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void BitBtn2Click();
  void BitBtn1Click();

  std::unique_ptr<Ui::TfrmTilbakemelding> ui;
  QString programVersion_;
};
