/*
 * Builds the non-modal, stay-on-top status window. The constructor enlarges the animation label,
 * starts a 150 ms frame timer and a one-second timer, centres the window on its owner and shows it
 * at once. After that, setStatus replaces the step text and repaints immediately.
 */
#include "backup/startup_status.h"

#include <QApplication>
#include <QTimer>

#include "backup/ui_startup_status.h"

TfrmStartupStatus::TfrmStartupStatus(QWidget* owner)
    : Window(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      ui(std::make_unique<Ui::TfrmStartupStatus>()) {
  ui->setupUi(this);
  setModal(false);
  QFont big = ui->Animate1->font();
  // Six points larger than the design font and bold: a 9 pt label becomes 15 pt.
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  ui->Animate1->setFont(big);

  // A small searching animation in place of the system's clip; it runs whenever events are processed.
  animation_ = new QTimer(this);
  animation_->setInterval(150);
  connect(animation_, &QTimer::timeout, this, &TfrmStartupStatus::nextFrame);
  animation_->start();
  // The first frame is drawn now, so the label is not blank until the first 150 ms tick.
  nextFrame();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  handle(
      Timer1, &QTimer::timeout, "Timer1Timer", [this] { Timer1Timer(); }, ui::Standard);
  Timer1->start();

  if (owner) {
    // Sized first, so rect() holds the final size used for the centring; without an owner the
    // window stays where it is placed.
    adjustSize();
    move(owner->geometry().center() - rect().center());
  }
  show();
}

TfrmStartupStatus::~TfrmStartupStatus() = default;

QLabel* TfrmStartupStatus::lblStatus() const { return ui->lblStatus; }

void TfrmStartupStatus::setStatus(const QString& text) {
  ui->lblStatus->setText(text);
  repaint();
}

void TfrmStartupStatus::Timer1Timer() { QApplication::processEvents(); }

void TfrmStartupStatus::nextFrame() {
  static const QString frames[] = {QStringLiteral("·  "), QStringLiteral("·· "), QStringLiteral("···"),
                                   QStringLiteral(" ··"), QStringLiteral("  ·"), QStringLiteral("   ")};
  // frame_ only counts up, and the remainder picks the six frames in turn: when frame_ is 7, 7 % 6
  // = 1 selects the second frame.
  ui->Animate1->setText(frames[frame_++ % 6]);
}
