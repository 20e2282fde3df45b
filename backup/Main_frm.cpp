/*
 * Drives the backup program's main window. After the first programmatic show it runs product
 * detection. Detection enables and checks one radio button per usable product and stores each
 * database's connection string, name and server in public fields. The checked button decides which
 * product the backup target is named after, and which product the backup and restore buttons hand
 * to the tlbackup functions, together with an Installation rebuilt from those fields. The window
 * is also the Busy sink those functions call: it disables controls and drives a throttled progress
 * bar in the status bar. An unattended command line, handled right after detection, runs one
 * backup, reports to stderr and ends the program with an exit code.
 */
#include "backup/Main_frm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

#include "backup/about.h"
#include "backup/backups.h"
#include "backup/command_line.h"
#include "backup/detection.h"
#include "backup/restores.h"
#include "backup/startup_status.h"
#include "backup/ui_Main_frm.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/help.h"
#include "shared/Tavlundcommon.h"
#include "shared/Windowsapi.h"

TfrmMain* frmMain = nullptr;

namespace {

// Name of the registry value, under the family key in the local machine root, that remembers the
// folder of the last backup target between runs.
const QString kTargetPathValue = QStringLiteral("TLBackupTargetPath");

}  // namespace

TfrmMain::TfrmMain(QWidget* owner)
    // A fixed frame with only the close button, in the middle of the screen.
    : Window(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmMain>()) {
  ui->setupUi(this);
  ui->Panel2->setBackgroundRole(QPalette::Base);
  // The third item of the form's layout takes all the extra height.
  ui->layout->setStretch(2, 1);
  progressBar_ = new QProgressBar(this);
  // The throttled painter wraps the bar, so it must be emplaced after the bar exists;
  // ArchiverOverallProgress paints through it.
  progressPaint_.emplace(progressBar_);
  progressBar_->setObjectName(QStringLiteral("ProgressBar"));
  progressBar_->setRange(0, 100);
  // Created hidden and outside the status bar; FormShow moves it there and BeginBusy shows it.
  progressBar_->hide();

  // A radio button's click handler runs whenever it becomes checked, by the user or by the program.
  const auto onChecked = [this](QRadioButton* radio, const char* name, void (TfrmMain::*handler)()) {
    handle(
        radio, &QRadioButton::toggled, name,
        [this, handler](bool on) {
          // toggled also fires with false when a button loses its check, as in uncheckAllRadios;
          // only the check runs the handler.
          if (on) (this->*handler)();
        },
        ui::Standard);
  };
  onChecked(ui->rdoTLT, "rdoTLTClick", &TfrmMain::rdoTLTClick);
  onChecked(ui->rdoKalk2, "rdoKalk2Click", &TfrmMain::rdoKalk2Click);
  onChecked(ui->rdoKalk, "rdoKalkClick", &TfrmMain::rdoKalkClick);
  onChecked(ui->rdoFaktura, "rdoFakturaClick", &TfrmMain::rdoFakturaClick);
  handle(
      ui->btnBrowse, &QPushButton::clicked, "btnBrowseClick", [this] { btnBrowseClick(); }, ui::Standard);
  handle(
      ui->btnBackup, &QPushButton::clicked, "btnBackupClick", [this] { btnBackupClick(); }, ui::Standard);
  handle(
      ui->btnBrowseToBackup, &QPushButton::clicked, "btnBrowseToBackupClick", [this] { btnBrowseToBackupClick(); },
      ui::Standard);
  handle(
      ui->btnRestore, &QPushButton::clicked, "btnRestoreClick", [this] { btnRestoreClick(); }, ui::Standard);

  buildMenus();
  // Sized after buildMenus so the menu bar is counted; the fixed size stops the user from
  // resizing.
  setFixedSize(sizeHint());
  // Centres the window by moving its centre onto the centre of the screen's available area; with
  // no screen it is not moved.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  terminate_ = [](int code) { QCoreApplication::exit(code); };
}

TfrmMain::~TfrmMain() {
  // Clears the global only while it still points at this window, so destroying a second window
  // never erases another's pointer.
  if (frmMain == this) frmMain = nullptr;
}

