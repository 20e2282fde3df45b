/*
 * Shows the three turnover totals of qryOmsetning in labels bound through dsOmsetning_. The first
 * showing opens the statement without a period, so the figures cover all rows. Vis reopens it with
 * the period from the two date edits. done closes the query whenever the dialog ends.
 */
#include "faktura/invoicing/formOmsetning.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

#include "faktura/invoicing/Perioderapporter.h"
#include "faktura/invoicing/ui_formOmsetning.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/machine/numberformat.h"

TfrmOmsetning::TfrmOmsetning(QWidget* owner, data::Connection* db)
    : Window(owner), ui(std::make_unique<Ui::TfrmOmsetning>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmOmsetning"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  for (QLabel* belop : {ui->QRDBText1, ui->QRDBText2, ui->QRDBText3})
    ui::reserveWidth(belop, machine::formatFloat(machine::kCurrencyFormat, perioderapporter::kLengsteBelop));
  // The size is fixed after the amount labels reserve their width, so it already fits the longest
  // amount.
  setFixedSize(sizeHint());
  // Printing is not offered; the button stays hidden.
  ui->btnUtskrift->setVisible(false);

  // The window starts on the month so far, as the journal does.
  const QDate idag = QDate::currentDate();
  ui->dtpFraDato->setDate(QDate(idag.year(), idag.month(), 1));
  ui->dtpTilDato->setDate(idag);

  qryOmsetning_ = new data::Dataset(db, this);
  qryOmsetning_->setObjectName(QStringLiteral("qryOmsetning"));
  // The display format is set on the dataset's fields, so the bound labels show amounts in the
  // currency format.
  for (const char* felt : {"SumEksMva", "Mva", "SumInkMva"})
    qryOmsetning_->setDisplayFormat(QString::fromLatin1(felt), machine::kCurrencyFormat);
  dsOmsetning_ = new data::DataSource(qryOmsetning_, this);
  dsOmsetning_->setObjectName(QStringLiteral("dsOmsetning"));
  data::bindLabel(ui->QRDBText1, dsOmsetning_, QStringLiteral("SumEksMva"));
  data::bindLabel(ui->QRDBText2, dsOmsetning_, QStringLiteral("Mva"));
  data::bindLabel(ui->QRDBText3, dsOmsetning_, QStringLiteral("SumInkMva"));

  handle(
      ui->btnVis, &QPushButton::clicked, "btnVisClick", [this] { btnVisClick(); }, ui::Standard);
  handle(
      ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { reject(); }, ui::Standard);
}

TfrmOmsetning::~TfrmOmsetning() = default;

QDateEdit* TfrmOmsetning::dtpFraDato() const { return ui->dtpFraDato; }
QDateEdit* TfrmOmsetning::dtpTilDato() const { return ui->dtpTilDato; }

void TfrmOmsetning::firstShown() {
  guarded(
      QStringLiteral("FormShow"), [this] { FormShow(); }, ui::Standard);
}

// The totals shown first cover all rows and ignore the dates already in the edits until Vis is
// clicked.
void TfrmOmsetning::FormShow() { aapne(false); }

void TfrmOmsetning::btnVisClick() { aapne(true); }

void TfrmOmsetning::aapne(bool medPeriode) {
  qryOmsetning_->close();
  qryOmsetning_->setSql(perioderapporter::OmsetningSql(medPeriode));
  // Parameters are bound only for the period statement; the statement from OmsetningSql(false)
  // gets none.
  if (medPeriode)
    for (const auto& [navn, verdi] :
         perioderapporter::Periode(ui->dtpFraDato->date(), ui->dtpTilDato->date()).asKeyValueRange())
      qryOmsetning_->setParam(navn, verdi);
  qryOmsetning_->open();
}

void TfrmOmsetning::done(int result) {
  // FormClose
  qryOmsetning_->close();
  Window::done(result);
}
