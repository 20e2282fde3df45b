#pragma once
// TLBackup's main window: the product choice, backup target, menus and the busy state; detection,
// backups and restores are units of their own that it calls.
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <optional>

#include "backup/busy.h"
#include "backup/products.h"
#include "platform/ui/wait_cursor.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class TfrmAbout;
namespace tlbackup {
struct BackupResult;
}

class TfrmMain : public QMainWindow, public tlbackup::Busy {
  Q_OBJECT

 public:
  // Exit codes of an unattended run.
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailed = 1;
  static constexpr int kExitInvalidParameters = 2;

  explicit TfrmMain(QWidget* owner = nullptr);
  ~TfrmMain() override;

  // Two parameters or more after the program's path make an unattended run.
  static bool isUnattendedCommandLine(const QStringList& arguments);

  // Detection results (empty or false until detection has run).
  QString PrisverkConnectionString, PrisverkDatabase, PrisverkServer;
  QString Prisverk2ConnectionString, Prisverk2Database, Prisverk2Server;
  QString TotalConnectionString, TotalDatabase, TotalServer;
  QString FakturaFolder;
  bool OverwriteTarget = false;
  bool Unattended = false;
  bool FormShown = false;
  bool FormActivated = false;

  // The command line ProcessCommandLine reads; the application's unless a test sets one.
  void setArguments(const QStringList& arguments) { arguments_ = arguments; }
  // How an unattended run ends the program; QCoreApplication::exit unless a test sets one.
  void setTerminate(std::function<void(int)> terminate) { terminate_ = std::move(terminate); }
  // The program's exit code: set by an unattended run, 0 otherwise.
  int exitCode() const { return exitCode_; }
  // Whether the last backup wrote its archive.
  bool lastBackupSucceeded() const { return lastBackupSucceeded_; }

  QString ReadBackupTargetPath();
  bool WriteBackupTargetPath(const QString& folder);
  // The proposed target in folder: ".../Sikkerhetskopi_TavlundTotal_dd-MM-yyyy.ttb".
  static QString defaultTargetName(const QString& folder);

  // Checks a radio button from code; its click handler runs when it was unchecked.
  void checkRadio(QRadioButton* radio);
  // Leaves no radio button checked.
  void uncheckAllRadios();

  QString BackupTotal(const QString& target);
  QString BackupPrisverk(const QString& target);
  QString BackupPrisverk2(const QString& target);
  QString BackupFaktura(const QString& target);
  void BeginBusy() override;
  void EndBusy() override;
  void progress(double percent) override;

  void RestoreTotalBackupFile(const QString& fileName);
  void RestoreTotal(const QString& fileName);
  void RestorePrisverk(const QString& fileName);
  void RestorePrisverk2(const QString& fileName);
  void RestoreFaktura(const QString& fileName);
  QString GetTotalDocumentFolder(const QString& connectionString);

  // Components by their names.
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* tabBackup = nullptr;
  QWidget* tabRestore = nullptr;
  QRadioButton* rdoTLT = nullptr;
  QRadioButton* rdoKalk2 = nullptr;
  QRadioButton* rdoKalk = nullptr;
  QRadioButton* rdoFaktura = nullptr;
  QLineEdit* edtBackupTarget = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPushButton* btnBackup = nullptr;
  QLineEdit* edtRestoreFilename = nullptr;
  QPushButton* btnBrowseToBackup = nullptr;
  QPushButton* btnRestore = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QMenu* Fil1 = nullptr;
  QAction* Avslutt1 = nullptr;
  QMenu* Hjelp1 = nullptr;
  QAction* Hjelp2 = nullptr;
  QAction* Om1 = nullptr;

  // The detection results as the backups and restores take them.
  tlbackup::Installation installation() const;
  QRadioButton* radioFor(tlbackup::Product product) const;

  QString helpFile() const { return helpFile_; }
  // The about box's value lines from the detection results.
  void fillAboutBox(TfrmAbout& box) const;

 public slots:
  void FormShow();
  void FormActivate();
  void FormClose();
  void ProcessCommandLine();
  void rdoTLTClick();
  void rdoKalkClick();
  void rdoKalk2Click();
  void rdoFakturaClick();
  void btnBrowseClick();
  void btnBrowseToBackupClick();
  void btnBackupClick();
  void btnRestoreClick();
  void Avslutt1Click();
  void Hjelp2Click();
  void Om1Click();
  void ArchiverOverallProgress(double percent);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildWindow();
  void buildMenus();
  void renameTarget(const QString& extension, const QString& namePart, const QString& replaces1,
                    const QString& replaces2);
  void detect();
  QString backupDatabase(const tlbackup::DatabaseProduct& product, const QString& target);
  QString keepResult(const tlbackup::BackupResult& result);

  QString helpFile_;
  QString initialFolder_;
  QStringList arguments_;
  std::function<void(int)> terminate_;
  int exitCode_ = kExitOk;
  bool lastBackupSucceeded_ = false;
  std::optional<ui::WaitCursor> busyCursor_;  // held from BeginBusy to EndBusy
  void setBusyControlsEnabled(bool enabled);
};

extern TfrmMain* frmMain;
