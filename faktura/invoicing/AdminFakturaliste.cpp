/*
 * Edits the voucher table through a dataset on the main window's connection, shown in a grid where
 * only the three number columns can be changed. The navigator buttons delete, edit, post, cancel
 * and refresh. Their enabled state is recomputed from the dataset on each state or row change. The
 * dataset opens on the first non-spontaneous show and closes when the dialog finishes. "Utfør"
 * passes the checked clean-up choices and start numbers to registre::Utfor, reopens the list,
 * shows a notice, then ends the program.
 */
#include "faktura/invoicing/AdminFakturaliste.h"

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include "faktura/invoicing/Registre.h"
#include "faktura/invoicing/ui_AdminFakturaliste.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"

namespace {

// Only the three numbers can be changed; the other columns are shown greyed.
class Bilagsmodell : public data::DatasetTableModel {
 public:
  using DatasetTableModel::DatasetTableModel;

  // Columns count in setColumns order: 1 is FakturaNr, 2 is PurreNummer and 3 is KreditnotaNr.
  // Column 0 (Dato) and columns 4 to 6 are read-only.
  static bool redigerbar(int column) { return column >= 1 && column <= 3; }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    const Qt::ItemFlags fl = DatasetTableModel::flags(index);
    // Only the editable flag is removed; selection and the other flags stay as the base gives
    // them.
    return redigerbar(index.column()) ? fl : fl & ~Qt::ItemIsEditable;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Read-only cells get a fixed grey whatever the palette. Other roles, and every role of
    // editable cells, come from the base model.
    if (role == Qt::BackgroundRole && index.isValid() && !redigerbar(index.column())) return QColor(0xD4, 0xD0, 0xC8);
    return DatasetTableModel::data(index, role);
  }
};

}  // namespace

TfrmAdminFakturaliste::TfrmAdminFakturaliste(QWidget* owner, Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmAdminFakturaliste>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmAdminFakturaliste"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);

  tblFakturaliste_ = new data::Dataset(hoved_.ADOConnection1, this);
  tblFakturaliste_->setObjectName(QStringLiteral("tblFakturaliste"));
  // FakturaID is the key column, which SlettBilag also reads to find the voucher.
  tblFakturaliste_->setTableName(QStringLiteral("Devared"), QStringLiteral("FakturaID"));

  model_ = new Bilagsmodell(tblFakturaliste_, this);
  model_->setObjectName(QStringLiteral("dsFakturaliste"));
  model_->setColumns({{"Dato", "Dato", 80},
                      {"FakturaNr", "Fakturanr.", 80},
                      {"PurreNummer", "Purrenr.", 80},
                      {"KreditnotaNr", "Kreditnotanr.", 90},
                      {"Type", "Type", 90},
                      {"Kunde", "Kunde", 180},
                      {"Adresse1", "Adresse", 160}});
  // Editing is switched on for the whole model, but Bilagsmodell::flags still limits it to columns
  // 1 to 3.
  model_->setEditable(true);
  data::GridOptions grid;
  // Single cells are selected rather than whole rows.
  grid.wholeRowSelection = false;
  data::setUpGrid(ui->DBGrid1, model_, grid);
  ui->DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);

  const std::pair<QToolButton*, QStyle::StandardPixmap> ikoner[] = {
      {ui->btnNavSlett, QStyle::SP_TrashIcon},         {ui->btnNavRediger, QStyle::SP_FileDialogContentsView},
      {ui->btnNavLagre, QStyle::SP_DialogApplyButton}, {ui->btnNavAvbryt, QStyle::SP_DialogCancelButton},
      {ui->btnNavOppdater, QStyle::SP_BrowserReload},
  };
  for (const auto& [knapp, ikon] : ikoner) knapp->setIcon(style()->standardIcon(ikon));

  // All five navigator buttons report under the same handler name, but each calls its own method.
  handle(
      ui->btnNavSlett, &QToolButton::clicked, "DBAdvNavigator1Click", [this] { SlettBilag(); }, ui::Standard);
  handle(
      ui->btnNavRediger, &QToolButton::clicked, "DBAdvNavigator1Click", [this] { RedigerBilag(); }, ui::Standard);
  handle(
      ui->btnNavLagre, &QToolButton::clicked, "DBAdvNavigator1Click", [this] { Lagre(); }, ui::Standard);
  handle(
      ui->btnNavAvbryt, &QToolButton::clicked, "DBAdvNavigator1Click", [this] { Avbryt(); }, ui::Standard);
  handle(
      ui->btnNavOppdater, &QToolButton::clicked, "DBAdvNavigator1Click", [this] { OppdaterListe(); }, ui::Standard);
  handle(
      ui->btnSlettAlleBilag, &QPushButton::clicked, "btnSlettAlleBilagClick", [this] { btnSlettAlleBilagClick(); },
      ui::Standard);
  handle(
      ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { done(QDialog::Accepted); }, ui::Standard);
  handle(
      this, &QDialog::finished, "FormClose", [this] { FormClose(); }, ui::Standard);
  // Both signals recompute the buttons. The call just below sets them once for the dataset as it
  // stands before FormShow opens it.
  connect(tblFakturaliste_, &data::Dataset::stateChanged, this, [this] { oppdaterNavigator(); });
  connect(tblFakturaliste_, &data::Dataset::rowsChanged, this, [this] { oppdaterNavigator(); });
  oppdaterNavigator();
}

