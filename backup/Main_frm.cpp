#include "backup/Main_frm.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "backup/about.h"
#include "backup/startup_status.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/wait_cursor.h"
#include "platform/zip/ziparchive.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"
#include "shared/Windowsapi.h"

TfrmMain* frmMain = nullptr;

const QString TfrmMain::kBackupDone = QStringLiteral("Sikkerhetskopieringen er fullført!");
const QString TfrmMain::kBackupCancelled = QStringLiteral("Sikkerhetskopiering avbrutt av bruker");
const QString TfrmMain::kRestoreDone = QStringLiteral("Tilbakelegging av sikkerhetskopi er fullført!");

namespace {

const QString kTargetPathValue = QStringLiteral("TLBackupTargetPath");
const QString kWarningCaption = QStringLiteral("Advarsel!");

// Files of Devared's folder that a backup leaves out: programs, libraries and help files.
const QStringList kFakturaExclusions = {"*.exe", "*.dll", "*.cnt", "*.hlp", "*.HLP", "*.gid", "*.chm", "*.CHM",
                                        "devared", "tlbackup", "tlsqlserver", "*.so", "*.so.*"};

class Failure : public std::runtime_error {
 public:
  explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The user ended a restore before anything was changed.
struct Cancelled {};

// A text in single quotes for T-SQL, inner quotes doubled.
QString sqlText(const QString& text) { return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\''; }

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

QPushButton* namedButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

// The temporary folder a backup or restore works in: a new GUID in the temporary folder.
QString makeTemporaryFolder() {
  const QString folder = GetTempDirectory() + NewGuidString();
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) throw Failure("Cannot create " + folder + " directory.");
  return folder;
}

bool isExistingFolder(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

// Removes a file that must be gone before the next step; a file that stays would be taken for the new one.
void removeStale(const QString& file) {
  if (QFileInfo::exists(file) && !QFile::remove(file))
    throw Failure("Kan ikke slette den gamle filen \"" + file + "\".");
}

// The connection string with its database replaced by "master".
QString masterConnectionString(const QString& connectionString, const QString& database) {
  QString result = connectionString;
  result.replace(QRegularExpression("Initial Catalog=" + QRegularExpression::escape(database),
                                    QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("Initial Catalog=master"));
  return result;
}

// Ends every other server process that uses the database.
void endServerProcesses(data::Connection& master, const QString& database) {
  const data::ResultSet db =
      master.query("SELECT dbid from master.dbo.sysdatabases where name =" + sqlText(database));
  if (db.rows.isEmpty()) return;  // no such database: nobody to end
  const int dbid = db.rows.front().value(0).toInt();
  const data::ResultSet processes =
      master.query("SELECT spid from master.dbo.sysprocesses where dbid =" + QString::number(dbid));
  for (const auto& row : processes.rows) master.exec("KILL " + QString::number(row.value(0).toInt()));
}

}  // namespace

struct TfrmMain::DatabaseProduct {
  QRadioButton* radio;
  QString connectionString;
  QString database;
  QString server;
  QString member;                  // the backup file's name in the archive and in the staging folder
  std::function<QString()> dataDir;
  bool stagingBeforeCatch;         // the Prisverk backups let a staging failure reach the error dialog
};

TfrmMain::DatabaseProduct TfrmMain::totalProduct() const {
  return {rdoTLT, TotalConnectionString, TotalDatabase, TotalServer, QStringLiteral("TLTBase.mdf"), GetTotalDataDir,
          false};
}
TfrmMain::DatabaseProduct TfrmMain::prisverkProduct() const {
  return {rdoKalk, PrisverkConnectionString, PrisverkDatabase, PrisverkServer, QStringLiteral("TLKalkBase.mdf"),
          GetPrisverkDataDir, true};
}
TfrmMain::DatabaseProduct TfrmMain::prisverk2Product() const {
  return {rdoKalk2, Prisverk2ConnectionString, Prisverk2Database, Prisverk2Server,
          QStringLiteral("TLKalk2Base.mdf"), GetPrisverk2DataDir, true};
}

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

  status->setStatus(QStringLiteral("Prøver å lokalisere Tavlund Devared, vennligst vent..."));
  FakturaFolder = GetFakturaInstallDir();
  if (!FakturaFolder.isEmpty()) {
    rdoFaktura->setEnabled(true);
    checkRadio(rdoFaktura);
  }

  const auto database = [&](const QString& text, const QString& folder,
                            QString (*lookup)(const QString&, bool&, QString&, QString&, QString&, QString&, bool&,
                                              bool),
                            QString& connection, QString& server, QString& db, QRadioButton* radio) {
    status->setStatus(text);
    if (folder.isEmpty()) return;
    bool online = false, winLogon = false;
    QString user, password;
    connection = lookup(folder, online, server, db, user, password, winLogon, false);
    if (IsLocalServer(server) && TestConnection(connection, 5, false)) {
      radio->setEnabled(true);
      checkRadio(radio);
    }
  };
  database(QStringLiteral("Prøver å koble seg mot Tavlund Prisverk versjon 1, vennligst vent..."),
           GetPrisverkInstallDir(), GetPrisverkConnection, PrisverkConnectionString, PrisverkServer,
           PrisverkDatabase, rdoKalk);
  database(QStringLiteral("Prøver å koble seg mot Tavlund Prisverk versjon 2, vennligst vent..."),
           GetPrisverk2InstallDir(), GetPrisverk2Connection, Prisverk2ConnectionString, Prisverk2Server,
           Prisverk2Database, rdoKalk2);
  database(QStringLiteral("Prøver å koble seg mot Tavlund Total, vennligst vent..."), GetTotalBinDir(),
           GetTotalConnection, TotalConnectionString, TotalServer, TotalDatabase, rdoTLT);

  if (!rdoFaktura->isEnabled() && !rdoKalk->isEnabled() && !rdoKalk2->isEnabled() && !rdoTLT->isEnabled()) {
    btnBackup->setEnabled(false);
    btnRestore->setEnabled(false);
  }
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
      return;
    }
  });
}

