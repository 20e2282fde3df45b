/*
 * Settings dialog bound to the main window's company dataset, passed in Hoved, plus its own
 * postal-place query and payment-terms table. FormShow reopens these, loads the print offsets and
 * the Foretaksregisteret flag, and forces the contacts option off when there is no contact
 * database. OK writes the offsets and the flag, checks the credit-note start, posts the company
 * row and shows or hides the customer-list menu. Cancel and Esc discard the company edit. Every
 * close passes through done, which first stores or drops the payment-term edit and keeps the
 * dialog open if that fails. The logo commands change the Logo field's bytes and set LogoEndret.
 */
#include "faktura/invoicing/Innstillinger.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <functional>
#include <stdexcept>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/HovedPostnummer.h"
#include "faktura/invoicing/Utskriftsjustering.h"
#include "faktura/invoicing/ui_Innstillinger.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/system.h"
#include "platform/ui/combo_typing.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help.h"

namespace {

// The key under which the choice is read and written through GetSystemValue and SetSystemValue.
const QString kForetaksregisteret = QStringLiteral("chkForetaksregisteret");

// A null field gives a null QImage, and so do bytes that do not decode, so callers test isNull for
// both cases.
QImage logoOf(const data::Field& logo) { return logo.isNull() ? QImage() : QImage::fromData(logo.asBytes()); }

// Encodes the picture as BMP into an in-memory buffer; Liminn2Click stores these bytes in Logo,
// matching the format the file filter offers.
QByteArray bmpBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes;
}

}  // namespace

TfrmInnstillinger::TfrmInnstillinger(QWidget* owner, const Hoved& hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmInnstillinger>()), hoved_(hoved) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setObjectName(QStringLiteral("frmInnstillinger"));
  // With autoDefault off, pressing Enter in an edit does not press whichever button has the
  // focus-driven default.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  // The data source wraps the main window's own dataset, so the edits change that window's company
  // row; this is why cancelling must undo the edit on it.
  dsBedrift = new data::DataSource(hoved_.adotBedrift, this);
  dsBedrift->setObjectName(QStringLiteral("dsBedrift"));
  const std::pair<QLineEdit*, const char*> edits[] = {
      {ui->DBEdit1, "Navn"},
      {ui->DBEdit2, "BesoksAdresse"},
      {ui->DBEdit3, "PostAdresse"},
      {ui->edtPostNr, "PostNr"},
      {ui->edtSted, "Sted"},
      {ui->DBEdit6, "Foretaksnummer"},
      {ui->DBEdit7, "Telefon"},
      {ui->DBEdit8, "Faks"},
      {ui->DBEdit9, "Mobil"},
      {ui->DBEdit4, "Kontonummer"},
      {ui->DBEdit11, "Epost"},
      {ui->DBEdit12, "Internett"},
      {ui->DBEdit13, "FakturaStart"},
      {ui->DBEdit14, "PurringStart"},
      {ui->DBEdit15, "KreditnotaStart"},
      {ui->DBEdit10, "KredittPrDager"},
      {ui->DBEdit5, "purregebyr"},
  };
  for (const auto& [edit, field] : edits) {
    data::FieldBinder* binder = data::bindLineEdit(edit, dsBedrift, QString::fromLatin1(field));
    // OK checks the credit-note start and reports a text that is no number under its own name;
    // left for the OK button, the edit would report it first, bare, and swallow the click.
    if (edit == ui->DBEdit15) binder->setWriteOnLeave(false);
  }
  data::bindImage(ui->imgLogo, dsBedrift, QStringLiteral("Logo"));
  data::bindCheckBox(ui->DBCheckBox2, dsBedrift, QStringLiteral("TLTKunder"));
  data::bindCheckBox(ui->DBCheckBox1, dsBedrift, QStringLiteral("BrukLogo"));
  data::bindComboBox(ui->DBComboBox1, dsBedrift, QStringLiteral("MvaProsent"));
  ui::dropDownWhileTyping(ui->DBComboBox1);
  data::bindMemo(ui->DBMemo1, dsBedrift, QStringLiteral("FakturaTekst"));

  // All postal places, reopened on every show and searched by FinnPoststed when the postal-code
  // edit is finished.
  adoqPoststed = new data::Dataset(hoved_.ADOConnection1, this);
  adoqPoststed->setObjectName(QStringLiteral("adoqPoststed"));
  adoqPoststed->setSql(QStringLiteral("select * from poststed"));

  tblBetalingsBetingelser = new data::Dataset(hoved_.ADOConnection1, this);
  tblBetalingsBetingelser->setObjectName(QStringLiteral("tblBetalingsBetingelser"));
  // The terms are edited directly in their table, keyed on its id column.
  tblBetalingsBetingelser->setTableName(QStringLiteral("betalingsbet"), QStringLiteral("id"));
  terms_ = new data::DatasetTableModel(tblBetalingsBetingelser, this);
  // The days of a term are read from its text, so the text is all the grid edits.
  terms_->setColumns({data::GridColumn(QStringLiteral("Tekst"), QStringLiteral("Tekst"), 250)});
  terms_->setEditable(true);
  data::GridOptions grid;
  // Cell selection instead of whole rows lets a term's text be edited in place.
  grid.wholeRowSelection = false;
  data::setUpGrid(ui->DBAdvGrid1, terms_, grid);

  setUpPopupMenus();

  handle(
      ui->btnOK, &QPushButton::clicked, "btnOKClick", [this] { btnOKClick(); },
      ui::Report.withPrefix("Innstillinger - btnOKClick: ").orSay("Feil ved lagring."));
  handle(
      ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { btnAvbrytClick(); },
      ui::Report.withPrefix("Innstillinger - btnAvbryt: ").orSay("Feil ved lukking."));
  handle(
      ui->BitBtn1, &QPushButton::clicked, "BitBtn1Click", [this] { BitBtn1Click(); }, ui::Standard);
  handle(ui->BitBtn2, &QPushButton::clicked, "BitBtn2Click", [this] { BitBtn2Click(); });
  handle(
      ui->edtPostNr, &QLineEdit::editingFinished, "edtPostNrExit", [this] { edtPostNrExit(); }, ui::Silent);
  handle(
      ui->btnNyBetalingsBet, &QPushButton::clicked, "btnNyBetalingsBetClick", [this] { btnNyBetalingsBetClick(); },
      ui::Standard);
  handle(
      ui->btnSlettBetalingsBet, &QPushButton::clicked, "btnSlettBetalingsBetClick",
      [this] { btnSlettBetalingsBetClick(); }, ui::Standard);
}

