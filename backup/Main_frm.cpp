#include "backup/Main_frm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "backup/about.h"
#include "backup/backups.h"
#include "backup/detection.h"
#include "backup/restores.h"
#include "backup/startup_status.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/widgets.h"
#include "shared/Tavlundcommon.h"
#include "shared/Windowsapi.h"

TfrmMain* frmMain = nullptr;

namespace {

const QString kTargetPathValue = QStringLiteral("TLBackupTargetPath");

using ui::namedLabel;

QPushButton* namedButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace


TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Tavlund Sikkerhetskopiering"));
  // A fixed frame with only the close button, in the middle of the screen.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  buildWindow();
  buildMenus();
  setFixedSize(sizeHint());
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  terminate_ = [](int code) { QCoreApplication::exit(code); };
}

TfrmMain::~TfrmMain() {
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::buildWindow() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel2 = new QFrame(central);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setAutoFillBackground(true);
  Panel2->setBackgroundRole(QPalette::Base);
  auto* header = new QVBoxLayout(Panel2);
  header->addWidget(namedLabel(Panel2, "Label3", QStringLiteral("Tavlund Sikkerhetskopiering"), true));
  header->addWidget(namedLabel(
      Panel2, "Label5",
      QStringLiteral("Programmet kan ta en sikkerhetskopi av Tavlund Total, Tavlund Prisverk og Tavlund Devared.")));
  header->addWidget(namedLabel(
      Panel2, "Label6", QStringLiteral("Se hjelpen for mer informasjon om bl.a. automatisk sikkerhetskopiering.")));
  layout->addWidget(Panel2);

  Panel3 = new QFrame(central);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFrameShape(QFrame::HLine);
  Panel3->setFixedHeight(2);
  layout->addWidget(Panel3);

  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  tabBackup = new QWidget;
  tabBackup->setObjectName(QStringLiteral("tabBackup"));
  auto* backup = new QVBoxLayout(tabBackup);
  backup->addWidget(namedLabel(tabBackup, "Label1", QStringLiteral("1 - Velg produkt:"), true));
  auto* radios = new QHBoxLayout;
  rdoTLT = new QRadioButton(QStringLiteral("Tavlund Total"), tabBackup);
  rdoTLT->setObjectName(QStringLiteral("rdoTLT"));
  rdoKalk2 = new QRadioButton(QStringLiteral("Tavlund Prisverk 2.0"), tabBackup);
  rdoKalk2->setObjectName(QStringLiteral("rdoKalk2"));
  rdoKalk = new QRadioButton(QStringLiteral("Tavlund Prisverk 1.1"), tabBackup);
  rdoKalk->setObjectName(QStringLiteral("rdoKalk"));
  rdoFaktura = new QRadioButton(QStringLiteral("Tavlund Devared"), tabBackup);
  rdoFaktura->setObjectName(QStringLiteral("rdoFaktura"));
  rdoFaktura->setVisible(false);
  rdoTLT->setChecked(true);
  radios->addWidget(rdoTLT);
  radios->addWidget(rdoKalk2);
  radios->addWidget(rdoKalk);
  radios->addWidget(rdoFaktura);
  radios->addStretch();
  backup->addLayout(radios);
  // A radio button's click handler runs whenever it becomes checked, by the user or by the program.
  const auto onChecked = [this](QRadioButton* radio, void (TfrmMain::*handler)()) {
    connect(radio, &QRadioButton::toggled, this, [this, handler](bool on) {
      if (on) (this->*handler)();
    });
  };
  onChecked(rdoTLT, &TfrmMain::rdoTLTClick);
  onChecked(rdoKalk2, &TfrmMain::rdoKalk2Click);
  onChecked(rdoKalk, &TfrmMain::rdoKalkClick);
  onChecked(rdoFaktura, &TfrmMain::rdoFakturaClick);

  backup->addWidget(namedLabel(tabBackup, "Label2", QStringLiteral("2 - Velg målplassering og filnavn:"), true));
  auto* targetRow = new QHBoxLayout;
  edtBackupTarget = new QLineEdit(tabBackup);
  edtBackupTarget->setObjectName(QStringLiteral("edtBackupTarget"));
  edtBackupTarget->setMinimumWidth(420);
  btnBrowse = namedButton(tabBackup, "btnBrowse", QStringLiteral("..."));
  btnBrowse->setFixedWidth(32);
  targetRow->addWidget(edtBackupTarget);
  targetRow->addWidget(btnBrowse);
  backup->addLayout(targetRow);
  backup->addWidget(namedLabel(tabBackup, "Label7", QStringLiteral("3 - Start sikkerhetskopiering:"), true));
  btnBackup = namedButton(tabBackup, "btnBackup", QStringLiteral("Lag sikkerhetskopi"));
  backup->addWidget(btnBackup, 0, Qt::AlignLeft);
  backup->addSpacing(8);
  backup->addWidget(namedLabel(
      tabBackup, "Label11",
      QStringLiteral("Husk å ta sikkerhetskopi regelmessig, du bør også lagre denne på et annet")));
  backup->addWidget(namedLabel(
      tabBackup, "Label12",
      QStringLiteral("medium som f.eks. å brenne til en CD eller kopiere ut til en ekstern harddisk.")));
  backup->addStretch();
  PageControl1->addTab(tabBackup, QStringLiteral("Ta sikkerhetskopi"));

  tabRestore = new QWidget;
  tabRestore->setObjectName(QStringLiteral("tabRestore"));
  auto* restore = new QVBoxLayout(tabRestore);
  restore->addWidget(namedLabel(tabRestore, "Label9", QStringLiteral("1 - Angi en gyldig sikkerhetskopifil:"), true));
  restore->addWidget(
      namedLabel(tabRestore, "Label8", QStringLiteral("Etternavnet på filen angir hvilket program det er.")));
  auto* restoreRow = new QHBoxLayout;
  edtRestoreFilename = new QLineEdit(tabRestore);
  edtRestoreFilename->setObjectName(QStringLiteral("edtRestoreFilename"));
  btnBrowseToBackup = namedButton(tabRestore, "btnBrowseToBackup", QStringLiteral("..."));
  btnBrowseToBackup->setFixedWidth(32);
  restoreRow->addWidget(edtRestoreFilename);
  restoreRow->addWidget(btnBrowseToBackup);
  restore->addLayout(restoreRow);
  restore->addWidget(
      namedLabel(tabRestore, "Label4", QStringLiteral("2 - Start gjenoppretting av sikkerhetskopi:"), true));
  btnRestore = namedButton(tabRestore, "btnRestore", QStringLiteral("Legg tilbake"));
  restore->addWidget(btnRestore, 0, Qt::AlignLeft);
  restore->addWidget(namedLabel(
      tabRestore, "Label10", QStringLiteral("N.B. Alle endringer foretatt etter at sikkerhetskopien ble laget går tapt!"),
      true));
  restore->addStretch();
  PageControl1->addTab(tabRestore, QStringLiteral("Legg tilbake sikkerhetskopi"));
  PageControl1->setCurrentWidget(tabRestore);
  layout->addWidget(PageControl1, 1);
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->hide();

  connect(btnBrowse, &QPushButton::clicked, this, &TfrmMain::btnBrowseClick);
  connect(btnBackup, &QPushButton::clicked, this, &TfrmMain::btnBackupClick);
  connect(btnBrowseToBackup, &QPushButton::clicked, this, &TfrmMain::btnBrowseToBackupClick);
  connect(btnRestore, &QPushButton::clicked, this, &TfrmMain::btnRestoreClick);
}