bool TfrmMain::askOverwrite(const QString& target) {
  if (OverwriteTarget || !QFileInfo::exists(target)) return true;
  return ui::dialogs().ask(QStringLiteral("Filen eksisterer allerede. Ønsker du å overskrive?"), kWarningCaption,
                           ui::Buttons::YesNo, ui::Icon::None) == ui::Answer::Yes;
}

QString TfrmMain::BackupTotal(const QString& target) { return backupDatabase(totalProduct(), target); }
QString TfrmMain::BackupPrisverk(const QString& target) { return backupDatabase(prisverkProduct(), target); }
QString TfrmMain::BackupPrisverk2(const QString& target) { return backupDatabase(prisverk2Product(), target); }

QString TfrmMain::backupDatabase(const DatabaseProduct& product, const QString& target) {
  lastBackupSucceeded_ = false;
  // An existing archive stays until the new one is complete: the archive is written beside it and
  // renamed over it when closed, so a failing backup never leaves the user without one.
  if (!askOverwrite(target)) return kBackupCancelled;

  QString staging;
  bool temporary = false;
  const auto stage = [&] {
    const QString backupDir = GetSqlServerBackupDir(GetServerInstanceName(product.server));
    const QString dataDir = product.dataDir();
    if (isExistingFolder(backupDir)) {
      staging = backupDir;
    } else if (isExistingFolder(dataDir)) {
      staging = dataDir;
    } else {
      temporary = true;
      staging = makeTemporaryFolder();
    }
    removeStale(machine::joinPath(staging, product.member));
  };
  const auto cleanUp = [&] {
    if (temporary && !staging.isEmpty()) DeleteDirectoryTree(staging);
    EndBusy();
  };

  if (product.stagingBeforeCatch) {
    try {
      stage();
    } catch (...) {
      cleanUp();
      throw;
    }
  }
  BeginBusy();
  QString result = kBackupDone;
  try {
    if (!product.stagingBeforeCatch) stage();
    const QString backupFile = machine::joinPath(staging, product.member);
    {
      auto connection = mssql::openConnection(product.connectionString);
      connection->exec("BACKUP DATABASE " + product.database + " TO DISK = " + sqlText(backupFile));
      connection->close();
    }
    archive::ZipArchive zip;
    zip.onOverallProgress = [this](double percent) { ArchiverOverallProgress(percent); };
    zip.setFileName(target);
    zip.create();
    zip.setBaseDir(staging);
    zip.setStorePath(archive::StorePath::RelativePath);
    zip.setOverwriteMode(archive::OverwriteMode::IfNewer);
    if (zip.addFiles(product.member) == 0)
      throw Failure("Databaseserveren laget ingen sikkerhetskopi av databasen " + product.database + " i \"" +
                    staging + "\". Sikkerhetskopien er ikke laget.");
    if (product.radio == rdoTLT) {
      const QString documents = GetDocumentFolder(TotalConnectionString);
      // An empty lookup or the root folder would take the whole disk.
      if (!documents.isEmpty() && machine::excludeTrailingSlash(documents) != u"/") {
        zip.setBaseDir(documents);
        zip.setStorePath(archive::StorePath::RelativePath);
        zip.setOverwriteMode(archive::OverwriteMode::IfNewer);
        zip.addFiles(QStringLiteral("*.*"));
      }
    }
    zip.close();
    lastBackupSucceeded_ = true;
  } catch (...) {
    result = ui::exceptionMessage(std::current_exception());
  }
  cleanUp();
  return result;
}

