#include "faktura/invoicing/formFakturertKreditert.h"

#include <QDateEdit>
#include <QPushButton>

#include "faktura/invoicing/Perioderapporter.h"
#include "faktura/invoicing/ui_formFakturertKreditert.h"
#include "platform/machine/numberformat.h"

TfrmFakturertKreditert::TfrmFakturertKreditert(QWidget* owner, data::Connection* db)
    : Window(owner), ui(std::make_unique<Ui::TfrmFakturertKreditert>()), db_(db) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmFakturertKreditert"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  const auto endret = [this] {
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
  ui->dtpTilDato->setDate(QDate(idag.year(), idag.month(), idag.daysInMonth()));
  visst_ = true;
  guarded(
      QStringLiteral("FormShow"), [this] { BeregnSummer(); }, ui::Standard);
}

void TfrmFakturertKreditert::BeregnSummer() {
  const perioderapporter::FakturertKreditert s =
      perioderapporter::BeregnSummer(*db_, ui->dtpFraDato->date(), ui->dtpTilDato->date());
  const QString format = QStringLiteral("### ### ##0.00");
  ui->lblFaktEksMva->setText(machine::formatFloat(format, s.faktEksMva));
  ui->lblFaktInkMva->setText(machine::formatFloat(format, s.faktInkMva));
  ui->lblKredEksMva->setText(machine::formatFloat(format, s.kredEksMva));
  ui->lblKredInkMva->setText(machine::formatFloat(format, s.kredInkMva));
  ui->lblSumEksMva->setText(machine::formatFloat(format, s.sumEksMva()));
  ui->lblSumInkMva->setText(machine::formatFloat(format, s.sumInkMva()));
}
