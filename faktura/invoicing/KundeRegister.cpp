/*
 * Customer register dialog: a single query of every customer ordered by name, filtered to the
 * active company and shown both in a grid and in bound edits. FormShow fills the payment-term
 * choices, applies the filter and opens the query. New, Save, Delete and Close post pending
 * changes, warn about duplicate customer numbers, delete after confirmation and save on closing. A
 * click on a column header reruns the query with SQL from sortering_. An event filter turns focus
 * changes into the search button's default state and the postal-code lookup.
 */
#include "faktura/invoicing/KundeRegister.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

#include "faktura/invoicing/HovedPostnummer.h"
#include "faktura/invoicing/ui_KundeRegister.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help.h"

namespace {

// The starting order only; header clicks replace the SQL.
const QString kKunderSql = QStringLiteral("SELECT * FROM kunde ORDER BY kunde");

}  // namespace

TfrmKunderegister::TfrmKunderegister(QWidget* owner, Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmKunderegister>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmKunderegister"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 10);

  adoqKunder_ = new data::Dataset(hoved_.ADOConnection1, this);
  adoqKunder_->setObjectName(QStringLiteral("adoqKunder"));
  adoqKunder_->setSql(kKunderSql);
  // A row posted by "Ny" or "Lukk" before "Lagre" must not fall out of the company's view.
  adoqKunder_->onNewRecord = [this](data::Dataset& ds) {
    ds.fieldByName(QStringLiteral("BedriftID")).setAsInteger(hoved_.AktivBedriftID);
  };
  dsKunder_ = new data::DataSource(adoqKunder_, this);
  dsKunder_->setObjectName(QStringLiteral("dsKunder"));
  adoqPoststed_ = new data::Dataset(hoved_.ADOConnection1, this);
  adoqPoststed_->setObjectName(QStringLiteral("adoqPoststed"));

  const std::pair<QLineEdit*, const char*> edits[] = {
      {ui->DBEdit1, "KundeNr"},   {ui->DBEdit2, "Kunde"}, {ui->DBEdit3, "Adresse1"}, {ui->DBEdit4, "Adresse2"},
      {ui->edtPostNr, "PostNr"},  {ui->edtSted, "Sted"},  {ui->DBEdit7, "Telefon"},  {ui->DBEdit8, "Faks"},
      {ui->DBEdit9, "OrgNummer"}, {ui->DBEdit5, "Mobil"}, {ui->DBEdit10, "Email"},   {ui->DBEdit6, "Referanse"},
  };
  for (const auto& [edit, field] : edits) data::bindLineEdit(edit, dsKunder_, QString::fromLatin1(field));
  data::bindComboBox(ui->cboBetalingsBet, dsKunder_, QStringLiteral("Betalingsbet"));
  data::bindMemo(ui->DBMemo1, dsKunder_, QStringLiteral("Merknad"));

  model_ = new data::DatasetTableModel(adoqKunder_, this);
  // SettOppGrid returns the header whose section clicks drive the sorting below.
  QHeaderView* header = registre::SettOppGrid(ui->DBAdvStringGrid1, model_);

  handle(ui->btnNy, &QPushButton::clicked, "btnNyClick", [this] { btnNyClick(); });
  handle(ui->btnLagre, &QPushButton::clicked, "btnLagreClick", [this] { btnLagreClick(); });
  handle(ui->btnSlett, &QPushButton::clicked, "btnSlettClick", [this] { btnSlettClick(); });
  handle(ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { btnLukkClick(); });
  handle(
      ui->btnSok, &QPushButton::clicked, "btnSokClick", [this] { btnSokClick(); }, ui::Standard);
  handle(
      ui->btnReskontro, &QPushButton::clicked, "btnReskontroClick", [this] { btnReskontroClick(); }, ui::Standard);
  handle(
      ui->btnHjelp, &QPushButton::clicked, "btnHjelpClick", [this] { ui::openHelpFor(this); }, ui::Standard);
  handle(
      header, &QHeaderView::sectionClicked, "DBAdvStringGrid1ClickCell",
      [this](int column) { DBAdvStringGrid1ClickCell(column); }, ui::Standard);
  // finished is emitted however the dialog closes, so the customer query is always closed.
  handle(this, &QDialog::finished, "FormClose", [this] { FormClose(); });
  // The event filter stands in for enter and exit handlers on these two edits.
  ui->edtSok->installEventFilter(this);
  ui->edtPostNr->installEventFilter(this);
}

TfrmKunderegister::~TfrmKunderegister() = default;

void TfrmKunderegister::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  // As in the settings dialog, a spontaneous show, such as restoring a minimised window, does not
  // reload the data.
  if (!event->spontaneous()) guarded(QStringLiteral("FormShow"), [this] { FormShow(); });
}

void TfrmKunderegister::FormShow() {
  // The combo's choices are the texts stored in betalingsbet.
  for (const auto& row : hoved_.ADOConnection1->query(QStringLiteral("SELECT Tekst FROM betalingsbet")).rows)
    ui->cboBetalingsBet->addItem(row.value(0).toString());
  // The filter is set before open, so only the active company's customers are loaded.
  adoqKunder_->setFilter(QStringLiteral("BedriftID = ") + QString::number(hoved_.AktivBedriftID));
  adoqKunder_->setFiltered(true);
  adoqKunder_->open();
  registre::VisAlleFelter(ui->DBAdvStringGrid1, model_, 68, 247, QStringLiteral("Kunde"));
  // The first customer can be typed at once.
  if (adoqKunder_->isEmpty()) adoqKunder_->append();
}

