/*
 * Lists unpaid vouchers and their grand total. forfallsliste::Lag builds the list dataset, the sum
 * dataset, the grid model and the sum's data source, and this file gives them their statements,
 * columns and formats. Both datasets open at the first showing through OppdaterGrid. Showing the
 * marked voucher closes the window when forfallsliste::VisMerket returns true. Printing hands a
 * TrapUtestaende factory to listeutskrift::SkrivUtMedRapport.
 */
#include "faktura/invoicing/formUtestaende.h"

#include <QPushButton>
#include <QTableView>

#include "faktura/invoicing/Forfallsliste.h"
#include "faktura/invoicing/Listeutskrift.h"
#include "faktura/invoicing/rapUtestaende.h"
#include "faktura/invoicing/ui_formUtestaende.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/numberformat.h"

TfrmUtestaende::TfrmUtestaende(QWidget* owner, bilagslister::Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmUtestaende>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmUtestaende"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 12);

  // The statements are set below, and nothing here opens the datasets; the first showing does.
  const forfallsliste::Liste liste = forfallsliste::Lag(this, hoved_.db);
  adoqIkkeBetalt_ = liste.liste;
  qrySum_ = liste.sum;
  model_ = liste.model;
  dsSum_ = liste.dsSum;
  adoqIkkeBetalt_->setSql(bilagslister::kUtestaendeSql);
  qrySum_->setSql(bilagslister::kUtestaendeTotalSql);
  qrySum_->setDisplayFormat(QStringLiteral("Total"), QStringLiteral("# 000.00"));

  constexpr Qt::Alignment venstre = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr Qt::Alignment senter = Qt::AlignHCenter | Qt::AlignVCenter;
  model_->setColumns({
      {"Kunde", "", 220, venstre},
      {"FakturaNr", "Devared nr.", 80, Qt::AlignRight | Qt::AlignVCenter},
      {"Dato", "      Dato", 85, senter},
      {"Forfall", "     Forfall", 85, senter},
      {"SumOfVareSum", "Sum", 110, Qt::AlignRight | Qt::AlignVCenter, machine::kCurrencyFormat},
  });
  data::GridOptions options;
  options.fitNumberColumns = true;
  options.onDoubleClick = [this] { guarded("btnVisFakturaClick", [this] { btnVisFakturaClick(); }); };
  data::setUpGrid(ui->DBGrid1, model_, options);

  data::bindLabel(ui->DBText1, dsSum_, QStringLiteral("Total"));

  handle(ui->btnVisFaktura, &QPushButton::clicked, "btnVisFakturaClick", [this] { btnVisFakturaClick(); });
  handle(ui->btnSkrivUtListe, &QPushButton::clicked, "btnSkrivUtListeClick", [this] { btnSkrivUtListeClick(); });
  handle(
      ui->BitBtn1, &QPushButton::clicked, "BitBtn1Click", [this] { reject(); }, ui::Standard);
}

TfrmUtestaende::~TfrmUtestaende() {
  // The list closes only here, not when the dialog ends, so it stays open between showings of the
  // same window.
  guarded(QStringLiteral("FormDestroy"), [this] { FormDestroy(); });
}

void TfrmUtestaende::firstShown() {
  guarded(QStringLiteral("FormShow"), [this] { OppdaterGrid(); });
}

void TfrmUtestaende::OppdaterGrid() {
  guarded(QStringLiteral("OppdaterGrid"), [this] {
    // Closing before opening makes each call rerun both statements even when they are already
    // open.
    adoqIkkeBetalt_->close();
    adoqIkkeBetalt_->open();
    qrySum_->close();
    qrySum_->open();
  });
}

void TfrmUtestaende::btnVisFakturaClick() {
  // The window closes only when VisMerket returns true; otherwise it stays on the list.
  if (forfallsliste::VisMerket(hoved_, *adoqIkkeBetalt_)) reject();
}

void TfrmUtestaende::btnSkrivUtListeClick() {
  data::Connection* db = hoved_.db;
  // The lambda captures the connection by value, so the factory does not depend on this window's
  // members.
  listeutskrift::SkrivUtMedRapport([db] { return std::make_unique<TrapUtestaende>(db); }, true);
}

void TfrmUtestaende::FormDestroy() { adoqIkkeBetalt_->close(); }