void TfrmMain::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  Fil1 = bar->addMenu(QStringLiteral("Fil"));
  Fil1->setObjectName(QStringLiteral("Fil1"));
  Avslutt1 = Fil1->addAction(QStringLiteral("Avslutt"));
  Avslutt1->setObjectName(QStringLiteral("Avslutt1"));
  Hjelp1 = bar->addMenu(QStringLiteral("Hjelp"));
  Hjelp1->setObjectName(QStringLiteral("Hjelp1"));
  Hjelp2 = Hjelp1->addAction(QStringLiteral("Hjelp"));
  Hjelp2->setObjectName(QStringLiteral("Hjelp2"));
  Hjelp2->setShortcut(QKeySequence(Qt::Key_F1));
  Hjelp2->setShortcutContext(Qt::ApplicationShortcut);
  Hjelp2->setStatusTip(QStringLiteral("Help Contents"));
  Hjelp2->setToolTip(QStringLiteral("Help Contents"));
  addAction(Hjelp2);  // F1 works while the menu is closed
  QAction* separator = Hjelp1->addSeparator();
  separator->setObjectName(QStringLiteral("N1"));
  Om1 = Hjelp1->addAction(QStringLiteral("Om"));
  Om1->setObjectName(QStringLiteral("Om1"));
  connect(Avslutt1, &QAction::triggered, this, &TfrmMain::Avslutt1Click);
  connect(Hjelp2, &QAction::triggered, this, &TfrmMain::Hjelp2Click);
  connect(Om1, &QAction::triggered, this, &TfrmMain::Om1Click);
}