void TfrmKunderegister::FormClose() { adoqKunder_->close(); }

void TfrmKunderegister::btnNyClick() {
  // Pending edits are posted before the new row is added.
  if (registre::HarEndringer(*adoqKunder_)) adoqKunder_->post();
  // Filled from registre::ForrigeNummer before the new row exists; Save and Delete clear it again.
  ui->lblForrigeKundenummer->setText(
      registre::ForrigeKundenummerTekst(registre::ForrigeNummer(*hoved_.ADOConnection1, registre::Kunder)));
  adoqKunder_->append();
  adoqKunder_->fieldByName(QStringLiteral("BedriftID")).setAsInteger(1);
  adoqKunder_->post();
  // The cursor starts in the customer-number edit.
  ui->DBEdit1->setFocus();
}

void TfrmKunderegister::btnLagreClick() {
  ui->lblForrigeKundenummer->clear();
  // Posts only when there are changes, with BedriftID rewritten to the active company first.
  if (registre::HarEndringer(*adoqKunder_)) {
    adoqKunder_->fieldByName(QStringLiteral("BedriftID")).setAsInteger(hoved_.AktivBedriftID);
    adoqKunder_->post();
  }
  // The customer stays saved; the user is only warned.
  if (registre::ErDuplikat(*hoved_.ADOConnection1, registre::Kunder, ui->DBEdit1->text()))
    ui::dialogs().message(registre::kKundeDuplikat);
}

void TfrmKunderegister::btnSlettClick() {
  ui->lblForrigeKundenummer->clear();
  // While a new row is being inserted, one is taken off recordCount. With one saved customer plus
  // a new row, 2 − 1 = 1 and deletion goes ahead; with only the new row, 1 − 1 = 0 and the message
  // is shown.
  const bool nyRad = adoqKunder_->state() == data::DatasetState::Insert;
  if (adoqKunder_->recordCount() - (nyRad ? 1 : 0) <= 0) {
    ui::dialogs().message(QStringLiteral("Du kan ikke slette en kunde som ikke eksisterer."));
    return;
  }
  if (ui::dialogs().ask(QStringLiteral("Er du sikker på at du vil slette den valgte kunden?"),
                        QStringLiteral("Slette?"), ui::Buttons::YesNo, ui::Icon::None) == ui::Answer::Yes)
    adoqKunder_->deleteRecord();
}

void TfrmKunderegister::btnLukkClick() {
  // Pending changes are stored before the dialog closes.
  registre::LagreVedLukking(*adoqKunder_);
  done(QDialog::Accepted);
}

void TfrmKunderegister::edtPostNrExit() {
  const QString tekst = ui->edtPostNr->text();
  // Unlike the settings dialog, the text is not trimmed before the lookup.
  if (tekst.isEmpty()) return;
  const auto sted = hoved::FinnPoststed(*adoqPoststed_, tekst);
  if (!sted) return;
  if (!adoqKunder_->isEditing()) adoqKunder_->edit();
  adoqKunder_->fieldByName(QStringLiteral("Sted")).setAsString(*sted);
  // Focus skips Sted and moves to the phone edit.
  ui->DBEdit7->setFocus();
}

void TfrmKunderegister::btnSokClick() {
  const QString tekst = ui->edtSok->text();
  // Only a not-found result is reported; any other result leaves the dataset where FinnKunde put
  // it.
  if (registre::FinnKunde(*adoqKunder_, tekst) == vareliste::Sokeresultat::IkkeFunnet)
    ui::dialogs().message(vareliste::IkkeFunnetTekst(tekst));
}

void TfrmKunderegister::DBAdvStringGrid1ClickCell(int column) {
  // Klikk turns the clicked column into new SQL, and the query is rerun with it.
  const QString sql = sortering_.Klikk(column);
  adoqKunder_->close();
  adoqKunder_->setSql(sql);
  adoqKunder_->open();  // the company filter stays on
}

void TfrmKunderegister::btnReskontroClick() {
  // The customer-history callback may be empty; the user is told instead.
  if (!hoved_.visKundereskontro) {
    ui::dialogs().message(QStringLiteral("Kundehistorikken er ikke tilgjengelig i denne versjonen."));
    return;
  }
  // Passes the customer number and name as they stand in the edits.
  hoved_.visKundereskontro(this, ui->DBEdit1->text(), ui->DBEdit2->text());
}

// While the search edit has focus, Enter presses the search button; leaving the edit undoes this.
void TfrmKunderegister::edtSokEnter() { ui->btnSok->setDefault(true); }

void TfrmKunderegister::edtSokExit() { ui->btnSok->setDefault(false); }

// Events are never consumed here; after the handlers run, each event goes on to
// Window::eventFilter.
bool TfrmKunderegister::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->edtSok) {
    if (event->type() == QEvent::FocusIn)
      guarded(
          "edtSokEnter", [this] { edtSokEnter(); }, ui::Standard);
    if (event->type() == QEvent::FocusOut)
      guarded(
          "edtSokExit", [this] { edtSokExit(); }, ui::Standard);
  }
  // The postal lookup runs whenever the postal-code edit loses focus, using the Silent option.
  if (watched == ui->edtPostNr && event->type() == QEvent::FocusOut)
    guarded(
        "edtPostNrExit", [this] { edtPostNrExit(); }, ui::Silent);
  return Window::eventFilter(watched, event);
}