TfrmAdminFakturaliste::~TfrmAdminFakturaliste() = default;

void TfrmAdminFakturaliste::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  if (!event->spontaneous())
    guarded(
        QStringLiteral("FormShow"), [this] { FormShow(); }, ui::Standard);
}

void TfrmAdminFakturaliste::FormShow() {
  // Opened only when not already active, so a later non-spontaneous show keeps the rows as they
  // are.
  if (!tblFakturaliste_->isActive()) tblFakturaliste_->open();
}

// Runs on finished, so the dataset closes whether the dialog ends through Lukk or otherwise.
void TfrmAdminFakturaliste::FormClose() { tblFakturaliste_->close(); }

void TfrmAdminFakturaliste::oppdaterNavigator() {
  const bool aktiv = tblFakturaliste_->isActive();
  const bool redigerer = tblFakturaliste_->isEditing();
  const bool harRader = aktiv && !tblFakturaliste_->isEmpty();
  // Delete and edit need a row and no edit in progress. Post and cancel need an edit in progress.
  // Refresh needs only an open dataset.
  ui->btnNavSlett->setEnabled(harRader && !redigerer);
  ui->btnNavRediger->setEnabled(harRader && !redigerer);
  ui->btnNavLagre->setEnabled(redigerer);
  ui->btnNavAvbryt->setEnabled(redigerer);
  ui->btnNavOppdater->setEnabled(aktiv);
}

void TfrmAdminFakturaliste::SlettBilag() {
  data::Dataset& t = *tblFakturaliste_;
  if (!t.isActive() || t.isEmpty()) return;
  // Any edit in progress is cancelled first, so the id read below is the stored row's.
  t.cancel();
  // A voucher goes with its lines.
  registre::SlettBilag(*hoved_.ADOConnection1, t.fieldByName(QStringLiteral("FakturaID")).asLargeInt());
  // Refreshed, so the grid no longer shows the deleted voucher.
  t.refresh();
}

void TfrmAdminFakturaliste::RedigerBilag() {
  // On a closed or empty list nothing happens.
  if (tblFakturaliste_->isActive() && !tblFakturaliste_->isEmpty()) tblFakturaliste_->edit();
}

void TfrmAdminFakturaliste::Lagre() { tblFakturaliste_->post(); }

void TfrmAdminFakturaliste::Avbryt() { tblFakturaliste_->cancel(); }

void TfrmAdminFakturaliste::OppdaterListe() {
  if (tblFakturaliste_->isActive()) tblFakturaliste_->refresh();
}

void TfrmAdminFakturaliste::btnSlettAlleBilagClick() {
  // The start numbers are passed exactly as typed, with no check here.
  registre::Opprydding valg;
  valg.bilag = ui->cboBilag->isChecked();
  valg.varer = ui->cboVareregisteret->isChecked();
  valg.kunder = ui->cboKunderegisteret->isChecked();
  valg.fakturaStart = ui->edtFakturanummer->text();
  valg.purreStart = ui->edtPurrenr->text();
  valg.kreditnotaStart = ui->edtKredStart->text();
  // Closed before Utfor runs and reopened afterwards in both cases. On failure the exception is
  // rethrown after the reopen.
  tblFakturaliste_->close();
  try {
    registre::Utfor(*hoved_.ADOConnection1, valg);
  } catch (...) {
    // Nothing was changed: the list comes back as it was.
    tblFakturaliste_->open();
    throw;
  }
  tblFakturaliste_->open();
  ui::dialogs().message(
      QStringLiteral("Programmet vil nå avsluttes for å gjøre de siste oppdateringene.\nDu kan stare det på nytt igjen "
                     "med en gang."));
  // When avslutt is unset, the application's event loop is ended with code 0.
  if (hoved_.avslutt)
    hoved_.avslutt();
  else
    QCoreApplication::exit(0);
}
