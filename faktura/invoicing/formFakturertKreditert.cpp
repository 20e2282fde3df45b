/*
 * Computes a period's invoiced, credited and net amounts through perioderapporter::BeregnSummer
 * and writes them into six labels in the kBelop format. The first showing sets the period to the
 * current month. Only after that does visst_ allow recomputing, so each later date change
 * recomputes once.
 */
#include "faktura/invoicing/formFakturertKreditert.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

#include "faktura/invoicing/Perioderapporter.h"
#include "faktura/invoicing/ui_formFakturertKreditert.h"
#include "platform/machine/numberformat.h"

namespace {
const QString kBelop = QStringLiteral("### ### ##0.00");
}  // namespace

TfrmFakturertKreditert::TfrmFakturertKreditert(QWidget* owner, data::Connection* db)
    : Window(owner), ui(std::make_unique<Ui::TfrmFakturertKreditert>()), db_(db) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmFakturertKreditert"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  for (QLabel* belop :
       {ui->lblFaktEksMva, ui->lblFaktInkMva, ui->lblKredEksMva, ui->lblKredInkMva, ui->lblSumEksMva, ui->lblSumInkMva})
    ui::reserveWidth(belop, machine::formatFloat(kBelop, perioderapporter::kLengsteBelop));
  const auto endret = [this] {
    // Setting the two dates in FormShow fires this twice. visst_ is still false then, so nothing
    // is computed against a half-set period.
    if (visst_) BeregnSummer();
  };
  handle(ui->dtpFraDato, &QDateEdit::dateChanged, "dtpFraDatoChange", endret, ui::Standard);
  handle(ui->dtpTilDato, &QDateEdit::dateChanged, "dtpTilDatoChange", endret, ui::Standard);
  handle(
      ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { reject(); }, ui::Standard);
}

TfrmFakturertKreditert::~TfrmFakturertKreditert() = default;

QDateEdit* TfrmFakturertKreditert::dtpFraDato() const { return ui->dtpFraDato; }
QDateEdit* TfrmFakturertKreditert::dtpTilDato() const { return ui->dtpTilDato; }

void TfrmFakturertKreditert::FormShow() {
  const QDate idag = QDate::currentDate();
  ui->dtpFraDato->setDate(QDate(idag.year(), idag.month(), 1));
  // daysInMonth gives the last day of the current month, 28 to 31.
  ui->dtpTilDato->setDate(QDate(idag.year(), idag.month(), idag.daysInMonth()));
  visst_ = true;
  // This one explicit computation, made once both dates are set, stands in for the two change
  // events that were skipped.
  guarded(
      QStringLiteral("FormShow"), [this] { BeregnSummer(); }, ui::Standard);
}

void TfrmFakturertKreditert::BeregnSummer() {
  const perioderapporter::FakturertKreditert s =
      perioderapporter::BeregnSummer(*db_, ui->dtpFraDato->date(), ui->dtpTilDato->date());
  ui->lblFaktEksMva->setText(machine::formatFloat(kBelop, s.faktEksMva));
  ui->lblFaktInkMva->setText(machine::formatFloat(kBelop, s.faktInkMva));
  ui->lblKredEksMva->setText(machine::formatFloat(kBelop, s.kredEksMva));
  ui->lblKredInkMva->setText(machine::formatFloat(kBelop, s.kredInkMva));
  ui->lblSumEksMva->setText(machine::formatFloat(kBelop, s.sumEksMva()));
  ui->lblSumInkMva->setText(machine::formatFloat(kBelop, s.sumInkMva()));
}
