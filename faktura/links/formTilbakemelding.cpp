/*
 * A form whose entered details are copied onto a `TrepTilbakemelding` report and printed, with
 * nothing else done with them. The title label is set from the version text on every show, and
 * printing copies that label into the report as well.
 */
#include "faktura/links/formTilbakemelding.h"

#include "faktura/links/reportTilbakemeling.h"
#include "faktura/links/ui_formTilbakemelding.h"
#include "platform/report/printers.h"

TfrmTilbakemelding::TfrmTilbakemelding(QWidget* owner, const QString& programVersion)
    : Window(owner), ui(std::make_unique<Ui::TfrmTilbakemelding>()), programVersion_(programVersion) {
  ui->setupUi(this);
  ui->Label10->setText(QString::fromUtf8(kTilbakemeldingFaks));
  handle(
      ui->BitBtn2, &QPushButton::clicked, "BitBtn2Click", [this] { BitBtn2Click(); }, ui::Standard);
  handle(
      ui->BitBtn1, &QPushButton::clicked, "BitBtn1Click", [this] { BitBtn1Click(); }, ui::Standard);
}

TfrmTilbakemelding::~TfrmTilbakemelding() = default;

// Unlike a first-show hook, this runs on every show, so the title is set again each time.
void TfrmTilbakemelding::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  guarded(
      QStringLiteral("FormShow"), [this] { FormShow(); }, ui::Standard);
}

void TfrmTilbakemelding::FormShow() {
  ui->Label1->setText(QStringLiteral("Tilbakemeldingsskjema for Tavlund Devared ") + programVersion_);
}

void TfrmTilbakemelding::BitBtn2Click() {
  // A cancelled print dialog prints nothing.
  if (!report::executePrintDialog()) return;
  report::PrinterList& printer = report::printers();
  // The paper source is read after the dialog, so it is the chosen printer's.
  const int paperSource = printer.selected().defaultPaperSource();

  TrepTilbakemelding rep;
  rep.QuickRep1.printerSettings.customBinCode = paperSource;
  rep.QuickRep1.printerSettings.useCustomBinCode = true;
  rep.QuickRep1.printerSettings.copies = printer.copies();
  rep.QuickRep1.printerSettings.printerIndex = printer.printerIndex();

  rep.lblNavn->caption = ui->edtNavn->text();
  rep.lblAdresse->caption = ui->edtAdresse->text();
  rep.lblPosnr->caption = ui->edtPostNr->text();
  rep.lblSted->caption = ui->edtSted->text();
  rep.lblTelefon->caption = ui->edtTelefon->text();
  rep.lblTelefaks->caption = ui->edtFaks->text();
  rep.lblEpost->caption = ui->edtEpost->text();
  // Each line of the message becomes one line of the report memo.
  rep.memMelding->lines = ui->memMelding->toPlainText().split(u'\n');
  rep.QRLabel2->caption = ui->Label1->text();
  // A checked box prints as "X"; otherwise a single space is printed.
  rep.lblChk->caption = ui->CheckBox1->isChecked() ? QStringLiteral("X") : QStringLiteral(" ");
  rep.QuickRep1.print();
}

void TfrmTilbakemelding::BitBtn1Click() { close(); }
