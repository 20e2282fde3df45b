#pragma once
// The stay-on-top window shown while TLBackup looks for the installed products.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

class QLabel;
class QTimer;
namespace Ui {
class TfrmStartupStatus;
}

class TfrmStartupStatus : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  explicit TfrmStartupStatus(QWidget* owner);
  ~TfrmStartupStatus() override;

  // Shows a step's text and repaints at once: detection blocks the event loop.
  void setStatus(const QString& text);

  QLabel* lblStatus() const;

  void Timer1Timer();

 private:
  void nextFrame();
  std::unique_ptr<Ui::TfrmStartupStatus> ui;
  QTimer* Timer1 = nullptr;
  QTimer* animation_ = nullptr;
  int frame_ = 0;
};