QTabWidget* TfrmMain::PageControl1() const { return ui->PageControl1; }
QWidget* TfrmMain::tabBackup() const { return ui->tabBackup; }
QWidget* TfrmMain::tabRestore() const { return ui->tabRestore; }
QRadioButton* TfrmMain::rdoTLT() const { return ui->rdoTLT; }
QRadioButton* TfrmMain::rdoKalk2() const { return ui->rdoKalk2; }
QRadioButton* TfrmMain::rdoKalk() const { return ui->rdoKalk; }
QRadioButton* TfrmMain::rdoFaktura() const { return ui->rdoFaktura; }
QLineEdit* TfrmMain::edtBackupTarget() const { return ui->edtBackupTarget; }
QPushButton* TfrmMain::btnBrowse() const { return ui->btnBrowse; }
QPushButton* TfrmMain::btnBackup() const { return ui->btnBackup; }
QLineEdit* TfrmMain::edtRestoreFilename() const { return ui->edtRestoreFilename; }
QPushButton* TfrmMain::btnBrowseToBackup() const { return ui->btnBrowseToBackup; }
QPushButton* TfrmMain::btnRestore() const { return ui->btnRestore; }

void TfrmMain::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  fil1_ = bar->addMenu(QStringLiteral("Fil"));
  fil1_->setObjectName(QStringLiteral("Fil1"));
  avslutt1_ = fil1_->addAction(QStringLiteral("Avslutt"));
  avslutt1_->setObjectName(QStringLiteral("Avslutt1"));
  hjelp1_ = bar->addMenu(QStringLiteral("Hjelp"));
  hjelp1_->setObjectName(QStringLiteral("Hjelp1"));
  hjelp2_ = hjelp1_->addAction(QStringLiteral("Hjelp"));
  hjelp2_->setObjectName(QStringLiteral("Hjelp2"));
  hjelp2_->setShortcut(QKeySequence(Qt::Key_F1));
  hjelp2_->setShortcutContext(Qt::ApplicationShortcut);
  hjelp2_->setStatusTip(QStringLiteral("Help Contents"));
  hjelp2_->setToolTip(QStringLiteral("Help Contents"));
  addAction(hjelp2_);  // F1 works while the menu is closed
  QAction* separator = hjelp1_->addSeparator();
  separator->setObjectName(QStringLiteral("N1"));
  om1_ = hjelp1_->addAction(QStringLiteral("Om"));
  om1_->setObjectName(QStringLiteral("Om1"));
  // The three menu actions call their slots directly; each slot wraps its own work in
  // ui::guardStandard.
  connect(avslutt1_, &QAction::triggered, this, &TfrmMain::Avslutt1Click);
  connect(hjelp2_, &QAction::triggered, this, &TfrmMain::Hjelp2Click);
  connect(om1_, &QAction::triggered, this, &TfrmMain::Om1Click);
}

// ---- start-up and detection ----

void TfrmMain::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored; only a show requested by the program reruns FormShow.
  if (event->spontaneous()) return;
  // FormShow runs on every programmatic show, so the target name is proposed afresh each time. The
  // zero-delay timer queues FormActivate behind the pending events, and FormActivate ignores
  // repeats once detection has finished.
  ui::guardStandard([this] { FormShow(); });
  // Detection starts once the window is on screen; there may be no window manager to activate it.
  if (!FormActivated) QTimer::singleShot(0, this, [this] { ui::guardStandard([this] { FormActivate(); }); });
}

void TfrmMain::FormShow() {
  // The help file is expected beside the program; Hjelp2Click builds the same path if F1 comes
  // first.
  helpFile_ = machine::includeTrailingSlash(machine::programFolder()) + "TLBackup.chm";
  // Stretch 1 lets the bar take the spare width of the status bar; it stays hidden until
  // BeginBusy.
  ui->StatusBar1->addWidget(progressBar_, 1);
  progressBar_->hide();
  ui->PageControl1->setCurrentWidget(ui->tabBackup);

  QString folder = ReadBackupTargetPath();
  // A remembered folder of only blanks counts as none, and the user's documents folder
  // (CSIDL_PERSONAL) is used instead.
  if (folder.trimmed().isEmpty()) folder = GetSpecialFolderPath(CSIDL_PERSONAL);
  // Both browse dialogs open in initialFolder_; it is set only here, not when the user picks
  // another folder.
  initialFolder_ = folder;
  // The proposal always uses the Total product's name part and extension; the radio checks made by
  // detection later pass it through renameTarget.
  ui->edtBackupTarget->setText(defaultTargetName(folder));
  FormShown = true;
}

