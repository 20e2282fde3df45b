/*
 * Searches the active company's vouchers. FormShow fixes the company filter and leaves the query
 * closed, and btnSokClick reopens it with the SQL and pattern for the chosen field. A double-click
 * on the grid or BitBtn1 hands the current voucher's FakturaID to the main window's visBilag.
 * btnBetaltClick toggles the paid status through bilag::SettBetalt and then refreshes this grid
 * and the invoice window.
 */
#include "faktura/invoicing/Sok.h"

#include <QPushButton>
#include <QTableView>

#include "faktura/invoicing/Bilagsregler.h"
#include "faktura/invoicing/Bilagssok.h"
#include "faktura/invoicing/ui_Sok.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help.h"

TfrmSok::TfrmSok(QWidget* owner, bilagslister::Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmSok>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmSok"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 13);
  // The match kind is preset, so a search made without choosing one uses it.
  ui->cboType->setCurrentText(QStringLiteral("Inneholder"));

  // The dataset and the model are children of the dialog and are destroyed with it.
  adoqSok_ = new data::Dataset(hoved_.db, this);
  adoqSok_->setObjectName(QStringLiteral("adoqSok"));
  adoqSok_->setSql(QStringLiteral("SELECT * FROM Devared"));
  // An empty text finds every voucher: the grid reads them as it shows them.
  adoqSok_->setFetchOnDemand(true);

  model_ = new data::DatasetTableModel(adoqSok_, this);
  model_->setObjectName(QStringLiteral("dsSok"));
  constexpr Qt::Alignment venstre = Qt::AlignLeft | Qt::AlignVCenter;
  model_->setColumns({
      {"FakturaNr", "Fakturanummer", 115, Qt::AlignRight | Qt::AlignVCenter},
      {"KundeNr", "Kundenummer", 110, venstre},
      {"Kunde", "", 190, venstre},
      {"Dato", "", 80, venstre},
      {"Type", "", 90, venstre},
      {"Fakturert", "Fakturert", 70, venstre},
      {"Betalt", "", 60, venstre},
  });
  data::GridOptions options;
  options.onDoubleClick = [this] { guarded(QStringLiteral("DBGrid1DblClick"), [this] { DBGrid1DblClick(); }); };
  data::setUpGrid(ui->DBGrid1, model_, options);

  handle(ui->btnSok, &QPushButton::clicked, "btnSokClick", [this] { btnSokClick(); });
  // BitBtn1 does the same as a double-click on the grid.
  handle(ui->BitBtn1, &QPushButton::clicked, "DBGrid1DblClick", [this] { DBGrid1DblClick(); });
  handle(ui->btnBetalt, &QPushButton::clicked, "btnBetaltClick", [this] { btnBetaltClick(); });
  handle(
      ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { reject(); }, ui::Standard);
  handle(
      ui->BitBtn2, &QPushButton::clicked, "BitBtn2Click", [this] { ui::openHelp(13); }, ui::Standard);
}

TfrmSok::~TfrmSok() {
  guarded(QStringLiteral("FormDestroy"), [this] { FormDestroy(); });
}

void TfrmSok::firstShown() {
  guarded(QStringLiteral("FormShow"), [this] { FormShow(); });
}

void TfrmSok::FormShow() {
  // The company's vouchers only, for every later search too.
  adoqSok_->setFilter(QStringLiteral("BedriftID = %1").arg(hoved_.aktivBedriftID));
  adoqSok_->setFiltered(true);
  // Because the query is closed here, the grid stays empty until the first search, and a
  // double-click before then gives the "Du må velge faktura" message.
  adoqSok_->close();
}

void TfrmSok::btnSokClick() {
  // Kundenummer takes precedence over Kunde; with neither radio button checked the search is by
  // invoice number.
  const bilagssok::Felt felt = ui->rdoKundeNr->isChecked() ? bilagssok::Felt::KundeNr
                               : ui->rdoKunde->isChecked() ? bilagssok::Felt::Kunde
                                                           : bilagssok::Felt::FakturaNr;
  // The query must be closed before its SQL and its parameter change.
  adoqSok_->close();
  adoqSok_->setSql(bilagssok::SokSql(felt));
  // The pattern is built from the match kind in cboType and the typed word.
  adoqSok_->setParam(QStringLiteral("monster"), bilagssok::Monster(ui->cboType->currentText(), ui->edtSokeord->text()));
  adoqSok_->open();
}

void TfrmSok::DBGrid1DblClick() {
  if (!adoqSok_->isActive()) {
    ui::dialogs().message(QStringLiteral("Du må velge faktura som skal vises."));
    return;
  }
  if (adoqSok_->isEmpty()) {
    ui::dialogs().message(QStringLiteral("Du må velge hvilken faktura som skal vises."));
    return;
  }
  // A visBilag that answers false keeps the dialog open on the same voucher; with no visBilag set,
  // the dialog simply closes as accepted.
  if (hoved_.visBilag && !hoved_.visBilag(adoqSok_->fieldByName(QStringLiteral("FakturaID")).asInteger())) return;
  accept();
}

void TfrmSok::btnBetaltClick() {
  if (!adoqSok_->isActive() || adoqSok_->isEmpty()) return;
  // The new status is the opposite of the shown one: "Ja" becomes false and any other value
  // becomes true.
  const bool betalt = adoqSok_->fieldByName(QStringLiteral("Betalt")).asString() != QLatin1String("Ja");
  // Every voucher of the number, in every company; a voucher without a number changes nothing.
  bilag::SettBetalt(*hoved_.db, adoqSok_->fieldByName(QStringLiteral("FakturaNr")).value(), betalt);
  // Re-reads the rows so the Betalt column shows the change before the invoice window is told.
  adoqSok_->refresh();
  if (hoved_.oppfriskFaktura) hoved_.oppfriskFaktura();
}

void TfrmSok::FormDestroy() { adoqSok_->close(); }