TfrmInnstillinger::~TfrmInnstillinger() {
  guarded(QStringLiteral("FormDestroy"), [this] { FormDestroy(); });
}

void TfrmInnstillinger::setUpPopupMenus() {
  // The company page's text edits (all but the account number) and the credit days share the
  // edit menu; each command acts on the edit it was opened on.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  const auto editAction = [this](const char* name, const QString& caption, const QKeySequence& keys,
                                 const std::function<void(QLineEdit*)>& command) {
    QAction* a = PopupMenu1->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(keys);
    connect(a, &QAction::triggered, this, [this, command] {
      // Each command acts on popupEdit_, the edit the menu was last opened on, and does nothing
      // while that is still null.
      if (popupEdit_) command(popupEdit_);
    });
  };
  editAction("EditCopy1", QStringLiteral("Kopier"), QKeySequence(Qt::CTRL | Qt::Key_C),
             [](QLineEdit* e) { e->copy(); });
  editAction("EditCut1", QStringLiteral("Klipp ut"), QKeySequence(Qt::CTRL | Qt::Key_X),
             [](QLineEdit* e) { e->cut(); });
  editAction("EditPaste1", QStringLiteral("Lim inn"), QKeySequence(Qt::CTRL | Qt::Key_V),
             [](QLineEdit* e) { e->paste(); });
  for (QLineEdit* edit : {ui->DBEdit1, ui->DBEdit2, ui->DBEdit3, ui->edtPostNr, ui->edtSted, ui->DBEdit6, ui->DBEdit7,
                          ui->DBEdit8, ui->DBEdit9, ui->DBEdit11, ui->DBEdit12, ui->DBEdit10}) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
      popupEdit_ = edit;
      // exec blocks until a command is chosen or the menu is dismissed.
      PopupMenu1->exec(edit->mapToGlobal(at));
    });
  }

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  struct LogoCommand {
    const char* name;
    const char* caption;
    QKeySequence keys;
    const char* handler;
    void (TfrmInnstillinger::*body)();
    const char* other;
  };
  const LogoCommand commands[] = {
      {"Kopier2", "Kopier", QKeySequence(Qt::CTRL | Qt::Key_C), "Kopier2Click", &TfrmInnstillinger::Kopier2Click,
       "Feil ved kopiering av logo."},
      {"Klipput2", "Klipp ut", QKeySequence(Qt::CTRL | Qt::Key_X), "Klipput2Click", &TfrmInnstillinger::Klipput2Click,
       "Feil ved sletting av logo."},
      {"Liminn2", "Lim inn", QKeySequence(Qt::CTRL | Qt::Key_V), "Liminn2Click", &TfrmInnstillinger::Liminn2Click,
       "Feil ved innliming av logo."},
  };
  for (const LogoCommand& c : commands) {
    QAction* a = PopupMenu2->addAction(QString::fromUtf8(c.caption));
    a->setObjectName(QString::fromLatin1(c.name));
    a->setShortcut(c.keys);
    // The member pointer is copied out of the array, because the lambda outlives the local
    // commands array.
    const auto body = c.body;
    handle(
        a, &QAction::triggered, c.handler, [this, body] { (this->*body)(); }, ui::Report.orSay(c.other));
  }
  connect(ui->imgLogo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu2->exec(ui->imgLogo->mapToGlobal(at)); });
}