QString TfrmMain::defaultTargetName(const QString& folder) {
  const tlbackup::ProductInfo& total = tlbackup::productInfo(tlbackup::Product::Total);
  // includeTrailingSlash adds the separator only when missing, so "D:/Kopier" and "D:/Kopier/"
  // give the same name; the date is today's local date.
  return machine::includeTrailingSlash(folder) + "Sikkerhetskopi" + QLatin1String(total.namePart) + u'_' +
         QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")) + QLatin1String(total.extension);
}

void TfrmMain::FormActivate() {
  // Runs detection once, and only after FormShow has proposed a target, because the checks
  // detection makes rename that target.
  if (!FormShown || FormActivated) return;
  detect();
  // Set only after detect returns. If detection throws, the flag stays false, the command line is
  // not processed, and the next programmatic show schedules another attempt.
  FormActivated = true;
  // After detection, so the parser receives the product detection left checked as its default.
  ProcessCommandLine();
}

void TfrmMain::detect() {
  // Starts with nothing checked and nothing enabled. Each product reported usable is enabled and
  // checked in turn, so the last one reported ends up checked and has renamed the target.
  uncheckAllRadios();
  for (const tlbackup::ProductInfo& row : tlbackup::kProducts) radioFor(row.product)->setEnabled(false);

  ui::WaitCursor wait;
  // The status window belongs to this call and goes when detect returns or throws; repaint plus
  // processEvents draw it before detection blocks the event loop.
  auto status = std::make_unique<TfrmStartupStatus>(this);
  status->repaint();
  QApplication::processEvents();

  // A lookup's message must stand above the stay-on-top status window, or its OK button is hidden.
  struct DialogParent {
    // The dialog parent in effect before detection; the destructor restores it even when detection
    // throws.
    QWidget* previous = ui::dialogs().parentWidget();
    explicit DialogParent(QWidget* parent) { ui::dialogs().setParentWidget(parent); }
    ~DialogParent() { ui::dialogs().setParentWidget(previous); }
  } dialogParent(status.get());

  tlbackup::Installation found;
  tlbackup::DetectionSteps steps;
  steps.status = [&](const QString& text) { status->setStatus(text); };
  steps.usable = [this](tlbackup::Product product) {
    QRadioButton* radio = radioFor(product);
    radio->setEnabled(true);
    checkRadio(radio);
  };
  // Copies the detection results into the window's fields. It runs on success and also before the
  // rethrow, so whatever detection found before failing still reaches the about box and later
  // backups.
  const auto keep = [&] {
    // Cleared first, so singleUser_ describes only this detection.
    singleUser_.clear();
    for (const tlbackup::DatabaseProduct* p : {&found.prisverk, &found.prisverk2, &found.total})
      if (p->singleUser) singleUser_[p->product] = p->database;
    FakturaFolder = found.fakturaFolder;
    PrisverkConnectionString = found.prisverk.connectionString;
    PrisverkDatabase = found.prisverk.database;
    PrisverkServer = found.prisverk.server;
    Prisverk2ConnectionString = found.prisverk2.connectionString;
    Prisverk2Database = found.prisverk2.database;
    Prisverk2Server = found.prisverk2.server;
    TotalConnectionString = found.total.connectionString;
    TotalDatabase = found.total.database;
    TotalServer = found.total.server;
  };
  try {
    tlbackup::detectProducts(found, steps);
  } catch (...) {
    keep();
    throw;
  }
  keep();

  // When detection enabled no product's radio button, neither backup nor restore can start from
  // the buttons.
  if (std::none_of(std::begin(tlbackup::kProducts), std::end(tlbackup::kProducts),
                   [this](const tlbackup::ProductInfo& row) { return radioFor(row.product)->isEnabled(); })) {
    ui->btnBackup->setEnabled(false);
    ui->btnRestore->setEnabled(false);
  }
}

