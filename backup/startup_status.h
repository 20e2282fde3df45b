#pragma once
// The stay-on-top window shown while TLBackup looks for the installed products.
#include <QDialog>

class QLabel;
class QTimer;

class TfrmStartupStatus : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmStartupStatus(QWidget* owner);

  // Shows a step's text and repaints at once: detection blocks the event loop.
  void setStatus(const QString& text);

  QLabel* lblStatus = nullptr;
  QLabel* Animate1 = nullptr;
  QTimer* Timer1 = nullptr;

 public slots:
  void Timer1Timer();

 private:
  void nextFrame();
  int frame_ = 0;
  QTimer* animation_ = nullptr;
};