QString TfrmMain::BackupFaktura(const QString& target) {
  lastBackupSucceeded_ = false;
  if (!askOverwrite(target)) return kBackupCancelled;
  QString result = kBackupDone;
  BeginBusy();
  try {
    const QString folder = GetFakturaInstallDir();
    // An empty folder would mean the current directory.
    if (folder.trimmed().isEmpty())
      throw Failure(QStringLiteral("Finner ikke installasjonsmappen til Tavlund Devared. Sikkerhetskopien er ikke laget."));
    archive::ZipArchive zip;
    zip.onOverallProgress = [this](double percent) { ArchiverOverallProgress(percent); };
    zip.setFileName(target);
    zip.create();
    zip.setBaseDir(folder);
    zip.setStorePath(archive::StorePath::FullPathWithDrive);
    zip.exclusionMasks = kFakturaExclusions;
    zip.fileMasks = {QStringLiteral("*.*")};
    zip.addFiles();
    zip.close();
    lastBackupSucceeded_ = true;
  } catch (...) {
    result = ui::exceptionMessage(std::current_exception());
  }
  EndBusy();
  return result;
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
    const QString extension = machine::extractFileExt(text).toUpper();
    const QString prisverkRefusal =
        QStringLiteral("Kan ikke legge tilbake en Tavlund Prisverk sikkerhetskopi uten gyldig tilkobling");
    const QString prisverkQuestion =
        QStringLiteral("Dette vil overskrive dine data i Tavlund Prisverk. Er du sikker på at du vil fortsette?");
    const QString totalRefusal =
        QStringLiteral("Kan ikke legge tilbake en Tavlund Total sikkerhetskopi uten gyldig tilkobling");
    const struct {
      const char* ext;
      QRadioButton* radio;
      void (TfrmMain::*restore)(const QString&);
      QString refusal;
      QString question;
    } rows[] = {
        {".TTB", rdoTLT, &TfrmMain::RestoreTotal, totalRefusal,
         QStringLiteral("Dette vil overskrive dine data i Tavlund Total. Er du sikker på at du vil fortsette?")},
        {".TKB", rdoKalk, &TfrmMain::RestorePrisverk, prisverkRefusal, prisverkQuestion},
        {".TPVB", rdoKalk2, &TfrmMain::RestorePrisverk2, prisverkRefusal, prisverkQuestion},
        {".TFB", rdoFaktura, &TfrmMain::RestoreFaktura,
         QStringLiteral("Kan ikke legge tilbake en Tavlund Devared sikkerhetskopi når programmet ikke er installert"),
         QStringLiteral("Dette vil overskrive dine data i Tavlund Devared. Er du sikker på at du vil fortsette?")},
        {".MDF", rdoTLT, &TfrmMain::RestoreTotalBackupFile, totalRefusal,
         QStringLiteral("Dette vil overskrive dine data i Tavlund Totalt. Er du sikker på at du vil fortsette?")},
    };
    for (const auto& row : rows) {
      if (extension != QLatin1String(row.ext)) continue;
      if (!row.radio->isEnabled()) {
        ui::dialogs().message(row.refusal, ui::Icon::Information, QStringLiteral("Informasjon"));
        return;
      }
      if (ui::dialogs().ask(row.question, kWarningCaption, ui::Buttons::YesNo, ui::Icon::Warning) == ui::Answer::Yes)
        (this->*row.restore)(text);
      return;
    }
    ui::dialogs().message(QStringLiteral(
        "Filformatet på sikkerhetskopien er ikke kjent for programmet, og kan ikke fortsette."));
  });
}