QRadioButton* TfrmMain::radioFor(tlbackup::Product product) const {
  // Devared and any value the switch does not list fall through to rdoFaktura, so the result is
  // never null.
  switch (product) {
    case tlbackup::Product::Total: return ui->rdoTLT;
    case tlbackup::Product::Prisverk: return ui->rdoKalk;
    case tlbackup::Product::Prisverk2: return ui->rdoKalk2;
    case tlbackup::Product::Devared: break;
  }
  return ui->rdoFaktura;
}

std::optional<tlbackup::Product> TfrmMain::checkedProduct() const {
  // The order of kProducts decides the result; exclusive radio buttons normally leave at most one
  // checked.
  for (const tlbackup::ProductInfo& row : tlbackup::kProducts)
    if (radioFor(row.product)->isChecked()) return row.product;
  return std::nullopt;
}

tlbackup::Installation TfrmMain::installation() const {
  // Rebuilt on each call from the public fields, so values set after detection reach the next
  // backup or restore.
  tlbackup::Installation found;
  found.fakturaFolder = FakturaFolder;
  // The last field of each record is whether that product's radio button is enabled, meaning
  // detection reported it usable.
  found.prisverk = {tlbackup::Product::Prisverk, PrisverkConnectionString, PrisverkDatabase, PrisverkServer,
                    ui->rdoKalk->isEnabled()};
  found.prisverk2 = {tlbackup::Product::Prisverk2, Prisverk2ConnectionString, Prisverk2Database, Prisverk2Server,
                     ui->rdoKalk2->isEnabled()};
  found.total = {tlbackup::Product::Total, TotalConnectionString, TotalDatabase, TotalServer, ui->rdoTLT->isEnabled()};
  return found;
}

void TfrmMain::checkRadio(QRadioButton* radio) {
  if (!radio->isChecked()) radio->setChecked(true);  // toggled runs the click handler
}

void TfrmMain::uncheckAllRadios() {
  // An exclusive radio button cannot be unchecked by itself.
  for (const tlbackup::ProductInfo& row : tlbackup::kProducts) {
    QRadioButton* radio = radioFor(row.product);
    // Exclusivity is restored right after, for the user's clicks; each uncheck emits
    // toggled(false), which the constructor's wrapper ignores.
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
  }
}

// ---- target name and remembered folder ----

QString TfrmMain::ReadBackupTargetPath() {
  try {
    // A missing key or value, or any std::exception from the registry, gives an empty string,
    // which FormShow treats as no remembered folder.
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    if (reg.openKey(kTavlundFamilyKey, false) && reg.valueExists(kTargetPathValue))
      return reg.readString(kTargetPathValue);
  } catch (const std::exception&) {
  }
  return {};
}

