#pragma once
// Devared's main window: the MDI frame with the menus, tool bar and button panel, the owner of
// the one connection to the invoice database and of the company record.
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "platform/data/sqlite_connection.h"

class QAction;
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace data {
class Dataset;
}

class TfrmHoved : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmHoved(QWidget* parent = nullptr);
  ~TfrmHoved() override;

  // The start-up: data folder, connection, schema steps, company tables. A failure is reported
  // ("TfrmHoved::FormCreate: ...") and answered false: the program must end.
  bool FormCreate();

  // Read-only and edit state of the voucher commands (and, once it exists, of the invoice window).
  void IkkeEndreFaktura();
  void TillatEndreFaktura();

  // Postal-code table: the start-up check and the import from a file.
  void SjekkPostnummer();
  void ImporterPostnummer(const QString& fileName);

  data::SqliteConnection* connection() const { return ADOConnection1.get(); }
  QMdiArea* mdiArea() const { return mdiArea_; }
  QMdiSubWindow* frmFaktura() const { return frmFaktura_; }

  int AktivBedriftID = 1;
  bool BetaltEndret = false;
  bool Avslutter = false;
  bool KontaktDbTilkoblet = false;
  QString ProgramVersjon;
  QString ProgramVersjonKort;
  const int DbVersjon = 11;
  QString HelpFile;

  std::unique_ptr<data::SqliteConnection> ADOConnection1;
  data::Dataset* adotBedrift = nullptr;
  data::Dataset* adotFakturaTeller = nullptr;

  QAction *actNyFaktura = nullptr, *actLagreFaktura = nullptr, *actEndreFaktura = nullptr,
          *actnyVare = nullptr, *actEndreVare = nullptr, *actSlettVare = nullptr, *actSkrivUt = nullptr,
          *actAvslutt = nullptr, *actPurring1 = nullptr;

  // The catch rule of a handler with an error report: an exception of the class library
  // (std::exception here) shows "TfrmHoved::<handler>: ", its message and one blank; any other
  // shows the fixed sentence `other` after the same prefix or, where the handler passes it on
  // (nullptr), reaches the application's standard error dialog. False when the body failed.
  static bool guardHandler(const QString& handler, const char* other, const std::function<void()>& body);

  // Handlers with a body of their own.
  void actAvsluttExecute();
  void mnuOppdaterPostnummerClick();
  void Hjelp2Click();
  void Innstillinger1Click();
  void Skrivutnye1Click() {}

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildActions();
  void buildMenus();
  void buildToolBar();
  void buildButtonPanel();
  // Runs a handler inside the guard its table row names.
  void run(const QString& handler, bool report, const char* other, const std::function<void()>& body);
  QAction* item(const char* name) const;

  void FormShow();
  void FormResize();
  void FormDestroy();
  void createInvoiceWindow();

  QToolBar* CoolBar1 = nullptr;
  QFrame* Panel1 = nullptr;
  QMdiArea* mdiArea_ = nullptr;
  QMdiSubWindow* frmFaktura_ = nullptr;
  bool shown_ = false;
  QList<QAction*> shortcutItems_;
};
