/*
 * Lets the user pick a period and prints the invoice journal for it. The click builds a
 * TrapJournal, opens its detail and sum queries with the period's parameters, and fills its
 * company and period captions. It then hands the report to listeutskrift::SkrivUtMedRapport. The
 * dates start at the first of the current month and today.
 */
#include "faktura/invoicing/formJournal.h"

#include <QDateEdit>
#include <QPushButton>

#include "faktura/invoicing/Listeutskrift.h"
#include "faktura/invoicing/Perioderapporter.h"
#include "faktura/invoicing/reportJournal.h"
#include "faktura/invoicing/ui_formJournal.h"
#include "platform/machine/numberformat.h"

TfrmJournal::TfrmJournal(QWidget* owner, data::Connection* db, std::function<QString()> firmanavn)
    : Window(owner), ui(std::make_unique<Ui::TfrmJournal>()), db_(db), firmanavn_(std::move(firmanavn)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmJournal"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(sizeHint());
  handle(ui->btnJournal, &QPushButton::clicked, "btnJournalClick", [this] { btnJournalClick(); });
  handle(
      ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { reject(); }, ui::Standard);
}

TfrmJournal::~TfrmJournal() = default;

QDateEdit* TfrmJournal::dtpFraDato() const { return ui->dtpFraDato; }
QDateEdit* TfrmJournal::dtpTilDato() const { return ui->dtpTilDato; }

void TfrmJournal::FormShow() {
  const QDate idag = QDate::currentDate();
  ui->dtpFraDato->setDate(QDate(idag.year(), idag.month(), 1));
  ui->dtpTilDato->setDate(idag);
}

void TfrmJournal::btnJournalClick() {
  const QDate fra = ui->dtpFraDato->date(), til = ui->dtpTilDato->date();
  // With no company-name callback, the company caption is empty.
  const QString firma = firmanavn_ ? firmanavn_() : QString();
  const data::Params periode = perioderapporter::Periode(fra, til);
  // This helper and the report factory capture locals by reference, so they are valid only while
  // btnJournalClick runs.
  const auto aapne = [&periode](data::Dataset& q, const QString& sql) {
    q.close();
    q.setSql(sql);
    // Binds every parameter that Periode gives after the statement is set and before the query
    // opens.
    for (auto it = periode.begin(); it != periode.end(); ++it) q.setParam(it.key(), it.value());
    q.open();
  };
  listeutskrift::SkrivUtMedRapport(
      [&] {
        auto rapJournal = std::make_unique<TrapJournal>(db_);
        aapne(rapJournal->qryTemp, perioderapporter::kJournalSql);
        aapne(rapJournal->qrySum, perioderapporter::kJournalSumSql);
        rapJournal->lblFirma().caption = firma;
        rapJournal->lblPeriode().caption = QStringLiteral("Periode: ") + machine::formatShortDate(fra) +
                                           QStringLiteral(" - ") + machine::formatShortDate(til);
        return rapJournal;
      },
      true);
}