bool TfrmMain::WriteBackupTargetPath(const QString& folder) {
  try {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    // Failure to open the key, or any std::exception while writing, returns false.
    if (!reg.openKey(kTavlundFamilyKey, true)) return false;
    reg.writeString(kTargetPathValue, folder);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TfrmMain::renameTarget(tlbackup::Product product) {
  const QString target = ui->edtBackupTarget->text();
  if (target.isEmpty()) return;  // the command line must still see that no target was given
  // The path a scheduled run names is the user's own: only its extension follows the product.
  ui->edtBackupTarget->setText(tlbackup::renamedTarget(target, product, Unattended));
}

void TfrmMain::rdoTLTClick() {
  ui::guardStandard([this] {
    // The button is checked again because the slot is public and may be called while it is
    // unchecked; only a checked button renames the target.
    if (ui->rdoTLT->isChecked()) renameTarget(tlbackup::Product::Total);
  });
}

void TfrmMain::rdoKalkClick() {
  ui::guardStandard([this] {
    if (ui->rdoKalk->isChecked()) renameTarget(tlbackup::Product::Prisverk);
  });
}

void TfrmMain::rdoKalk2Click() {
  ui::guardStandard([this] {
    if (ui->rdoKalk2->isChecked()) renameTarget(tlbackup::Product::Prisverk2);
  });
}

void TfrmMain::rdoFakturaClick() {
  ui::guardStandard([this] {
    if (ui->rdoFaktura->isChecked()) renameTarget(tlbackup::Product::Devared);
  });
}

void TfrmMain::btnBrowseClick() {
  ui::guardStandard([this] {
    ui::FileDialogSpec request;
    // With no product checked, the dialog gets neither a filter nor a default extension.
    if (const std::optional<tlbackup::Product> product = checkedProduct()) {
      const tlbackup::ProductInfo& row = tlbackup::productInfo(*product);
      request.filter = QString::fromUtf8(row.saveFilter);
      // Drops the extension's first character, so ".ttb" becomes "ttb".
      request.defaultExt = QString::fromLatin1(row.extension).mid(1);
    }
    request.folder = initialFolder_;
    // The proposed name loses its extension; the chosen name is passed through
    // withDefaultExtension with the product's extension.
    request.fileName = machine::changeFileExt(ui->edtBackupTarget->text(), QString());
    if (const auto choice = ui::dialogs().saveFile(request))
      ui->edtBackupTarget->setText(ui::withDefaultExtension(choice->fileName, request.defaultExt));
  });
}

void TfrmMain::btnBrowseToBackupClick() {
  ui::guardStandard([this] {
    ui::FileDialogSpec request;
    request.folder = initialFolder_;
    request.filter = tlbackup::restoreFilter();
    // Opens in initialFolder_, not beside the current restore name, and changes the field only
    // when a file was chosen.
    if (const auto choice = ui::dialogs().openFile(request)) ui->edtRestoreFilename->setText(choice->fileName);
  });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // FormClose runs on every close, including the one ProcessCommandLine requests after an
  // unattended backup.
  ui::guardStandard([this] { FormClose(); });
  event->accept();
}

// Remembers only the folder of the current target, which FormShow reads back at the next start;
// the write's result is ignored.
void TfrmMain::FormClose() { WriteBackupTargetPath(machine::extractFileDir(ui->edtBackupTarget->text())); }

// ---- unattended command line ----

void TfrmMain::ProcessCommandLine() {
  // arguments_ replaces the process's arguments only when it is non-empty.
  const QStringList args = arguments_.isEmpty() ? QCoreApplication::arguments() : arguments_;
  if (!tlbackup::isUnattendedCommandLine(args)) return;

  Unattended = true;
  // Cleared so the radio check below leaves the target alone and the parsed target is what
  // remains; browse and backup stay disabled for the rest of the run.
  ui->edtBackupTarget->clear();
  ui->btnBrowse->setEnabled(false);
  ui->btnBackup->setEnabled(false);

  const tlbackup::CommandLine line = tlbackup::parseCommandLine(args, checkedProduct());
  // Checked while the target is empty, which the check leaves alone: the parsing renamed it already.
  if (line.product) checkRadio(radioFor(*line.product));
  ui->edtBackupTarget->setText(line.target);
  // Only ever set here, never cleared, so an OverwriteTarget already true stays true.
  if (line.overwrite) OverwriteTarget = true;
  if (!line.errors.isEmpty()) {
    // With invalid parameters the errors are shown, the exit code is 2, and no backup runs.
    ui::dialogs().message(line.errors);
    exitCode_ = kExitInvalidParameters;
    terminate_(exitCode_);
    return;
  }

  // The backup's success flag, not its message text, picks exit code 0 or 1.
  btnBackupClick();
  exitCode_ = lastBackupSucceeded_ ? kExitOk : kExitFailed;
  // close comes first, so FormClose saves the target folder before terminate_ is asked to end the
  // program.
  close();
  terminate_(exitCode_);
}

// ---- backups ----

namespace {
const QString kIngenProdukt = QStringLiteral(
    "Programmet som skulle sikkerhetskopieres, ble ikke funnet på denne maskinen. Sikkerhetskopien er ikke laget.");
}  // namespace

void TfrmMain::btnBackupClick() {
  // Reset outside the guard, so any failure inside, even one before a backup starts, leaves the
  // flag false for ProcessCommandLine.
  lastBackupSucceeded_ = false;
  ui::guardStandard([this] {
    const QString text = ui->edtBackupTarget->text();
    // A target shorter than four characters, such as "a.b", is rejected before any product is
    // looked at.
    if (text.size() < 4) {
      ui::dialogs().message(
          QStringLiteral("Du må fylle ut feltet: 'Lagre sikkerhetskopi til' med et filnavn og en gyldig sti.\n"
                         "F.eks C:\\Backup\\Tavlund_data.mdf"));
      return;
    }
    // Only the first product in kProducts whose button is both checked and enabled is backed up;
    // the loop returns after it.
    for (const tlbackup::ProductInfo& row : tlbackup::kProducts) {
      const QRadioButton* radio = radioFor(row.product);
      if (!radio->isChecked() || !radio->isEnabled()) continue;
      // backupTarget derives the file actually written from the field's text and the product.
      const QString target = tlbackup::backupTarget(text, row.product);
      const QString result = backup(row.product, target);
      // Interactive runs show the result text in a dialog whatever the outcome; unattended runs
      // write only to stderr.
      if (!Unattended) {
        ui::dialogs().message(result);
      } else if (lastBackupSucceeded_) {
        // Done, and the exit code says so; what the archive does not hold is said all the same.
        if (!lastLeftOut_.isEmpty()) std::fputs((lastLeftOut_ + u'\n').toLocal8Bit().constData(), stderr);
      } else {
        // A declined question or a failure, for whoever reads the scheduled run's error output. A No
        // that nobody gave is no user's cancel: the output says why the archive stays.
        const bool unanswered = result == tlbackup::kBackupCancelled && ui::dialogs().nobodyAnswers();
        const QString line = unanswered ? "Sikkerhetskopien \"" + target +
                                              "\" finnes fra før, og OVERSKRIV er ikke gitt. Den er ikke erstattet."
                                        : result;
        std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
      }
      return;
    }
    // A scheduled run whose product was not found would otherwise end with nothing said.
    if (!Unattended) return;
    QString why = kIngenProdukt;
    // If the checked product is one detection recorded as single-user, the message names its
    // database instead of using the general not-found text.
    for (const auto& [product, database] : singleUser_)
      if (radioFor(product)->isChecked())
        why = "Databasen \"" + database +
              "\" er satt til én bruker om gangen (SINGLE_USER), og et annet program er koblet til den. "
              "Sikkerhetskopien er ikke laget.";
    std::fputs((why + u'\n').toLocal8Bit().constData(), stderr);
  });
}

QString TfrmMain::keepResult(const tlbackup::BackupResult& result) {
  // Stores the outcome for btnBackupClick and lastBackupSucceeded, and passes the text on.
  lastBackupSucceeded_ = result.succeeded;
  lastLeftOut_ = result.leftOut;
  return result.text;
}

QString TfrmMain::backup(tlbackup::Product product, const QString& target) {
  // Cleared first, so an exception from backupProduct leaves no earlier success standing.
  lastBackupSucceeded_ = false;
  // Passes this window as the Busy sink, along with a fresh installation() and OverwriteTarget.
  return keepResult(tlbackup::backupProduct(*this, installation(), product, target, OverwriteTarget));
}

QString TfrmMain::BackupTotal(const QString& target) { return backup(tlbackup::Product::Total, target); }
QString TfrmMain::BackupPrisverk(const QString& target) { return backup(tlbackup::Product::Prisverk, target); }
QString TfrmMain::BackupPrisverk2(const QString& target) { return backup(tlbackup::Product::Prisverk2, target); }
QString TfrmMain::BackupFaktura(const QString& target) { return backup(tlbackup::Product::Devared, target); }

void TfrmMain::setBusyControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{ui->PageControl1, ui->edtBackupTarget, ui->btnBrowse,
                                                    ui->edtRestoreFilename, ui->btnBrowseToBackup, ui->btnRestore})
    w->setEnabled(enabled);
}

