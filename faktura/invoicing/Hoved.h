#pragma once
// Devared's main window: the MDI frame with the menus, tool bar and button panel, the owner of
// the one connection to the invoice database and of the company record.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "faktura/invoicing/okFakturaData.h"
#include "platform/data/sqlite_connection.h"
#include "platform/ui/window.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class TfrmFaktura;
struct GiroKilde;
class TfrmNyVare;

namespace bilag {
enum class Bilagsart;
}
namespace bilagskommandoer {
struct Hoved;
}
namespace bilagslister {
struct Hoved;
}
namespace data {
class Dataset;
}
namespace Ui {
class TfrmHoved;
}

class TfrmHoved : public ui::Window<QMainWindow> {
  Q_OBJECT

 public:
  explicit TfrmHoved(QWidget* parent = nullptr);
  ~TfrmHoved() override;

  // The start-up: data folder, connection, schema steps, company tables. A failure is reported
  // ("TfrmHoved::FormCreate: ...") and answered false: the program must end. An exception outside
  // the class library is reported with its fixed sentence and the program goes on (true).
  bool FormCreate();

  // Read-only and edit state of the voucher commands (and, once it exists, of the invoice window).
  void IkkeEndreFaktura();
  void TillatEndreFaktura();

  // Postal-code table: the start-up check and the import from a file. A file the start-up could
  // not import has its version recorded, so it is not tried again (the menu command still can).
  void SjekkPostnummer();
  void ImporterPostnummer(const QString& fileName, bool atStartUp = false);

  data::SqliteConnection* connection() const { return ADOConnection1.get(); }
  QMdiArea* mdiArea() const;
  QMdiSubWindow* frmFaktura() const { return frmFaktura_; }
  // The invoice window itself (inside its MDI frame), nullptr before the first show.
  TfrmFaktura* fakturaVindu() const { return fakturaVindu_; }

  int AktivBedriftID = 1;
  bool Avslutter = false;
  bool KontaktDbTilkoblet = false;
  // Nobody can answer a window (a run without a display): the first show does not wait for the
  // settings of a company without a name.
  bool Uovervaket = false;
  // The contact module's customer-number lookup, handed to the invoice window when it is made.
  KontaktKundeOppslag kontaktOppslag;
  QString ProgramVersjon;
  QString ProgramVersjonKort;

  data::Dataset* adotBedrift = nullptr;

  QAction *actNyFaktura = nullptr, *actLagreFaktura = nullptr, *actEndreFaktura = nullptr, *actnyVare = nullptr,
          *actEndreVare = nullptr, *actSlettVare = nullptr, *actSkrivUt = nullptr, *actAvslutt = nullptr,
          *actPurring1 = nullptr;
  // The most recent line editor.
  QPointer<TfrmNyVare> frmNyVare;

  // The catch rule of a handler with an error report: an exception of the class library
  // (std::exception here) shows "TfrmHoved::<handler>: ", its message and one blank; any other
  // shows the fixed sentence `other` after the same prefix or, where the handler passes it on
  // (nullptr), reaches the application's standard error dialog. False when the body failed.
  static bool guardHandler(const QString& handler, const char* other, const std::function<void()>& body);

  // The contact register in place of the customer register while the company takes its customers
  // from Tavlund Total; false (nothing shown) when it does not.
  bool VisKontaktregister();
  // What the voucher lists use of this window: the connection, the company, the hand-over.
  bilagslister::Hoved listeHoved();
  // Selects the PDF printer, takes "*", ">", "<", "|" and "?" out of the path and writes the
  // printer's values; "" (after telling the user) when the PDF printer is missing.
  QString VelgPdfSkriver(const QString& path);

 protected:
  void firstShown() override { FormShow(); }
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The action, menu and button tables, which name the handlers below.
  struct Tabeller;

