/*
 * Runs the product register dialog. Each show reopens the Vare query sorted by Beskrivelse and
 * lays out the grid, and the bound edits and the grid work on that same dataset. The buttons post,
 * create, delete and search through registre's helpers. sokPosisjon_ carries the last hit from one
 * search to the next and is reset whenever the search text changes, while sortering_ turns a title
 * click into new SQL.
 */
#include "faktura/invoicing/VareRegister.h"

#include <QDoubleValidator>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

#include "faktura/invoicing/ui_VareRegister.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help.h"

TfrmVareRegister::TfrmVareRegister(QWidget* owner, Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmVareRegister>()), hoved_(hoved) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmVareRegister"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 16);
  // The supplier field is hidden but is still bound below, so it keeps its column's value.
  ui->lblLeverandor->setVisible(false);
  ui->DBEdit6->setVisible(false);
  // The VAT edit accepts numbers with at most two decimals, matching the "0.00" display format set
  // below.
  auto* mva = new QDoubleValidator(ui->DBAdvEdit1);
  mva->setDecimals(2);
  ui->DBAdvEdit1->setValidator(mva);

  adoqVarer_ = new data::Dataset(hoved_.ADOConnection1, this);
  adoqVarer_->setObjectName(QStringLiteral("adoqVarer"));
  adoqVarer_->setDisplayFormat(QStringLiteral("MvaProsent"), QStringLiteral("0.00"));
  dsVarer_ = new data::DataSource(adoqVarer_, this);
  dsVarer_->setObjectName(QStringLiteral("dsVarer"));
  const std::pair<QLineEdit*, const char*> edits[] = {
      {ui->DBEdit1, "VareNr"}, {ui->DBEdit2, "Beskrivelse"},   {ui->DBEdit3, "Pris"},
      {ui->DBEdit4, "Enhet"},  {ui->DBAdvEdit1, "MvaProsent"}, {ui->DBEdit6, "Leverandor"},
  };
  for (const auto& [edit, field] : edits) data::bindLineEdit(edit, dsVarer_, QString::fromLatin1(field));

  model_ = new data::DatasetTableModel(adoqVarer_, this);
  // Title clicks on the returned header reach DBAdvStringGrid1ClickCell.
  QHeaderView* header = registre::SettOppGrid(ui->DBAdvStringGrid1, model_);

  handle(ui->btnNy, &QPushButton::clicked, "btnNyClick", [this] { btnNyClick(); });
  handle(ui->btnLagre, &QPushButton::clicked, "btnLagreClick", [this] { btnLagreClick(); });
  handle(ui->btnSlett, &QPushButton::clicked, "btnSlettClick", [this] { btnSlettClick(); });
  handle(ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { btnLukkClick(); });
  handle(
      ui->btnSok, &QPushButton::clicked, "btnSokClick", [this] { btnSokClick(); }, ui::Standard.withHourglass());
  handle(
      ui->btnHjelp, &QPushButton::clicked, "btnHjelpClick", [this] { ui::openHelpFor(this); }, ui::Standard);
  handle(
      ui->edtFinn, &QLineEdit::textChanged, "edtFinnChange", [this] { sokPosisjon_ = {}; }, ui::Standard);
  handle(
      header, &QHeaderView::sectionClicked, "DBAdvStringGrid1ClickCell",
      [this](int column) { DBAdvStringGrid1ClickCell(column); }, ui::Standard);
  ui->edtFinn->installEventFilter(this);
}

TfrmVareRegister::~TfrmVareRegister() {
  guarded(QStringLiteral("FormDestroy"), [this] { FormDestroy(); });
}

void TfrmVareRegister::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored; only shows made by the program reload the products.
  if (!event->spontaneous()) guarded(QStringLiteral("FormShow"), [this] { FormShow(); });
}

void TfrmVareRegister::FormShow() {
  adoqVarer_->close();
  // The connection is set again from hoved_ on every show, before the query is opened.
  adoqVarer_->setConnection(hoved_.ADOConnection1);
  adoqVarer_->setSql(QStringLiteral("SELECT * FROM Vare ORDER BY Beskrivelse"));
  adoqVarer_->open();
  // No name field is given, so only the first two columns get set widths, 64 and 251.
  registre::VisAlleFelter(ui->DBAdvStringGrid1, model_, 64, 251);
}