void TfrmMain::BeginBusy() {
  setBusyControlsEnabled(false);
  // Emplaced only when absent, so a repeated BeginBusy keeps a single wait cursor until EndBusy
  // releases it.
  if (!busyCursor_) busyCursor_.emplace();
  progressBar_->setValue(0);
  progressBar_->show();
}

void TfrmMain::EndBusy() {
  setBusyControlsEnabled(true);
  busyCursor_.reset();
  progressBar_->hide();
}

// The Busy interface's progress feeds the same throttled bar.
void TfrmMain::progress(double percent) { ArchiverOverallProgress(percent); }

void TfrmMain::ArchiverOverallProgress(double percent) {
  // The archive reports often: the bar is repainted only when its whole percentage changes, and
  // at most about 30 times a second; the last step always shows.
  const int value = static_cast<int>(percent);
  progressPaint_->setValue(value);
  // Forces the final value onto the screen, since the throttle could hold it back.
  if (value >= 100) progressPaint_->flush();
}

// ---- restores ----

void TfrmMain::btnRestoreClick() {
  ui::guardStandard([this] {
    const QString text = ui->edtRestoreFilename->text();
    if (text.trimmed().isEmpty()) {
      ui::dialogs().message(QStringLiteral("Du må velge eller skrive inn en gyldig sti til en sikkerhetskopi først."));
      return;
    }
    // A null route means the file's format is not known.
    const tlbackup::RestoreRoute* route = tlbackup::restoreRoute(text);
    if (!route) {
      ui::dialogs().message(
          QStringLiteral("Filformatet på sikkerhetskopien er ikke kjent for programmet, og kan ikke fortsette."));
      return;
    }
    // A backup of a product that detection did not find here is refused with the route's own text.
    if (!radioFor(route->product)->isEnabled()) {
      ui::dialogs().message(route->refusal, ui::Icon::Information, QStringLiteral("Informasjon"));
      return;
    }
    // Any answer but Yes cancels the restore.
    if (ui::dialogs().ask(route->question, QStringLiteral("Advarsel!"), ui::Buttons::YesNo, ui::Icon::Warning) !=
        ui::Answer::Yes)
      return;
    // The restore gets this window and a fresh installation().
    tlbackup::restoreBackup(*this, installation(), *route, text);
  });
}