// Copies the extracted backup file into the server's own folder; the copy must be this backup,
// never one left there by an earlier run.
static void copyForServer(const QString& source, const QString& target) {
  removeStale(target);
  if (!QFile::copy(source, target))
    throw Failure("Kan ikke kopiere \"" + source + "\" til \"" + target + "\". Sikkerhetskopien er ikke lagt tilbake.");
}

void TfrmMain::RestoreTotalBackupFile(const QString& fileName) {
  BeginBusy();
  try {
    auto master = mssql::openConnection(masterConnectionString(TotalConnectionString, TotalDatabase));
    endServerProcesses(*master, TotalDatabase);
    master->exec("RESTORE DATABASE " + TotalDatabase + " FROM DISK = " + sqlText(fileName) + " WITH REPLACE");
    ui::dialogs().message(kRestoreDone);
    master->close();
  } catch (...) {
    EndBusy();
    throw;
  }
  EndBusy();
}

void TfrmMain::RestorePrisverk(const QString& fileName) { restoreDatabase(prisverkProduct(), fileName); }
void TfrmMain::RestorePrisverk2(const QString& fileName) { restoreDatabase(prisverk2Product(), fileName); }

void TfrmMain::restoreDatabase(const DatabaseProduct& product, const QString& fileName) {
  BeginBusy();
  QString temp;
  try {
    temp = makeTemporaryFolder();
    archive::ZipArchive zip;
    zip.onOverallProgress = [this](double percent) { ArchiverOverallProgress(percent); };
    zip.setFileName(fileName);
    zip.open();
    const std::vector<archive::Member> members = zip.findMembers(product.member);
    if (members.empty())
      throw Failure("Sikkerhetskopien \"" + fileName + "\" inneholder ikke databasefilen " + product.member + ".");
    const QString extracted = machine::joinPath(
        members.back().storedFolder.isEmpty() ? temp : machine::joinPath(temp, members.back().storedFolder),
        product.member);
    zip.setBaseDir(temp);
    zip.setOverwriteMode(archive::OverwriteMode::Always);
    zip.extractFiles(QStringLiteral("*.*"));
    zip.close();

    QString serverFile = extracted;
    QString folder = GetSqlServerBackupDir(GetServerInstanceName(product.server));
    if (!isExistingFolder(folder)) folder = product.dataDir();
    if (isExistingFolder(folder)) {
      serverFile = machine::joinPath(folder, product.member);
      copyForServer(extracted, serverFile);
    }

    auto master = mssql::openConnection(masterConnectionString(product.connectionString, product.database));
    endServerProcesses(*master, product.database);
    master->exec("RESTORE DATABASE " + product.database + " FROM DISK = " + sqlText(serverFile) + " WITH REPLACE");
    master->close();
    DeleteDirectoryTree(temp);
    temp.clear();
    ui::dialogs().message(kRestoreDone);
  } catch (...) {
    if (!temp.isEmpty()) DeleteDirectoryTree(temp);
    EndBusy();
    throw;
  }
  EndBusy();
}

QString TfrmMain::GetTotalDocumentFolder(const QString& connectionString) {
  try {
    auto connection = mssql::openConnection(connectionString);
    const data::ResultSet rows =
        connection->query(QStringLiteral("SELECT info FROM tl_system WHERE beskrivelse='DokumentKatalog'"));
    connection->close();
    QString folder;
    if (rows.rows.isEmpty())
      folder = machine::resolveCaseInsensitive(machine::joinPath(GetTotalInstallDir(), "data/dokumenter"));
    else
      folder = rows.rows.front().value(0).toString();
    if (folder.isEmpty()) return {};
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return {};
    return folder;
  } catch (const std::exception&) {
    return {};
  }
}

void TfrmMain::RestoreTotal(const QString& fileName) { restoreTotal(fileName); }

