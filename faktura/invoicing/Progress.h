#pragma once
// The small stay-on-top window that shows how far a long import has come.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

class QLabel;
class QProgressBar;
namespace Ui {
class TfrmProgress;
}

class TfrmProgress : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  explicit TfrmProgress(QWidget* owner);
  ~TfrmProgress() override;

  QLabel* lblTekst() const;
  QProgressBar* ProgressBar1() const;

 private:
  std::unique_ptr<Ui::TfrmProgress> ui;
};