bool TfrmMain::isUnattendedCommandLine(const QStringList& arguments) { return arguments.size() >= 3; }

// ---- start-up and detection ----

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  ui::guardStandard([this] { FormShow(); });
  // Detection starts once the window is on screen; there may be no window manager to activate it.
  if (!FormActivated) QTimer::singleShot(0, this, [this] { ui::guardStandard([this] { FormActivate(); }); });
}

void TfrmMain::FormShow() {
  helpFile_ = machine::includeTrailingSlash(machine::programFolder()) + "TLBackup.chm";
  StatusBar1->addWidget(ProgressBar, 1);
  ProgressBar->hide();
  PageControl1->setCurrentWidget(tabBackup);

  QString folder = ReadBackupTargetPath();
  if (folder.trimmed().isEmpty()) folder = GetSpecialFolderPath(CSIDL_PERSONAL);
  initialFolder_ = folder;
  edtBackupTarget->setText(defaultTargetName(folder));
  FormShown = true;
}

QString TfrmMain::defaultTargetName(const QString& folder) {
  return machine::includeTrailingSlash(folder) + "Sikkerhetskopi_TavlundTotal_" +
         QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")) + ".ttb";
}

void TfrmMain::FormActivate() {
  if (!FormShown || FormActivated) return;
  detect();
  FormActivated = true;
  ProcessCommandLine();
}