void TfrmMain::restoreTotal(const QString& fileName) {
  static const QString kMember = QStringLiteral("TLTBase.mdf");
  BeginBusy();
  QString documents;
  QString temp;
  std::unique_ptr<data::Connection> master;
  bool singleUser = false;
  std::exception_ptr failure;
  try {
    temp = makeTemporaryFolder();
    archive::ZipArchive zip;
    zip.onOverallProgress = [this](double percent) { ArchiverOverallProgress(percent); };
    zip.setFileName(fileName);
    zip.open();
    const std::vector<archive::Member> members = zip.findMembers(kMember);
    if (members.empty())
      throw Failure("Sikkerhetskopien \"" + fileName + "\" inneholder ikke databasefilen " + kMember + ".");
    const QString storedFolder = members.back().storedFolder;

    QString folder = GetTotalDocumentFolder(TotalConnectionString);
    if (!folder.isEmpty()) QFile::remove(machine::joinPath(folder, kMember));
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      ui::dialogs().message(
          QStringLiteral("Standard plassering for tilleggsdokumenter ikke funnet!\nVennligst velg plassering selv."));
      ui::FileDialogSpec request;
      request.fileName = QStringLiteral("Vennligst velg dokumentplassering...");
      const auto choice = ui::dialogs().saveFile(request);
      if (!choice) {
        ui::dialogs().message(QStringLiteral("Tilbakelegging av sikkerhetskopi avbrutt!"));
        throw Cancelled{};
      }
      folder = machine::includeTrailingSlash(machine::extractFileDir(choice->fileName));
    }
    documents = folder;

    zip.fileMasks = {QStringLiteral("*.*")};
    zip.exclusionMasks.clear();
    zip.setBaseDir(documents);
    zip.setOverwriteMode(archive::OverwriteMode::Always);
    zip.extractFiles();
    zip.close();

    const QString extracted = machine::joinPath(
        storedFolder.isEmpty() ? documents : machine::joinPath(documents, storedFolder), kMember);
    QString serverFile = extracted;
    QString serverFolder = GetSqlServerBackupDir(GetServerInstanceName(TotalServer));
    if (!isExistingFolder(serverFolder)) serverFolder = GetTotalDataDir();
    if (isExistingFolder(serverFolder)) {
      serverFile = machine::joinPath(serverFolder, kMember);
      copyForServer(extracted, serverFile);
    }

    master = mssql::openConnection(masterConnectionString(TotalConnectionString, TotalDatabase));
    master->exec("ALTER DATABASE " + TotalDatabase + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE ");
    singleUser = true;
    master->exec("RESTORE DATABASE " + TotalDatabase + " FROM DISK = " + sqlText(serverFile) + " WITH REPLACE");
    endServerProcesses(*master, TotalDatabase);
    master->exec("ALTER DATABASE " + TotalDatabase + " SET MULTI_USER ");
    singleUser = false;

    DeleteDirectoryTree(temp);
    temp.clear();
    QFile::remove(machine::joinPath(documents, kMember));
    ui::dialogs().message(kRestoreDone);
  } catch (const Cancelled&) {
    // the user cancelled the choice of the documents folder: nothing was changed
  } catch (...) {
    failure = std::current_exception();
  }

  // Clean-up: a database left in single-user mode would lock out its users.
  if (singleUser && master) {
    try {
      master->exec("ALTER DATABASE " + TotalDatabase + " SET MULTI_USER ");
    } catch (...) {
    }
  }
  if (master) master->close();
  if (!temp.isEmpty()) DeleteDirectoryTree(temp);
  if (!documents.isEmpty()) {
    try {
      auto connection = mssql::openConnection(TotalConnectionString);
      connection->exec("UPDATE tl_system SET info = " + sqlText(documents) + " WHERE beskrivelse = 'DokumentKatalog' ");
      connection->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  EndBusy();
  if (failure) std::rethrow_exception(failure);
}

void TfrmMain::RestoreFaktura(const QString& fileName) {
  BeginBusy();
  try {
    archive::ZipArchive zip;
    zip.onOverallProgress = [this](double percent) { ArchiverOverallProgress(percent); };
    zip.setFileName(fileName);
    zip.open();
    zip.setBaseDir(QString());  // every member goes back to the absolute path it was stored with
    zip.setOverwriteMode(archive::OverwriteMode::Always);
    zip.extractFiles(QStringLiteral("*.*"));
    zip.close();
    ui::dialogs().message(kRestoreDone);
  } catch (...) {
    EndBusy();
    throw;
  }
  EndBusy();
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
      throw Failure("Kan ikke åpne hjelpefilen \"" + file + "\".");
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