void TfrmVareRegister::FormDestroy() { adoqVarer_->close(); }

void TfrmVareRegister::btnNyClick() {
  // Typed but unposted changes are stored before a new row is appended, so they are not lost.
  if (registre::HarEndringer(*adoqVarer_)) adoqVarer_->post();
  // The number of the product created last is read before the new row exists.
  ui->lblForrgeVareNr->setText(
      registre::ForrigeVarenummerTekst(registre::ForrigeNummer(*hoved_.ADOConnection1, registre::Varer)));
  // The company's VAT rate is read before the append and then written into both MvaProsent and
  // Mva.
  const double mva = hoved_.adotBedrift->fieldByName(QStringLiteral("MvaProsent")).asFloat();
  adoqVarer_->append();
  adoqVarer_->fieldByName(QStringLiteral("MvaProsent")).setAsFloat(mva);
  adoqVarer_->fieldByName(QStringLiteral("Mva")).setAsFloat(mva);
  // The new row is posted at once with only the VAT fields set; its number and the other fields
  // are typed into it afterwards.
  adoqVarer_->post();
  ui->DBEdit1->setFocus();
}

void TfrmVareRegister::btnLagreClick() {
  ui->lblForrgeVareNr->clear();
  if (registre::HarEndringer(*adoqVarer_)) adoqVarer_->post();
  // The product stays saved; the user is only warned.
  if (registre::ErDuplikat(*hoved_.ADOConnection1, registre::Varer, ui->DBEdit1->text()))
    ui::dialogs().message(registre::kVareDuplikat);
}

void TfrmVareRegister::btnSlettClick() {
  ui->lblForrgeVareNr->clear();
  if (adoqVarer_->isEmpty()) return;  // nothing to delete
  if (ui::dialogs().ask(QStringLiteral("Er du sikker på at du vil slette den valgte varen?"), QStringLiteral("Slette"),
                        ui::Buttons::YesNo, ui::Icon::None) == ui::Answer::Yes)
    adoqVarer_->deleteRecord();
}

void TfrmVareRegister::btnLukkClick() {
  registre::LagreVedLukking(*adoqVarer_);
  done(QDialog::Accepted);
}

void TfrmVareRegister::btnSokClick() {
  sokPosisjon_ = registre::FinnCelle(*model_, ui->edtFinn->text(), sokPosisjon_);
  if (sokPosisjon_.ingen()) return;  // the selection stays; the next search starts from the top
  // The dataset's current row moves first, then the grid selection goes to the cell of the hit.
  adoqVarer_->setRecNo(sokPosisjon_.rad);
  ui->DBAdvStringGrid1->setCurrentIndex(model_->index(sokPosisjon_.rad, sokPosisjon_.kolonne));
}

void TfrmVareRegister::DBAdvStringGrid1ClickCell(int column) {
  // Each click flips the direction; because it starts at "ASC", the first click sorts "DESC".
  const QString sql = sortering_.Klikk(column);
  adoqVarer_->close();
  adoqVarer_->setSql(sql);
  adoqVarer_->open();
}

void TfrmVareRegister::edtFinnEnter() { ui->btnSok->setDefault(true); }

void TfrmVareRegister::edtFinnExit() { ui->btnSok->setDefault(false); }

bool TfrmVareRegister::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->edtFinn) {
    // While the search field has focus, Enter presses btnSok; when focus leaves, btnSok stops
    // being the default button.
    if (event->type() == QEvent::FocusIn)
      guarded(
          "edtFinnEnter", [this] { edtFinnEnter(); }, ui::Standard);
    if (event->type() == QEvent::FocusOut)
      guarded(
          "edtFinnExit", [this] { edtFinnExit(); }, ui::Standard);
  }
  // The base filter still receives every event, so focus changes are not swallowed.
  return Window::eventFilter(watched, event);
}
