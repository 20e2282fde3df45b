/*
 * Exposes each value label by name so the main window can fill them before running the box
 * modally. The public FormShow sets the version line, as each programmatic show does.
 */
#pragma once
// The about box: the program's version and where detection found each product.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

class QLabel;
class QPushButton;
namespace Ui {
class TfrmAbout;
}

class TfrmAbout : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* owner = nullptr);
  ~TfrmAbout() override;

  QLabel* Version() const;
  QLabel* lblFaktura() const;
  QLabel* lblPrisverk() const;
  QLabel* lblPrisverk2() const;
  QLabel* lblTotal() const;
  QPushButton* OKButton() const;

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TfrmAbout> ui;
};
