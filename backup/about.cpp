/*
 * Builds the about box from its form: a drive icon, value labels with room for two lines, a
 * smaller note font and an OK button that accepts the dialog. Each programmatic show refreshes the
 * version line.
 */
#include "backup/about.h"

#include <QShowEvent>
#include <QStyle>

#include "backup/ui_about.h"
#include "platform/machine/system.h"

TfrmAbout::TfrmAbout(QWidget* owner)
    : Window(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmAbout>()) {
  ui->setupUi(this);
  ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
  for (QLabel* value : {ui->lblFaktura, ui->lblPrisverk, ui->lblPrisverk2, ui->lblTotal})
    value->setMinimumHeight(value->fontMetrics().height() * 2);
  QFont small = ui->Label4->font();
  // Label4 shrinks to 85% of its point size, so 10 points becomes 8.5.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  ui->Label4->setFont(small);
  handle(
      ui->OKButton, &QPushButton::clicked, "OKButtonClick", [this] { done(QDialog::Accepted); }, ui::Standard);
}

TfrmAbout::~TfrmAbout() = default;

QLabel* TfrmAbout::Version() const { return ui->Version; }
QLabel* TfrmAbout::lblFaktura() const { return ui->lblFaktura; }
QLabel* TfrmAbout::lblPrisverk() const { return ui->lblPrisverk; }
QLabel* TfrmAbout::lblPrisverk2() const { return ui->lblPrisverk2; }
QLabel* TfrmAbout::lblTotal() const { return ui->lblTotal; }
QPushButton* TfrmAbout::OKButton() const { return ui->OKButton; }

// The version is set each time the box is shown, as its OnShow handler does.
void TfrmAbout::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  // Spontaneous shows, such as a restore from minimised, leave the version line as it was.
  if (!event->spontaneous())
    guarded(
        QStringLiteral("FormShow"), [this] { FormShow(); }, ui::Standard);
}

void TfrmAbout::FormShow() { ui->Version->setText("Version:  " + machine::programVersion()); }
