#include "backup/startup_status.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TfrmStartupStatus::TfrmStartupStatus(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmStartupStatus"));
  setWindowTitle(QStringLiteral("Kobler til..."));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  setModal(false);

  Animate1 = new QLabel(this);
  Animate1->setObjectName(QStringLiteral("Animate1"));
  Animate1->setFixedWidth(60);
  QFont big = Animate1->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  Animate1->setFont(big);
  lblStatus = new QLabel(QStringLiteral("Prøver å koble seg mot installert programvare, vennligst vent..."), this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setWordWrap(true);
  lblStatus->setMinimumWidth(340);

  auto* row = new QHBoxLayout(this);
  row->setSizeConstraint(QLayout::SetFixedSize);  // a dialog frame: not resizable
  row->addWidget(Animate1);
  row->addWidget(lblStatus, 1);

  // A small searching animation in place of the system's clip; it runs whenever events are processed.
  animation_ = new QTimer(this);
  animation_->setInterval(150);
  connect(animation_, &QTimer::timeout, this, &TfrmStartupStatus::nextFrame);
  animation_->start();
  nextFrame();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TfrmStartupStatus::Timer1Timer);
  Timer1->start();

  if (owner) {
    adjustSize();
    move(owner->geometry().center() - rect().center());
  }
  show();
}

void TfrmStartupStatus::setStatus(const QString& text) {
  lblStatus->setText(text);
  repaint();
}

void TfrmStartupStatus::Timer1Timer() { QApplication::processEvents(); }

void TfrmStartupStatus::nextFrame() {
  static const QString frames[] = {QStringLiteral("·  "), QStringLiteral("·· "), QStringLiteral("···"),
                                   QStringLiteral(" ··"), QStringLiteral("  ·"), QStringLiteral("   ")};
  Animate1->setText(frames[frame_++ % 6]);
}