void TfrmInnstillinger::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Only a show requested by the program reloads the data, so restoring the window does
  // not throw away edits in progress.
  if (event->spontaneous()) return;
  guarded(QStringLiteral("FormShow"), [this] { FormShow(); });
}

void TfrmInnstillinger::FormShow() {
  data::Dataset& bedrift = *hoved_.adotBedrift;
  // Edits left unposted in the main window's company table are dropped.
  bedrift.close();
  bedrift.open();
  adoqPoststed->close();
  adoqPoststed->open();
  // Cleared because the row has just been reloaded from the database.
  LogoEndret = false;

  const Utskriftsjustering justering = LesUtskriftsjustering(DevaredIniFil());
  ui->spinVertikal->setValue(justering.vertikal);
  ui->spinHorisontal->setValue(justering.horisontal);

  // Only the exact stored text "true" checks the box; a missing or any other value leaves it
  // unchecked.
  ui->chkForetaksregisteret->setChecked(GetSystemValue(*hoved_.ADOConnection1, kForetaksregisteret) == u"true");

  if (!hoved_.KontaktDbTilkoblet) {
    // Without the contact database there are no contacts to take customers from.
    ui->DBCheckBox2->setEnabled(false);
    bedrift.edit();
    bedrift.fieldByName(QStringLiteral("TLTKunder")).setAsBoolean(false);
    // The forced value is posted at once, before OK or Cancel is pressed, so Cancel does not bring
    // it back.
    bedrift.post();
  }

  // Reopened so the grid shows the stored terms; FormClose closes this table on every close.
  tblBetalingsBetingelser->close();
  tblBetalingsBetingelser->open();
}

void TfrmInnstillinger::btnOKClick() {
  // The offsets and the flag are saved before the credit-note start is checked, so they are kept
  // even when the check fails and the dialog stays open.
  SkrivUtskriftsjustering(DevaredIniFil(), {ui->spinVertikal->value(), ui->spinHorisontal->value()});
  SetSystemValue(*hoved_.ADOConnection1, kForetaksregisteret,
                 ui->chkForetaksregisteret->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));

  const QString start = ui->DBEdit15->text();
  bool isNumber = false;
  // trimmed() lets " 5 " pass as 5. Empty text or "5a" throws, and the OK handler reports the
  // message under its prefix. "0" passes the parse but is then refused by the test below.
  const int kreditnotaStart = start.trimmed().toInt(&isNumber);
  if (!isNumber) throw std::runtime_error(QStringLiteral("«%1» er ikke et gyldig heltall.").arg(start).toStdString());
  if (kreditnotaStart < 1) {
    ui::dialogs().message(QStringLiteral("Kreditnota nummer kan ikke være minder enn 1"));
    return;
  }

  data::Dataset& bedrift = *hoved_.adotBedrift;
  // Posting also writes the text still pending in an edit; a loaded logo has the row in edit.
  if (bedrift.isEditing()) bedrift.post();
  // The customer-list menu is visible only while customers are not taken from contacts.
  if (hoved_.mnuKundeliste)
    hoved_.mnuKundeliste->setVisible(!bedrift.fieldByName(QStringLiteral("TLTKunder")).asBoolean());
  // Goes through done, which stores the payment terms before closing.
  closeWith(QDialog::Accepted);
}

void TfrmInnstillinger::btnAvbrytClick() {
  // Cancelling drops every pending change to the company row, including a loaded, cut or pasted
  // logo.
  if (hoved_.adotBedrift->isEditing()) hoved_.adotBedrift->cancel();
  closeWith(QDialog::Rejected);
}

// QDialog calls reject for Esc and for the window's close button, so both of them run the cancel
// handler with its reporting.
void TfrmInnstillinger::reject() {
  // Esc is the cancel button.
  guarded(
      QStringLiteral("btnAvbrytClick"), [this] { btnAvbrytClick(); },
      ui::Report.withPrefix("Innstillinger - btnAvbryt: ").orSay("Feil ved lukking."));
}

// done is overridden, so this still runs FormClose before QDialog closes.
void TfrmInnstillinger::closeWith(int result) { done(result); }