void TfrmMain::RestoreTotalBackupFile(const QString& fileName) {
  // Each wrapper hands over its product's record from installation(); RestorePrisverk2 uses the
  // same restorePrisverk routine with the prisverk2 record.
  tlbackup::restoreTotalBackupFile(*this, installation().total, fileName);
}
void TfrmMain::RestoreTotal(const QString& fileName) { tlbackup::restoreTotal(*this, installation().total, fileName); }
void TfrmMain::RestorePrisverk(const QString& fileName) {
  tlbackup::restorePrisverk(*this, installation().prisverk, fileName);
}
void TfrmMain::RestorePrisverk2(const QString& fileName) {
  tlbackup::restorePrisverk(*this, installation().prisverk2, fileName);
}
void TfrmMain::RestoreFaktura(const QString& fileName) { tlbackup::restoreFaktura(*this, fileName); }
QString TfrmMain::GetTotalDocumentFolder(const QString& connectionString) {
  return tlbackup::totalDocumentFolder(connectionString);
}

// ---- menus ----

void TfrmMain::Avslutt1Click() {
  // Closing runs closeEvent, and so FormClose.
  ui::guardStandard([this] { close(); });
}

void TfrmMain::Hjelp2Click() {
  ui::guardStandard([this] {
    // Built here too when help is asked for before FormShow has set it.
    if (helpFile_.isEmpty()) helpFile_ = machine::includeTrailingSlash(machine::programFolder()) + "TLBackup.chm";
    ui::setHelpFile(helpFile_);
    ui::openHelp(0);
  });
}

void TfrmMain::fillAboutBox(TfrmAbout& box) const {
  const QString notInstalled = QStringLiteral("Databasen er ikke installert lokalt.");
  // Faktura, Prisverk and Prisverk2 show their folder or server in lower case, and Total shows its
  // connection string unchanged; a product whose radio button is disabled shows the not-installed
  // text.
  box.lblFaktura()->setText(ui->rdoFaktura->isEnabled() ? FakturaFolder.toLower() : notInstalled);
  box.lblPrisverk()->setText(ui->rdoKalk->isEnabled() ? PrisverkServer.toLower() : notInstalled);
  box.lblPrisverk2()->setText(ui->rdoKalk2->isEnabled() ? Prisverk2Server.toLower() : notInstalled);
  box.lblTotal()->setText(ui->rdoTLT->isEnabled() ? TotalConnectionString : notInstalled);
}

void TfrmMain::Om1Click() {
  ui::guardStandard([this] {
    // The box lives on the stack and runs modally, so it is destroyed once it closes.
    TfrmAbout box(this);
    fillAboutBox(box);
    ui::runModal(&box);
  });
}
