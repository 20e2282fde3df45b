/*
 * Builds the progress window from its form with a title bar and no window buttons, kept above
 * other windows on a white background; callers reach its label and bar through the two accessors.
 */
#include "faktura/invoicing/Progress.h"

#include "faktura/invoicing/ui_Progress.h"

TfrmProgress::TfrmProgress(QWidget* owner)
    : Window(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TfrmProgress>()) {
  ui->setupUi(this);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
}

TfrmProgress::~TfrmProgress() = default;

QLabel* TfrmProgress::lblTekst() const { return ui->lblTekst; }
QProgressBar* TfrmProgress::ProgressBar1() const { return ui->ProgressBar1; }