void TfrmInnstillinger::done(int result) {
  // Whichever way the dialog closes, the terms are stored first; a failure keeps it open.
  if (!guarded(
          QStringLiteral("FormClose"), [this] { FormClose(); }, ui::Standard))
    return;
  QDialog::done(result);
}

void TfrmInnstillinger::FormClose() {
  data::Dataset& terms = *tblBetalingsBetingelser;
  if (!terms.isActive()) return;
  // A row appended by the new-term button and never typed into is cancelled, not stored empty. Any
  // other pending edit is posted before the table closes.
  if (terms.state() == data::DatasetState::Insert && !terms.isModified())
    terms.cancel();  // a new term never filled in
  else if (terms.isEditing())
    terms.post();
  terms.close();
}

// Only the postal-place query is closed here; the terms table is closed in FormClose.
void TfrmInnstillinger::FormDestroy() { adoqPoststed->close(); }

void TfrmInnstillinger::edtPostNrExit() {
  // An empty or unknown postal code leaves Sted as the user typed it.
  const QString text = ui->edtPostNr->text().trimmed();
  if (text.isEmpty()) return;
  const auto sted = hoved::FinnPoststed(*adoqPoststed, text);
  if (!sted) return;
  data::Dataset& bedrift = *hoved_.adotBedrift;
  // Sted is written straight into the field; its bound edit shows the new value.
  if (!bedrift.isEditing()) bedrift.edit();
  bedrift.fieldByName(QStringLiteral("Sted")).setAsString(*sted);
  // Focus moves past Sted to the organisation-number edit.
  ui->DBEdit6->setFocus();
}

void TfrmInnstillinger::BitBtn2Click() {
  ui::FileDialogSpec request;
  request.filter = QStringLiteral("Bilder (*.bmp)|*.bmp");
  const auto choice = ui::dialogs().openFile(request);
  if (!choice) return;
  QFile file(choice->fileName);
  QByteArray bytes;
  // A file that cannot be opened leaves bytes empty, which fails the image test below and gives
  // the same message.
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  // A file that is no picture would be stored and then printed as nothing.
  if (QImage::fromData(bytes).isNull()) {
    ui::dialogs().message(QStringLiteral("Filen %1 er ikke et bilde som kan leses. Logoen er ikke endret.")
                              .arg(QDir::toNativeSeparators(choice->fileName)));
    return;
  }
  data::Dataset& bedrift = *hoved_.adotBedrift;
  if (!bedrift.isEditing()) bedrift.edit();
  // The file's bytes are stored as read, not re-encoded.
  bedrift.fieldByName(QStringLiteral("Logo")).setValue(bytes);
  LogoEndret = true;
}

void TfrmInnstillinger::Kopier2Click() {
  const QImage logo = logoOf(hoved_.adotBedrift->fieldByName(QStringLiteral("Logo")));
  if (!logo.isNull()) QGuiApplication::clipboard()->setImage(logo);
}

void TfrmInnstillinger::Klipput2Click() {
  data::Dataset& bedrift = *hoved_.adotBedrift;
  const QImage logo = logoOf(bedrift.fieldByName(QStringLiteral("Logo")));
  // Nothing happens without a logo or when the row cannot be modified. edit() runs before the
  // clipboard is set, so if edit() fails the clipboard keeps its old content.
  if (logo.isNull() || !bedrift.canModify()) return;
  if (!bedrift.isEditing()) bedrift.edit();
  QGuiApplication::clipboard()->setImage(logo);
  bedrift.fieldByName(QStringLiteral("Logo")).clear();
  LogoEndret = true;
}

void TfrmInnstillinger::Liminn2Click() {
  // Whatever image the clipboard holds is stored re-encoded as BMP.
  const QImage picture = QGuiApplication::clipboard()->image();
  data::Dataset& bedrift = *hoved_.adotBedrift;
  if (picture.isNull() || !bedrift.canModify()) return;
  if (!bedrift.isEditing()) bedrift.edit();
  bedrift.fieldByName(QStringLiteral("Logo")).setValue(bmpBytes(picture));
  LogoEndret = true;
}

void TfrmInnstillinger::btnNyBetalingsBetClick() {
  // After the append, the grid's editor opens on the new row's text cell so the term can be typed
  // at once.
  tblBetalingsBetingelser->append();
  ui->DBAdvGrid1->setFocus();
  ui->DBAdvGrid1->edit(terms_->index(tblBetalingsBetingelser->recNo(), 0));
}

void TfrmInnstillinger::btnSlettBetalingsBetClick() {
  // Does nothing when there are no terms.
  if (!tblBetalingsBetingelser->isEmpty()) tblBetalingsBetingelser->deleteRecord();
}

// Opens help context 2 directly rather than through the window's helpContext property.
void TfrmInnstillinger::BitBtn1Click() { ui::openHelp(2); }
