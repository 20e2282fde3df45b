#pragma once
// TLBackup's main window: the product choice, backup target, menus and the busy state; detection,
// backups and restores are units of their own that it calls.
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "backup/busy.h"
#include "backup/products.h"
#include "platform/ui/throttled_progress.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window.h"

class QAction;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TfrmAbout;
namespace tlbackup {
struct BackupResult;
}
namespace Ui {
class TfrmMain;
}

class TfrmMain : public ui::Window<QMainWindow>, public tlbackup::Busy {
  Q_OBJECT

 public:
  // Exit codes of an unattended run.
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailed = 1;
  static constexpr int kExitInvalidParameters = 2;

  explicit TfrmMain(QWidget* owner = nullptr);
  ~TfrmMain() override;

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
  QTabWidget* PageControl1() const;
  QWidget* tabBackup() const;
  QWidget* tabRestore() const;
  QRadioButton* rdoTLT() const;
  QRadioButton* rdoKalk2() const;
  QRadioButton* rdoKalk() const;
  QRadioButton* rdoFaktura() const;
  QLineEdit* edtBackupTarget() const;
  QPushButton* btnBrowse() const;
  QPushButton* btnBackup() const;
  QLineEdit* edtRestoreFilename() const;
  QPushButton* btnBrowseToBackup() const;
  QPushButton* btnRestore() const;
  QProgressBar* ProgressBar() const { return progressBar_; }
  QMenu* Fil1() const { return fil1_; }
  QAction* Avslutt1() const { return avslutt1_; }
  QMenu* Hjelp1() const { return hjelp1_; }
  QAction* Hjelp2() const { return hjelp2_; }
  QAction* Om1() const { return om1_; }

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
  void buildMenus();
  // The product whose button is checked; none when none is.
  std::optional<tlbackup::Product> checkedProduct() const;
  void renameTarget(tlbackup::Product product);
  void detect();
  QString backup(tlbackup::Product product, const QString& target);
  QString keepResult(const tlbackup::BackupResult& result);

  std::unique_ptr<Ui::TfrmMain> ui;
  QProgressBar* progressBar_ = nullptr;  // moved into the status bar at show time
  std::optional<ui::ThrottledProgress> progressPaint_;
  QMenu* fil1_ = nullptr;
  QAction* avslutt1_ = nullptr;
  QMenu* hjelp1_ = nullptr;
  QAction* hjelp2_ = nullptr;
  QAction* om1_ = nullptr;
  QString helpFile_;
  QString initialFolder_;
  QStringList arguments_;
  std::function<void(int)> terminate_;
  int exitCode_ = kExitOk;
  bool lastBackupSucceeded_ = false;
  QString lastLeftOut_;                       // what the last backup's archive does not hold, one line
  std::optional<ui::WaitCursor> busyCursor_;  // held from BeginBusy to EndBusy
  // Products detection refused because their database is single-user, with the database's name.
  std::map<tlbackup::Product, QString> singleUser_;
  void setBusyControlsEnabled(bool enabled);
};

extern TfrmMain* frmMain;