void TfrmMain::detect() {
  uncheckAllRadios();
  for (QRadioButton* radio : {rdoTLT, rdoKalk, rdoKalk2, rdoFaktura}) radio->setEnabled(false);

  ui::WaitCursor wait;
  auto status = std::make_unique<TfrmStartupStatus>(this);
  status->repaint();
  QApplication::processEvents();

  // A lookup's message must stand above the stay-on-top status window, or its OK button is hidden.
  struct DialogParent {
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
  const auto keep = [&] {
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

  if (!rdoFaktura->isEnabled() && !rdoKalk->isEnabled() && !rdoKalk2->isEnabled() && !rdoTLT->isEnabled()) {
    btnBackup->setEnabled(false);
    btnRestore->setEnabled(false);
  }
}

QRadioButton* TfrmMain::radioFor(tlbackup::Product product) const {
  switch (product) {
    case tlbackup::Product::Total: return rdoTLT;
    case tlbackup::Product::Prisverk: return rdoKalk;
    case tlbackup::Product::Prisverk2: return rdoKalk2;
    case tlbackup::Product::Devared: break;
  }
  return rdoFaktura;
}

tlbackup::Installation TfrmMain::installation() const {
  tlbackup::Installation found;
  found.fakturaFolder = FakturaFolder;
  found.prisverk = {tlbackup::Product::Prisverk, PrisverkConnectionString, PrisverkDatabase, PrisverkServer,
                    rdoKalk->isEnabled()};
  found.prisverk2 = {tlbackup::Product::Prisverk2, Prisverk2ConnectionString, Prisverk2Database, Prisverk2Server,
                     rdoKalk2->isEnabled()};
  found.total = {tlbackup::Product::Total, TotalConnectionString, TotalDatabase, TotalServer, rdoTLT->isEnabled()};
  return found;
}

void TfrmMain::checkRadio(QRadioButton* radio) {
  if (!radio->isChecked()) radio->setChecked(true);  // toggled runs the click handler
}

void TfrmMain::uncheckAllRadios() {
  // An exclusive radio button cannot be unchecked by itself.
  for (QRadioButton* radio : {rdoTLT, rdoKalk, rdoKalk2, rdoFaktura}) {
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
  }
}

// ---- target name and remembered folder ----

QString TfrmMain::ReadBackupTargetPath() {
  try {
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
    if (!reg.openKey(kTavlundFamilyKey, true)) return false;
    reg.writeString(kTargetPathValue, folder);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TfrmMain::renameTarget(const QString& extension, const QString& namePart, const QString& replaces1,
                            const QString& replaces2) {
  // An empty target stays empty: an extension alone is no file name, and the command line must
  // still see that no target was given.
  if (edtBackupTarget->text().isEmpty()) return;
  QString target = machine::changeFileExt(edtBackupTarget->text(), extension);
  // The path a scheduled run names is the user's own: only its extension follows the product.
  if (!Unattended) {
    target.replace(replaces1, namePart, Qt::CaseSensitive);
    target.replace(replaces2, namePart, Qt::CaseSensitive);
  }
  edtBackupTarget->setText(target);
}

void TfrmMain::rdoTLTClick() {
  ui::guardStandard([this] {
    if (rdoTLT->isChecked()) renameTarget(".ttb", "_TavlundTotal", "_Faktura", "_Prisverk");
  });
}

void TfrmMain::rdoKalkClick() {
  ui::guardStandard([this] {
    if (rdoKalk->isChecked()) renameTarget(".tkb", "_Prisverk", "_TavlundTotal", "_Faktura");
  });
}

void TfrmMain::rdoKalk2Click() {
  ui::guardStandard([this] {
    if (rdoKalk2->isChecked()) renameTarget(".tpvb", "_Prisverk", "_TavlundTotal", "_Faktura");
  });
}

void TfrmMain::rdoFakturaClick() {
  ui::guardStandard([this] {
    if (rdoFaktura->isChecked()) renameTarget(".tfb", "_Faktura", "_TavlundTotal", "_Prisverk");
  });
}

void TfrmMain::btnBrowseClick() {
  ui::guardStandard([this] {
    ui::FileDialogSpec request;
    const struct {
      QRadioButton* radio;
      const char* filter;
      const char* ext;
    } rows[] = {{rdoTLT, "Tavlund Total backup (*.ttb)|*.ttb", "ttb"},
                {rdoKalk, "Tavlund Prisverk backup (*.tkb)|*.tkb", "tkb"},
                {rdoKalk2, "Tavlund Prisverk backup (*.tpvb)|*.tpvb", "tpvb"},
                {rdoFaktura, "Tavlund Devared backup (*.tfb)|*.tfb", "tfb"}};
    for (const auto& row : rows)
      if (row.radio->isChecked()) {
        request.filter = QString::fromUtf8(row.filter);
        request.defaultExt = QString::fromUtf8(row.ext);
        break;
      }
    request.folder = initialFolder_;
    request.fileName = machine::changeFileExt(edtBackupTarget->text(), QString());
    if (const auto choice = ui::dialogs().saveFile(request))
      edtBackupTarget->setText(ui::withDefaultExtension(choice->fileName, request.defaultExt));
  });
}

void TfrmMain::btnBrowseToBackupClick() {
  ui::guardStandard([this] {
    ui::FileDialogSpec request;
    request.folder = initialFolder_;
    request.filter = QStringLiteral("Tavlund Backup (*.ttb, *.tkb, *.tpvb, *.tfb, *.mdf)|*.ttb;*.tkb;*.tpvb;*.tfb;*.MDF");
    if (const auto choice = ui::dialogs().openFile(request)) edtRestoreFilename->setText(choice->fileName);
  });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  ui::guardStandard([this] { FormClose(); });
  event->accept();
}

void TfrmMain::FormClose() {
  WriteBackupTargetPath(machine::extractFileDir(edtBackupTarget->text()));
}

// ---- unattended command line ----

void TfrmMain::ProcessCommandLine() {
  const QStringList args = arguments_.isEmpty() ? QCoreApplication::arguments() : arguments_;
  if (!isUnattendedCommandLine(args)) return;

  Unattended = true;
  edtBackupTarget->clear();
  btnBrowse->setEnabled(false);
  btnBackup->setEnabled(false);

  QString product;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& parameter = args[i];
    const QString lower = parameter.toLower();
    if (lower.startsWith(u"maal")) {
      // Linux paths are case-sensitive: the target keeps its spelling.
      edtBackupTarget->setText(parameter.mid(5));
    } else if (lower.startsWith(u"prog")) {
      product = lower.mid(5);
      if (product == u"tlt") checkRadio(rdoTLT);
      else if (product == u"prisverk") checkRadio(rdoKalk);
      else if (product == u"prisverk2") checkRadio(rdoKalk2);
      else if (product == u"faktura" || product == u"devared") checkRadio(rdoFaktura);
    } else if (lower.startsWith(u"overskriv")) {
      OverwriteTarget = true;
    }
  }

  QString message;
  static const QStringList kProducts = {"tlt", "prisverk", "prisverk2", "faktura", "devared"};
  if (!kProducts.contains(product)) message += QStringLiteral("Ikke gyldig parameter for program.\n");
  if (edtBackupTarget->text().isEmpty()) message += QStringLiteral("\nMålfil for sikkerhetskopien må defineres.");
  if (!message.isEmpty()) {
    message += QStringLiteral(
        "\n\nGyldige parametere:\nMAAL - Full sti med filnavn for sikkerhetskopien. F.eks C:\\Backup\\Sikkerhetskopi.ttb");
    message += QStringLiteral(
        "\nPROG - Hvilket program som skal sikkerhetskopieres. Må være: TLT, Prisverk, Prisverk2 eller Devared.");
    message += QStringLiteral("\nOVERSKRIV - Overskriver eksisterende sikkerhetskopi om den finnes fra før.");
    message += QStringLiteral(
        "\n\nEksempel: TLBackup.exe MAAL=C:\\backup\\Sikkerhetskopi.tkb PROG=Prisverk OVERSKRIV");
    ui::dialogs().message(message);
    exitCode_ = kExitInvalidParameters;
    terminate_(exitCode_);
    return;
  }

  btnBackupClick();
  exitCode_ = lastBackupSucceeded_ ? kExitOk : kExitFailed;
  close();
  terminate_(exitCode_);
}

// ---- backups ----

void TfrmMain::btnBackupClick() {
  lastBackupSucceeded_ = false;
  ui::guardStandard([this] {
    const QString text = edtBackupTarget->text();
    if (text.size() < 4) {
      ui::dialogs().message(QStringLiteral(
          "Du må fylle ut feltet: 'Lagre sikkerhetskopi til' med et filnavn og en gyldig sti.\n"
          "F.eks C:\\Backup\\Tavlund_data.mdf"));
      return;
    }
    const QString extension = machine::extractFileExt(machine::extractFileName(text)).toLower();

    const struct {
      QRadioButton* radio;
      const char* ext;
      QString (TfrmMain::*backup)(const QString&);
    } rows[] = {{rdoTLT, ".ttb", &TfrmMain::BackupTotal},
                {rdoKalk, ".tkb", &TfrmMain::BackupPrisverk},
                {rdoKalk2, ".tpvb", &TfrmMain::BackupPrisverk2},
                {rdoFaktura, ".tfb", &TfrmMain::BackupFaktura}};
    for (const auto& row : rows) {
      if (!row.radio->isChecked() || !row.radio->isEnabled()) continue;
      const QString productExt = QString::fromUtf8(row.ext);
      const QString target = extension == productExt ? text : text + productExt;
      const QString result = (this->*row.backup)(target);
      if (!Unattended) ui::dialogs().message(result);
      // The question's outcome, for whoever reads the run's error output.
      else if (result == tlbackup::kBackupCancelled) std::fputs((result + u'\n').toLocal8Bit().constData(), stderr);
      return;
    }
  });
}

QString TfrmMain::keepResult(const tlbackup::BackupResult& result) {
  lastBackupSucceeded_ = result.succeeded;
  return result.text;
}

QString TfrmMain::backupDatabase(const tlbackup::DatabaseProduct& product, const QString& target) {
  lastBackupSucceeded_ = false;
  return keepResult(tlbackup::backupDatabase(*this, product, target, OverwriteTarget));
}

QString TfrmMain::BackupTotal(const QString& target) { return backupDatabase(installation().total, target); }
QString TfrmMain::BackupPrisverk(const QString& target) { return backupDatabase(installation().prisverk, target); }
QString TfrmMain::BackupPrisverk2(const QString& target) { return backupDatabase(installation().prisverk2, target); }

QString TfrmMain::BackupFaktura(const QString& target) {
  lastBackupSucceeded_ = false;
  return keepResult(tlbackup::backupFaktura(*this, target, OverwriteTarget));
}

void TfrmMain::setBusyControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{PageControl1, edtBackupTarget, btnBrowse, edtRestoreFilename,
                                                    btnBrowseToBackup, btnRestore})
    w->setEnabled(enabled);
}

void TfrmMain::BeginBusy() {
  setBusyControlsEnabled(false);
  if (!busyCursor_) busyCursor_.emplace();
  ProgressBar->setValue(0);
  ProgressBar->show();
}

void TfrmMain::EndBusy() {
  setBusyControlsEnabled(true);
  busyCursor_.reset();
  ProgressBar->hide();
}

void TfrmMain::progress(double percent) { ArchiverOverallProgress(percent); }

void TfrmMain::ArchiverOverallProgress(double percent) {
  ProgressBar->setValue(static_cast<int>(percent));
  ProgressBar->repaint();
}

// ---- restores ----

void TfrmMain::btnRestoreClick() {
  ui::guardStandard([this] {
    const QString text = edtRestoreFilename->text();
    if (text.trimmed().isEmpty()) {
      ui::dialogs().message(
          QStringLiteral("Du må velge eller skrive inn en gyldig sti til en sikkerhetskopi først."));
      return;
    }
    const tlbackup::RestoreRoute* route = tlbackup::restoreRoute(text);
    if (!route) {
      ui::dialogs().message(QStringLiteral(
          "Filformatet på sikkerhetskopien er ikke kjent for programmet, og kan ikke fortsette."));
      return;
    }
    if (!radioFor(route->product)->isEnabled()) {
      ui::dialogs().message(route->refusal, ui::Icon::Information, QStringLiteral("Informasjon"));
      return;
    }
    if (ui::dialogs().ask(route->question, QStringLiteral("Advarsel!"), ui::Buttons::YesNo, ui::Icon::Warning) !=
        ui::Answer::Yes)
      return;
    switch (route->kind) {
      case tlbackup::RestoreKind::Total: RestoreTotal(text); break;
      case tlbackup::RestoreKind::Prisverk: RestorePrisverk(text); break;
      case tlbackup::RestoreKind::Prisverk2: RestorePrisverk2(text); break;
      case tlbackup::RestoreKind::Faktura: RestoreFaktura(text); break;
      case tlbackup::RestoreKind::TotalBackupFile: RestoreTotalBackupFile(text); break;
    }
  });
}

void TfrmMain::RestoreTotalBackupFile(const QString& fileName) {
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
  ui::guardStandard([this] { close(); });
}

void TfrmMain::Hjelp2Click() {
  ui::guardStandard([this] {
    const QString file = helpFile_.isEmpty()
                             ? machine::includeTrailingSlash(machine::programFolder()) + "TLBackup.chm"
                             : helpFile_;
    if (!QFileInfo(file).isFile() || !machine::shellOpen(file))
      throw tlbackup::Failure("Kan ikke åpne hjelpefilen \"" + file + "\".");
  });
}

void TfrmMain::fillAboutBox(TfrmAbout& box) const {
  const QString notInstalled = QStringLiteral("Databasen er ikke installert lokalt.");
  box.lblFaktura->setText(rdoFaktura->isEnabled() ? FakturaFolder.toLower() : notInstalled);
  box.lblPrisverk->setText(rdoKalk->isEnabled() ? PrisverkServer.toLower() : notInstalled);
  box.lblPrisverk2->setText(rdoKalk2->isEnabled() ? Prisverk2Server.toLower() : notInstalled);
  box.lblTotal->setText(rdoTLT->isEnabled() ? TotalConnectionString : notInstalled);
}

void TfrmMain::Om1Click() {
  ui::guardStandard([this] {
    TfrmAbout box(this);
    fillAboutBox(box);
    box.exec();
  });
}