  // Handlers with a body of their own.
  void actAvsluttExecute();
  void mnuOppdaterPostnummerClick();
  void Hjelp2Click();
  void Innstillinger1Click();
  void Skrivutnye1Click() {}
  void mnuTilbakemeldingsskjemaClick();
  void mnuSendtilinkassofirmaClick();
  // A started installer ends the program.
  void mnuUpdateProgramClick();
  void Fakturaliste1Click();
  void mnuUtestaendeClick();
  void Ubetaltefakturaer1Click();
  void mnuKreditnotalisteClick();
  void mnuPurreListeClick();
  void FraTavlundTotalClick();
  // The registers and the about box.
  void Kunderegister1Click();
  void Vareregister1Click();
  void Om1Click();

  // The current voucher on paper and as PDF.
  void actSkrivUtExecute();
  void btnLagreSomPdfClick();

  // The search, the period reports and the customer and product list printouts.
  void Sk1Click();
  void Fakturajournal1Click();
  void Fakturertkreditert1Click();
  void mnuOmsetningClick();
  void mnuKundelisteClick();
  void mnuVareregisterClick();

  // Imports: customers from a text file, price quotes of Tavlund Prisverk 1 and 2, customers and
  // products of Yrkesbua Devared, and the calculation program's material and price lists.
  void mnuKundeImportClick();
  void mnuPristilbudFraPrisverk2Click();
  void mnuPristilbudFraPrisverkClick();
  void mnuImportFraYrkesbuaFakturaClick();
  void mnuMateriallistempriserClick();
  void mnuPriserClick();
  // Adds the items of a chosen list file to the current voucher; failures end it silently.
  void importerKalkyle(const QString& filter);

  // The voucher commands, routed to their unit: a new invoice, saving, editing; a new, changed
  // and deleted line.
  void actNyFakturaExecute();
  void actLagreFakturaExecute();
  // The save; false when a check refused it (the voucher stays in its edit).
  bool LagreFaktura();
  // The hand-over of the lists: a voucher being edited is saved first; false when that was
  // refused and the edited voucher is still shown.
  bool VisBilagFraListe(int fakturaId);
  void actEndreFakturaExecute();
  void actnyVareExecute();
  void actEndreVareExecute();
  void actSlettVareExecute();
  // Vouchers made from the one the invoice window shows, and its deletion.
  void mnuPurring1Click();
  void mnuPurring2Click();
  void mnuPurring3Click();
  void mnuInkassoVarselClick();
  void mnuKrediteraktivfakturaClick();
  void mnuNyKreditnotaClick();
  void mnuKopierFakturaClick();
  void mnuSlettFakturaClick();
  // The copy of the voucher shown, then shown itself; a failure is reported here (false) and
  // changes nothing.
  bool KopierFaktura2();

  void buildActions();
  void buildMenus();
  void buildToolBar();
  void buildButtonPanel();
  // Runs a handler inside the guard its table row names.
  void run(const char* handler, bool report, const char* other, const std::function<void()>& body);
  QAction* item(const char* name) const;

  void FormShow();
  void FormResize();
  void FormDestroy();
  void createInvoiceWindow();
  // The settings dialog, modal, kept with this window; at start-up placed by the client height.
  void visInnstillinger(bool vedStart);
  GiroKilde giroKilde() const;

  const int DbVersjon = 11;
  QString HelpFile;
  std::unique_ptr<data::SqliteConnection> ADOConnection1;
  data::Dataset* adotFakturaTeller = nullptr;
  data::Dataset* tblKunder = nullptr;

  std::unique_ptr<Ui::TfrmHoved> ui;
  QMdiSubWindow* frmFaktura_ = nullptr;
  TfrmFaktura* fakturaVindu_ = nullptr;
  QList<QAction*> shortcutItems_;

  // The four reminder commands.
  void lagPurring(bilag::Bilagsart art);
  // What the voucher commands use of this window.
  bilagskommandoer::Hoved kommandoer();
};
