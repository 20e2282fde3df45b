/*
 * Serves as the main window of an invoicing program. It builds its actions, menu bar, tool bar and
 * left button panel from four static tables, opens the database and the active company's rows at
 * start-up, hosts one invoice sub-window in the MDI area, and sends each command to a dialog or to
 * the voucher command unit. The tables are read in the constructor's order: actions first, since
 * menu items and buttons find their action by object name through item(). FormCreate fills the
 * shared state that the other methods use: the connection, the company and counter datasets, and
 * the invoice window. FormShow then creates the window, and FormDestroy takes it all down in
 * order. Every handler runs inside a guard that turns an exception into an error report or the
 * standard dialog.
 */
#include "faktura/invoicing/Hoved.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>

#include "faktura/invoicing/AboutBox.h"
#include "faktura/invoicing/Bilagskommandoer.h"
#include "faktura/invoicing/Bilagskopi.h"
#include "faktura/invoicing/Bilagsutskrift.h"
#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/HovedPostnummer.h"
#include "faktura/invoicing/HovedSkjema.h"
#include "faktura/invoicing/HovedTilstand.h"
#include "faktura/invoicing/IkkeBetalt.h"
#include "faktura/invoicing/Innstillinger.h"
#include "faktura/invoicing/KundeRegister.h"
#include "faktura/invoicing/Kundereskontro.h"
#include "faktura/invoicing/NyVare.h"
#include "faktura/invoicing/Progress.h"
#include "faktura/invoicing/Purringer.h"
#include "faktura/invoicing/Sok.h"
#include "faktura/invoicing/VareRegister.h"
#include "faktura/invoicing/formFakturertKreditert.h"
#include "faktura/invoicing/formJournal.h"
#include "faktura/invoicing/formKreditnotaliste.h"
#include "faktura/invoicing/formOmsetning.h"
#include "faktura/invoicing/formUtestaende.h"
#include "faktura/invoicing/formUtskriftAvKundeliste.h"
#include "faktura/invoicing/formUtskriftAvVareliste.h"
#include "faktura/invoicing/okFaktura.h"
#include "faktura/invoicing/ui_Hoved.h"
#include "faktura/links/ImportFraPrisverk.h"
#include "faktura/links/ImportFraTavlundTotal.h"
#include "faktura/links/ImportFraYrkFakt.h"
#include "faktura/links/Kalkyleimport.h"
#include "faktura/links/KundeImport.h"
#include "faktura/links/SendTilInkassoselskap.h"
#include "faktura/links/formTilbakemelding.h"
#include "faktura/links/formUpdateProgram.h"
#include "faktura/links/kontaktreg.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/paths.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "platform/machine/textcodec.h"
#include "platform/report/pdfprinter.h"
#include "platform/report/printers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/help.h"
#include "platform/ui/throttled_progress.h"
#include "platform/ui/wait_cursor.h"
#include "shared/Tavlundcommon.h"

namespace {

using Body = void (TfrmHoved::*)();

// Actions of the action list; one without a handler is bound to no control and does nothing.
struct ActionDef {
  // Object name of the action; menu rows and buttons refer to the action by this name.
  const char* name;
  const char* caption;
  // Parsed by QKeySequence; an empty string gives no shortcut.
  const char* shortcut;
  // Enabled state at construction.
  bool enabled;
  // The name that errors are reported under; nullptr leaves the action unconnected.
  const char* handler;
  bool report;  // error report under the handler's name, else the standard error dialog
  // Member function run inside the guard; a null body with a handler set runs nothing.
  Body body;
  const char* other = nullptr;  // fixed sentence for other exceptions; nullptr: passed on
};

// Decides what buildMenus creates for a row: a submenu, an entry or a separator.
enum class Kind { Menu, Item, Separator };

// The main menu in order; an item bound to an action takes its caption, shortcut and state.
struct ItemDef {
  Kind kind;
  // Becomes the object name of the entry's QAction (for a menu, of its menuAction), so item()
  // finds menus as well as entries.
  const char* name;
  // Must name a Menu row that appears earlier in the table: buildMenus looks parents up in a hash
  // that it fills as it goes.
  const char* parent;  // "" for the menu bar
  // nullptr for rows bound to an action, which take the action's text instead.
  const char* caption;
  // An invisible entry is still created, linked and findable by item().
  bool visible;
  // Name of a row in kActions; when set, the handler fields of the row are not used.
  const char* action;
  const char* handler;
  // As in ActionDef: error report under the handler's name, or the standard error dialog.
  bool report;
  Body body;
  const char* other = nullptr;  // fixed sentence for other exceptions; nullptr: passed on
};

// Short aliases that keep the rows of kItems on few lines.
constexpr Kind M = Kind::Menu, I = Kind::Item, S = Kind::Separator;

// Buttons of the left panel and the tool bar: bound to an action, or with a caption and handler.
struct ButtonDef {
  // For panel rows this must match a QToolButton already placed in Panel1 by the form; tool bar
  // buttons are created under this name.
  const char* name;
  // When set, the button mirrors this action and its caption, handler and body are not used.
  const char* action;
  const char* caption;
  // Also the key bodyOf uses to borrow a menu item's body when the row has none.
  const char* handler;
  bool report;
  // Standard style icon set on the button in both cases.
  QStyle::StandardPixmap icon;
  const char* other = nullptr;  // fixed sentence for other exceptions; nullptr: passed on
  Body body = nullptr;          // a handler of the button alone
};

}  // namespace

// The tables name private handlers: they are the window's own.
struct TfrmHoved::Tabeller {
  // Static members of a nested struct of the window, so their initialisers may take the addresses
  // of its private handlers.
  static const ActionDef kActions[];
  static const ItemDef kItems[];
  static const ButtonDef kPanelButtons[];
  static const ButtonDef kToolButtons[];
  // The body of a handler that a button shares with a menu item.
  static Body bodyOf(const char* handler);
};

// Rows become QActions in this order. Save and the three line actions start disabled; the last row
// has no handler and only exists to be found by name.
const ActionDef TfrmHoved::Tabeller::kActions[] = {
    {"actNyFaktura", "Ny faktura", "Ctrl+F", true, "actNyFakturaExecute", true, &TfrmHoved::actNyFakturaExecute,
     "Feil ved opretting av ny faktura."},
    {"actLagreFaktura", "Lagre faktura", "Ctrl+L", false, "actLagreFakturaExecute", true,
     &TfrmHoved::actLagreFakturaExecute, "Feil ved lagring av faktura."},
    {"actEndreFaktura", "Endre faktura", "", true, "actEndreFakturaExecute", true, &TfrmHoved::actEndreFakturaExecute,
     "Kan ikke endre faktura."},
    {"actnyVare", "Ny vare", "Ctrl+N", false, "actnyVareExecute", true, &TfrmHoved::actnyVareExecute,
     "Kan ikke legge til ny vare."},
    {"actEndreVare", "Endre vare", "Ctrl+E", false, "actEndreVareExecute", true, &TfrmHoved::actEndreVareExecute,
     "Feil ved endring av vare."},
    {"actSlettVare", "Slett vare", "Ctrl+S", false, "actSlettVareExecute", true, &TfrmHoved::actSlettVareExecute,
     "Feil ved sletting av vare."},
    {"actSkrivUt", "Skriv ut", "Ctrl+U", true, "actSkrivUtExecute", true, &TfrmHoved::actSkrivUtExecute},
    {"actAvslutt", "Avslutt", "", true, "actAvsluttExecute", false, &TfrmHoved::actAvsluttExecute},
    {"actPurring1", "1. Purring", "", true, nullptr, false, nullptr},
};

// The menu in display order, each Menu row before its children. A row with neither action nor
// handler gets an entry with no connection.
const ItemDef TfrmHoved::Tabeller::kItems[] = {
    {M, "Devared", "", "Devared", true, nullptr, nullptr, false, nullptr},
    {I, "NyFaktura1", "Devared", nullptr, true, "actNyFaktura", nullptr, false, nullptr},
    {I, "Fakturaliste1", "Devared", "Hent faktura", true, nullptr, "Fakturaliste1Click", true,
     &TfrmHoved::Fakturaliste1Click, "Feil ved visning av fakturaliste."},
    {I, "LagreFaktura1", "Devared", nullptr, true, "actLagreFaktura", nullptr, false, nullptr},
    {I, "EndreFaktura1", "Devared", nullptr, true, "actEndreFaktura", nullptr, false, nullptr},
    {I, "mnuSlettFaktura", "Devared", "Slett faktura", false, nullptr, "mnuSlettFakturaClick", false,
     &TfrmHoved::mnuSlettFakturaClick},
    {I, "mnuKopierFaktura", "Devared", "Lag kopi", true, nullptr, "mnuKopierFakturaClick", false,
     &TfrmHoved::mnuKopierFakturaClick},
    {M, "mnuImport", "Devared", "Import", true, nullptr, nullptr, false, nullptr},
    {I, "mnuPristilbudFraPrisverk", "mnuImport", "Pristilbud fra Tavlund Prisverk 1.x", false, nullptr,
     "mnuPristilbudFraPrisverkClick", false, &TfrmHoved::mnuPristilbudFraPrisverkClick},
    {I, "mnuPristilbudFraPrisverk2", "mnuImport", "Pristilbud fra Tavlund Prisverk 2.x", true, nullptr,
     "mnuPristilbudFraPrisverk2Click", false, &TfrmHoved::mnuPristilbudFraPrisverk2Click},
    {I, "FraTavlundTotal", "mnuImport", "Fra Tavlund Total", false, nullptr, "FraTavlundTotalClick", false,
     &TfrmHoved::FraTavlundTotalClick},
    {I, "mnuImportFraYrkesbuaFaktura", "mnuImport", "Fra YrkesbuaFaktura", false, nullptr,
     "mnuImportFraYrkesbuaFakturaClick", false, &TfrmHoved::mnuImportFraYrkesbuaFakturaClick},
    {I, "mnuKundeImport", "mnuImport", "Kunder fra fil", true, nullptr, "mnuKundeImportClick", false,
     &TfrmHoved::mnuKundeImportClick},
    {M, "Kreditnota1", "Devared", "Kreditnota", true, nullptr, nullptr, false, nullptr},
    {I, "mnuKrediteraktivfaktura", "Kreditnota1", "Krediter aktiv faktura", true, nullptr,
     "mnuKrediteraktivfakturaClick", true, &TfrmHoved::mnuKrediteraktivfakturaClick},
    {I, "mnuNyKreditnota", "Kreditnota1", "Ny", true, nullptr, "mnuNyKreditnotaClick", true,
     &TfrmHoved::mnuNyKreditnotaClick, "Feil ved opretting av ny faktura."},
    {I, "mnuKreditnotaliste", "Kreditnota1", "Liste", true, nullptr, "mnuKreditnotalisteClick", false,
     &TfrmHoved::mnuKreditnotalisteClick},
    {S, "N1", "Devared", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "Innstillinger1", "Devared", "Innstillinger", true, nullptr, "Innstillinger1Click", true,
     &TfrmHoved::Innstillinger1Click, "Feil ved visning av innstillinger."},
    {S, "N4", "Devared", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "Skriverinnstillinger1", "Devared", "Skriver innstillinger", false, nullptr, nullptr, false, nullptr},
    {I, "Skrivut1", "Devared", nullptr, true, "actSkrivUt", nullptr, false, nullptr},
    {I, "Skrivutnye1", "Devared", "Skriv ut nye", false, nullptr, "Skrivutnye1Click", false,
     &TfrmHoved::Skrivutnye1Click},
    {S, "N2", "Devared", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "Avslutt1", "Devared", nullptr, true, "actAvslutt", nullptr, false, nullptr},
    {M, "Varer1", "", "Varer", true, nullptr, nullptr, false, nullptr},
    {I, "Leggtil1", "Varer1", nullptr, true, "actnyVare", nullptr, false, nullptr},
    {I, "Endre1", "Varer1", nullptr, true, "actEndreVare", nullptr, false, nullptr},
    {I, "Slett1", "Varer1", nullptr, true, "actSlettVare", nullptr, false, nullptr},
    {M, "HentfraKalkyle1", "Varer1", "Hent fra Kalkyle", false, nullptr, nullptr, false, nullptr},
    {I, "mnuMateriallistempriser", "HentfraKalkyle1", "Materialliste m/priser", true, nullptr,
     "mnuMateriallistempriserClick", false, &TfrmHoved::mnuMateriallistempriserClick},
    {I, "mnuPriser", "HentfraKalkyle1", "Priser", false, nullptr, "mnuPriserClick", false, &TfrmHoved::mnuPriserClick},
    {M, "Vis1", "", "Vis", true, nullptr, nullptr, false, nullptr},
    {I, "Kunderegister1", "Vis1", "Kunderegister", true, nullptr, "Kunderegister1Click", true,
     &TfrmHoved::Kunderegister1Click},
    {I, "Vareregister1", "Vis1", "Vareregister", true, nullptr, "Vareregister1Click", true,
     &TfrmHoved::Vareregister1Click},
    {I, "Sk1", "Vis1", "Søk", true, nullptr, "Sk1Click", true, &TfrmHoved::Sk1Click},
    {M, "Purring1", "", "Purring / inkasso", true, nullptr, nullptr, false, nullptr},
    {I, "mnuPurring1", "Purring1", "1. purring", true, nullptr, "mnuPurring1Click", true, &TfrmHoved::mnuPurring1Click},
    {I, "mnuPurring2", "Purring1", "2. purring", true, nullptr, "mnuPurring2Click", true, &TfrmHoved::mnuPurring2Click},
    {I, "mnuPurring3", "Purring1", "3. purring", true, nullptr, "mnuPurring3Click", true, &TfrmHoved::mnuPurring3Click},
    {I, "mnuInkassoVarsel", "Purring1", "Inkassovarsel", true, nullptr, "mnuInkassoVarselClick", true,
     &TfrmHoved::mnuInkassoVarselClick},
    {S, "N5", "Purring1", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "mnuSendtilinkassofirma", "Purring1", "Valg av inkassobyrå", true, nullptr, "mnuSendtilinkassofirmaClick",
     false, &TfrmHoved::mnuSendtilinkassofirmaClick},
    {S, "N9", "Purring1", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "mnuPurreListe", "Purring1", "Liste", true, nullptr, "mnuPurreListeClick", true, &TfrmHoved::mnuPurreListeClick,
     "Feil ved visning av purreliste."},
    {M, "Rapport1", "", "Rapporter", true, nullptr, nullptr, false, nullptr},
    {I, "Ubetaltefakturaer1", "Rapport1", "Forfalte faktura", true, nullptr, "Ubetaltefakturaer1Click", true,
     &TfrmHoved::Ubetaltefakturaer1Click},
    {I, "mnuUtestaende", "Rapport1", "Utestående", true, nullptr, "mnuUtestaendeClick", false,
     &TfrmHoved::mnuUtestaendeClick},
    {I, "mnuOmsetning", "Rapport1", "Omsetning", false, nullptr, "mnuOmsetningClick", false,
     &TfrmHoved::mnuOmsetningClick},
    {I, "mnuKundeliste", "Rapport1", "Kundeliste", true, nullptr, "mnuKundelisteClick", false,
     &TfrmHoved::mnuKundelisteClick},
    {I, "mnuVareregister", "Rapport1", "Vareregister", true, nullptr, "mnuVareregisterClick", false,
     &TfrmHoved::mnuVareregisterClick},
    {I, "Fakturertkreditert1", "Rapport1", "Fakturert / kreditert", true, nullptr, "Fakturertkreditert1Click", false,
     &TfrmHoved::Fakturertkreditert1Click},
    {I, "Fakturajournal1", "Rapport1", "Devared journal", true, nullptr, "Fakturajournal1Click", false,
     &TfrmHoved::Fakturajournal1Click},
    {M, "Hjelp1", "", "Hjelp", true, nullptr, nullptr, false, nullptr},
    {I, "Hjelp2", "Hjelp1", "Hjelp", true, nullptr, "Hjelp2Click", true, &TfrmHoved::Hjelp2Click},
    {S, "N3", "Hjelp1", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "mnuTilbakemeldingsskjema", "Hjelp1", "Tilbakemeldingsskjema", true, nullptr, "mnuTilbakemeldingsskjemaClick",
     false, &TfrmHoved::mnuTilbakemeldingsskjemaClick},
    {I, "mnuOppdaterPostnummer", "Hjelp1", "Oppdater postnummer", true, nullptr, "mnuOppdaterPostnummerClick", false,
     &TfrmHoved::mnuOppdaterPostnummerClick},
    {S, "N8", "Hjelp1", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "mnuUpdateProgram", "Hjelp1", "Se etter program oppdateringer", true, nullptr, "mnuUpdateProgramClick", false,
     &TfrmHoved::mnuUpdateProgramClick},
    {S, "N7", "Hjelp1", nullptr, true, nullptr, nullptr, false, nullptr},
    {I, "Om1", "Hjelp1", "Om", true, nullptr, "Om1Click", true, &TfrmHoved::Om1Click},
};

// Buttons with an action mirror it. The fakturaliste button has no body of its own, so bodyOf
// finds Fakturaliste1Click's body through the menu row with the same handler.
const ButtonDef TfrmHoved::Tabeller::kPanelButtons[] = {
    {"btnNewInvice", "actNyFaktura", nullptr, nullptr, false, QStyle::SP_FileIcon},
    {"btnEndreFaktura", "actEndreFaktura", nullptr, nullptr, false, QStyle::SP_FileDialogContentsView},
    {"btnLagreFaktura", "actLagreFaktura", nullptr, nullptr, false, QStyle::SP_DialogSaveButton},
    {"btnHentFaktura", nullptr, "Fakturaliste", "Fakturaliste1Click", true, QStyle::SP_FileDialogListView,
     "Feil ved visning av fakturaliste."},
    {"btnPrint", "actSkrivUt", nullptr, nullptr, false, QStyle::SP_DialogYesButton},
    {"btnAvslutt", "actAvslutt", nullptr, nullptr, false, QStyle::SP_DialogCloseButton},
};

// The two register buttons borrow their bodies from the Vis menu through bodyOf. The PDF button
// carries its own body, since no menu row has its handler.
const ButtonDef TfrmHoved::Tabeller::kToolButtons[] = {
    {"btnKunderegister", nullptr, "Kunderegister", "Kunderegister1Click", true, QStyle::SP_DirHomeIcon},
    {"btnVareregister", nullptr, "Vareregister", "Vareregister1Click", true, QStyle::SP_DirIcon},
    {"btnNyVare", "actnyVare", nullptr, nullptr, false, QStyle::SP_FileDialogNewFolder},
    {"btnEndreVare", "actEndreVare", nullptr, nullptr, false, QStyle::SP_FileDialogDetailedView},
    {"btnSlettVare", "actSlettVare", nullptr, nullptr, false, QStyle::SP_TrashIcon},
    {"btnLagreSomPdf", nullptr, "PDF", "btnLagreSomPdfClick", true, QStyle::SP_DriveFDIcon, nullptr,
     &TfrmHoved::btnLagreSomPdfClick},
};

// Linear search of kItems, comparing handler names with qstrcmp and returning the first match. For
// example, "Kunderegister1Click" yields &TfrmHoved::Kunderegister1Click. An unknown or null name
// gives nullptr, and the caller then runs an empty body inside its guard.
Body TfrmHoved::Tabeller::bodyOf(const char* handler) {
  for (const ItemDef& d : kItems)
    if (d.handler && handler && qstrcmp(d.handler, handler) == 0) return d.body;
  return nullptr;
}

namespace {

// A menu item or button takes an action's caption, shortcut and enabled state and runs it.
void linkToAction(QAction* item, QAction* action) {
  // Copies the action's state now and again on every changed signal, so enabling or disabling the
  // action also updates each entry linked to it.
  auto sync = [item, action] {
    item->setText(action->text());
    item->setShortcut(action->shortcut());
    item->setEnabled(action->isEnabled());
  };
  sync();
  QObject::connect(action, &QAction::changed, item, sync);
  // The entry has no handler of its own: its trigger re-triggers the action, so the action's
  // guarded handler runs once; the connection ends when the action is destroyed.
  QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
}

void linkToAction(QToolButton* button, QAction* action) {
  // The button copies text and enabled state but not the shortcut; the key reaches the action
  // through its menu entry.
  auto sync = [button, action] {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
  };
  sync();
  QObject::connect(action, &QAction::changed, button, sync);
  QObject::connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
}

// A button of the left panel or the tool bar: its icon, and its action (when the row names one)
// or its caption running `click`.
void linkButton(QToolButton* b, const ButtonDef& d, const QStyle* style, QAction* action, QObject* context,
                const std::function<void()>& click) {
  b->setIcon(style->standardIcon(d.icon));
  // With an action, the row's caption and the click callback are ignored.
  if (action) {
    linkToAction(b, action);
  } else {
    b->setText(QString::fromUtf8(d.caption));
    // The window is the context, so the connection ends with it.
    QObject::connect(b, &QToolButton::clicked, context, click);
  }
}

}  // namespace

TfrmHoved::TfrmHoved(QWidget* parent) : Window(parent), ui(std::make_unique<Ui::TfrmHoved>()) {
  // setupUi comes first: the menu bar, tool bar, Panel1 and its buttons come from the form.
  ui->setupUi(this);
  // Must precede the three builders below, which look actions up by name and would otherwise get
  // nullptr.
  buildActions();
  buildMenus();
  buildToolBar();
  buildButtonPanel();

  // Menu shortcuts win over the keys a focused edit would take (Ctrl+E, Ctrl+U...).
  qApp->installEventFilter(this);
}

TfrmHoved::~TfrmHoved() {
  // Removed before FormDestroy, so application-wide events stop reaching this window while it is
  // being taken down.
  qApp->removeEventFilter(this);
  // Closes the datasets and the connection and deletes the invoice sub-window.
  FormDestroy();
}

QMdiArea* TfrmHoved::mdiArea() const { return ui->MDIClient; }

// Recursive findChild by object name. It finds the actions under ActionList1 and the menu entries;
// it returns nullptr for a name that no row created.
QAction* TfrmHoved::item(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

// Reports always go under the "TfrmHoved" prefix with the given handler name, with `other` as the
// sentence for other exceptions; the result is ui::runGuarded's.
bool TfrmHoved::guardHandler(const QString& handler, const char* other, const std::function<void()>& body) {
  return ui::runGuarded(ui::errorReportPrefix(QStringLiteral("TfrmHoved"), handler), ui::Report.orSay(other), body);
}

void TfrmHoved::run(const char* handler, bool report, const char* other, const std::function<void()>& body) {
  // report picks the named error report, with `other` as its fallback sentence; otherwise the
  // standard error dialog is used.
  guarded(QString::fromLatin1(handler), body, report ? ui::Report.orSay(other) : ui::Standard);
}

void TfrmHoved::buildActions() {
  // Actions are parented to a plain QObject owned by the window, so findChild from the window
  // reaches them and they die with it.
  auto* list = new QObject(this);
  list->setObjectName("ActionList1");
  for (const ActionDef& d : Tabeller::kActions) {
    auto* a = new QAction(QString::fromUtf8(d.caption), list);
    a->setObjectName(d.name);
    a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
    a->setEnabled(d.enabled);
    const Body body = d.body;
    if (d.handler)
      connect(a, &QAction::triggered, this, [this, d, body] {
        run(d.handler, d.report, d.other, [this, body] {
          // A null body is skipped, but the guard still runs.
          if (body) (this->*body)();
        });
      });
  }
  // Cached pointers for the other methods and for the invoice window; each is nullptr if its row
  // were missing.
  actNyFaktura = item("actNyFaktura");
  actLagreFaktura = item("actLagreFaktura");
  actEndreFaktura = item("actEndreFaktura");
  actnyVare = item("actnyVare");
  actEndreVare = item("actEndreVare");
  actSlettVare = item("actSlettVare");
  actSkrivUt = item("actSkrivUt");
  actAvslutt = item("actAvslutt");
  actPurring1 = item("actPurring1");
}

void TfrmHoved::buildMenus() {
  QMenuBar* bar = ui->MainMenu1;
  // Submenus by name, filled in table order; the empty parent name never matches, so such rows go
  // onto the bar.
  QHash<QString, QMenu*> menus;
  for (const ItemDef& d : Tabeller::kItems) {
    // QHash::value returns nullptr for an absent key, which for a Menu row means "add to the menu
    // bar".
    QMenu* parentMenu = menus.value(QString::fromLatin1(d.parent));
    QAction* entry = nullptr;
    switch (d.kind) {
      case Kind::Menu: {
        auto* menu =
            parentMenu ? parentMenu->addMenu(QString::fromUtf8(d.caption)) : bar->addMenu(QString::fromUtf8(d.caption));
        menu->setObjectName(d.name);
        menus.insert(d.name, menu);
        entry = menu->menuAction();
        break;
      }
      case Kind::Separator: entry = parentMenu->addSeparator(); break;
      case Kind::Item: {
        // Action-bound rows have no caption; linkToAction sets the text from the action right
        // below.
        entry = new QAction(d.caption ? QString::fromUtf8(d.caption) : QString(), parentMenu);
        parentMenu->addAction(entry);
        if (d.action) {
          linkToAction(entry, item(d.action));
          // Only entries that took a shortcut from their action are kept. For example,
          // LagreFaktura1 gets Ctrl+L. eventFilter gives these keys priority over edits.
          if (!entry->shortcut().isEmpty()) shortcutItems_.append(entry);
        } else if (d.handler) {
          const Body body = d.body;
          connect(entry, &QAction::triggered, this, [this, d, body] {
            run(d.handler, d.report, d.other, [this, body] {
              if (body) (this->*body)();
            });
          });
        }
        break;
      }
    }
    // Set after the switch so submenus (through menuAction) and separators are named too.
    entry->setObjectName(d.name);
    entry->setVisible(d.visible);
  }
  // Disables the submenu's own entry, so its two items cannot be reached even if the row is made
  // visible.
  item("HentfraKalkyle1")->setEnabled(false);
  item("Skrivutnye1")->setToolTip(QStringLiteral("Skriver ut alt som ikke er skrevet ut tidligere"));
}

void TfrmHoved::buildToolBar() {
  // Hides the tool bar's toggle entry from context menus, so the user cannot hide the tool bar.
  ui->CoolBar1->toggleViewAction()->setVisible(false);
  for (const ButtonDef& d : Tabeller::kToolButtons) {
    auto* b = new QToolButton(ui->CoolBar1);
    b->setObjectName(d.name);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The click callback is used only by rows without an action.
    linkButton(b, d, style(), d.action ? item(d.action) : nullptr, this, [this, d] {
      // The row's own body, or the body of the menu row with the same handler name.
      run(d.handler, d.report, d.other, [this, body = d.body ? d.body : Tabeller::bodyOf(d.handler)] {
        if (body) (this->*body)();
      });
    });
    ui->CoolBar1->addWidget(b);
  }
  // The button was created and named in the loop above.
  findChild<QToolButton*>("btnLagreSomPdf")->setToolTip(QStringLiteral("Lagre som PDF"));
}

void TfrmHoved::buildButtonPanel() {
  for (const ButtonDef& d : Tabeller::kPanelButtons) {
    // Panel buttons exist already; a name missing from the form gives nullptr here.
    auto* b = ui->Panel1->findChild<QToolButton*>(QString::fromLatin1(d.name));
    linkButton(b, d, style(), d.action ? item(d.action) : nullptr, this, [this, d] {
      run(d.handler, d.report, d.other, [this, body = d.body ? d.body : Tabeller::bodyOf(d.handler)] {
        if (body) (this->*body)();
      });
    });
  }
}

// Returns false when start-up must stop: the database folder was not found, or a std::exception
// ended the setup.
bool TfrmHoved::FormCreate() {
  // The version is the build's own: reading it from the program file would cost a read of the whole file.
  ProgramVersjon = machine::programVersion();
  const QStringList parts = ProgramVersjon.split(u'.');
  // Keeps the first two parts: "3.2.15" gives "3.2". A version with no dot gives an empty string.
  ProgramVersjonKort = parts.size() >= 2 ? parts[0] + "." + parts[1] : QString();
  const bool useLocalDbPath = ReadUseLocalDbPath();
  // Only company 1 is opened; both datasets below filter on it.
  AktivBedriftID = 1;
  Avslutter = false;

  bool folderOk = true;
  bool libraryFailure = false;
  // A failure of the class library ends the start-up: without the connection and the company
  // table no window could work. Any other is reported and the program goes on.
  const bool ok = guarded(
      QStringLiteral("FormCreate"),
      [&] {
        try {
          const QString database = LocateInvoiceDatabase(useLocalDbPath, &folderOk);
          // The lambda ends without error, so ok stays true; folderOk=false alone makes FormCreate
          // return false.
          if (!folderOk) return;  // the lookup has told the user
          ADOConnection1 = OpenInvoiceDatabase(database);
          // Brings the schema up to DbVersjon before any table is opened.
          hoved::OppdaterDatabase(*ADOConnection1, DbVersjon);
          HelpFile = machine::childCaseInsensitive(machine::programFolder(), QStringLiteral("DEVARED.CHM"));
          ui::setHelpFile(HelpFile);

          // With AktivBedriftID 1 this reads "BedriftID = 1".
          const QString filter = QStringLiteral("BedriftID = %1").arg(AktivBedriftID);
          adotFakturaTeller = new data::Dataset(ADOConnection1.get(), this);
          adotFakturaTeller->setObjectName("adotFakturaTeller");
          adotFakturaTeller->setTableName(QStringLiteral("Devared"), QStringLiteral("FakturaID"));
          adotFakturaTeller->setFilter(filter);
          adotFakturaTeller->setFiltered(true);
          adotFakturaTeller->open();
          adotBedrift = new data::Dataset(ADOConnection1.get(), this);
          adotBedrift->setObjectName("adotBedrift");
          adotBedrift->setTableName(QStringLiteral("Bedrift"), QStringLiteral("BedriftID"));
          adotBedrift->setFilter(filter);
          adotBedrift->setFiltered(true);
          adotBedrift->open();
          // When TLTKunder is set the customer list report is hidden, and Kunderegister1Click
          // shows the contact register instead.
          if (adotBedrift->fieldByName(QStringLiteral("TLTKunder")).asBoolean())
            item("mnuKundeliste")->setVisible(false);
        } catch (const std::exception&) {
          // Only marks the kind of failure; the rethrow lets guarded report it as usual.
          libraryFailure = true;
          throw;
        }
      },
      ui::Report.orSay("Feil ved oppstart av programmet."));
  // ok true with the folder found gives true. A std::exception gives false. An exception of any
  // other kind makes ok false but leaves libraryFailure false, so start-up goes on.
  return (ok || !libraryFailure) && folderOk;
}

void TfrmHoved::FormShow() {
  // Each step reports on its own: the invoice window must come whatever failed before it.
  const QString handler = QStringLiteral("FormShow");
  // All three steps share the "FormShow" name in reports but are guarded apart, so a failure in
  // one does not skip the rest.
  guarded(handler, [this] {
    // A company without a name is completed first; a run nobody watches cannot wait for it.
    if (Uovervaket || !adotBedrift || !adotBedrift->fieldByName(QStringLiteral("Navn")).asString().isEmpty()) return;
    visInnstillinger(true);
  });
  guarded(handler, [this] { SjekkPostnummer(); });
  guarded(handler, [this] { createInvoiceWindow(); });
  // Starts in read-only mode whatever happened above; this method guards itself.
  IkkeEndreFaktura();
}

void TfrmHoved::createInvoiceWindow() {
  // Only one invoice window is made; later calls do nothing.
  if (frmFaktura_) return;
  TfrmFaktura::Hoved hoved;
  hoved.connection = ADOConnection1.get();
  hoved.bedrift = adotBedrift;
  hoved.aktivBedriftID = AktivBedriftID;
  hoved.actEndreFaktura = actEndreFaktura;
  hoved.actEndreVare = actEndreVare;
  hoved.actSlettVare = actSlettVare;
  hoved.actnyVare = actnyVare;
  // Both are read at call time, so the invoice window sees later values, such as Avslutter set
  // during closing.
  hoved.avslutter = [this] { return Avslutter; };
  hoved.kontaktDbTilkoblet = [this] { return KontaktDbTilkoblet; };
  // Created without a parent; addSubWindow places it inside a QMdiSubWindow, which owns it from
  // then on.
  fakturaVindu_ = new TfrmFaktura(nullptr, std::move(hoved));
  fakturaVindu_->kontaktOppslag = kontaktOppslag;
  frmFaktura_ = ui->MDIClient->addSubWindow(
      fakturaVindu_, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
  frmFaktura_->setObjectName("frmFaktura");
  // The page is never cut off: the window keeps its height and the MDI area scrolls instead.
  const int minHoyde = std::max(1185, frmFaktura_->minimumSizeHint().height());
  frmFaktura_->setMinimumHeight(minHoyde);
  frmFaktura_->setMaximumHeight(std::max(1195, minHoyde));
  // Starting size within that range; FormResize then fits and centres it.
  frmFaktura_->resize(838, 1190);
  frmFaktura_->show();
  // Runs once here because the sub-window did not exist at the earlier resize events.
  FormResize();
}

void TfrmHoved::resizeEvent(QResizeEvent* event) {
  // Default handling first, so the central widget already has its new size when FormResize reads
  // it.
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TfrmHoved::FormResize() {
  // Centres the invoice window beside the button panel; narrower frames leave it where it is.
  if (!frmFaktura_ || width() < 930) return;
  // The client area lies below the menu bar: the tool bar across it, below that the button
  // panel and the MDI area side by side. Not the MDI viewport's width: it still lacks a
  // scroll bar's width while the window is taller than the area.
  const int clientHeight = ui->CoolBar1->height() + centralWidget()->height();
  const int clientWidth = centralWidget()->width();
  // Leaves a maximised or minimised state, so the resize and move below take effect.
  frmFaktura_->showNormal();
  // The request is clamped by the limits set in createInvoiceWindow. A client area 800 high asks
  // for 750, the window stays at 1185, and the MDI area scrolls.
  frmFaktura_->resize(frmFaktura_->width(), clientHeight - 50);
  // Centred in the width left by the panel: client 1400, panel 120 and window 838 give x = (1400 -
  // 120 - 838) / 2 = 221.
  frmFaktura_->move((clientWidth - ui->Panel1->width() - frmFaktura_->width()) / 2, 0);
}

void TfrmHoved::closeEvent(QCloseEvent* event) {
  // Set before the default handling, so code run while the window closes sees the program as
  // ending.
  Avslutter = true;
  QMainWindow::closeEvent(event);
}

void TfrmHoved::actAvsluttExecute() {
  // close() already sets Avslutter through closeEvent.
  close();
  Avslutter = true;
}

void TfrmHoved::FormDestroy() {
  // Called from the destructor; the null checks cover a FormCreate that stopped before opening
  // these.
  guarded(QStringLiteral("FormDestroy"), [this] {
    // The invoice window's data go before the connection they use.
    delete frmFaktura_;
    frmFaktura_ = nullptr;
    fakturaVindu_ = nullptr;
    if (adotFakturaTeller) adotFakturaTeller->close();
    if (adotBedrift) adotBedrift->close();
    if (ADOConnection1) ADOConnection1->close();
  });
}

void TfrmHoved::IkkeEndreFaktura() {
  guarded(QStringLiteral("IkkeEndreFaktura"), [this] {
    // Without an invoice window only the main window's state is switched.
    if (fakturaVindu_) {
      // Puts the focus on the Kunde field before editing is turned off.
      fakturaVindu_->fokuser(QStringLiteral("Kunde"));
      fakturaVindu_->settRedigering(false);
    }
    hoved::SettTilstand(*this, false);
  });
}

// The counterpart of IkkeEndreFaktura; the voucher commands call both through kommandoer().
void TfrmHoved::TillatEndreFaktura() {
  guarded(QStringLiteral("TillatEndreFaktura"), [this] {
    if (fakturaVindu_) fakturaVindu_->settRedigering(true);
    hoved::SettTilstand(*this, true);
  });
}

// Installed on the whole application, so it sees the ShortcutOverride of every widget, but it acts
// only on widgets inside this window.
bool TfrmHoved::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Edits in dialogs with their own windows keep their keys.
    if (widget && widget->window() == this) {
      // Compared as a one-key sequence with each remembered menu shortcut.
      const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
      for (QAction* entry : std::as_const(shortcutItems_)) {
        // Disabled entries are skipped, so an edit still gets Ctrl+E while the line actions are
        // off.
        if (entry->isEnabled() && entry->shortcut() == pressed) {
          // Left unaccepted and filtered out, so the edit cannot claim the key and Qt's shortcut
          // handling runs the menu entry.
          event->ignore();  // not the edit's key: the menu's shortcut runs
          return true;
        }
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Opens the help at context 0.
void TfrmHoved::Hjelp2Click() { ui::openHelp(0); }

void TfrmHoved::Innstillinger1Click() {
  // The dialog works on this dataset, which may have been closed.
  if (!adotBedrift->isActive()) adotBedrift->open();
  visInnstillinger(false);
  // The invoice window shows the company as the dialog left it, and its changed terms.
  if (fakturaVindu_) {
    // Closed and reopened so the invoice window's own company rows read what the dialog stored.
    fakturaVindu_->adotBedrift->close();
    fakturaVindu_->adotBedrift->open();
    fakturaVindu_->OppdaterBetalingsBet();
  }
}

void TfrmHoved::visInnstillinger(bool vedStart) {
  auto* dlg = new TfrmInnstillinger(
      this, TfrmInnstillinger::Hoved{ADOConnection1.get(), adotBedrift, item("mnuKundeliste"), KontaktDbTilkoblet});
  dlg->setAttribute(Qt::WA_DeleteOnClose, false);
  if (vedStart) {
    const int clientHeight = ui->CoolBar1->height() + centralWidget()->height();
    // At start-up the dialog is centred across the window and on half of the client height less
    // 50. With x 100, width 1200 and dialog width 600, it goes to 400.
    dlg->move(x() + (width() - dlg->width()) / 2, (clientHeight - 50) / 2 - dlg->height() / 2);
  }
  ui::runModal(dlg);
}

void TfrmHoved::mnuTilbakemeldingsskjemaClick() { ui::execFreed<TfrmTilbakemelding>(this, ProgramVersjon); }

void TfrmHoved::mnuSendtilinkassofirmaClick() { ui::execFreed<TfrmSendTilInkassoselskap>(this); }

void TfrmHoved::mnuUpdateProgramClick() {
  // The application owns the update dialog.
  if (ui::execFreed<TfrmUpdateProgram>(nullptr, connection()) == kInstallerStarted) close();
}

void TfrmHoved::mnuOppdaterPostnummerClick() {
  ui::FileDialogSpec request;
  request.defaultExt = QStringLiteral("txt");
  request.folder = machine::programFolder();
  // The filter is given as description and pattern separated by "|".
  request.filter = QStringLiteral("Tekst filer (*.txt)|*.TXT");
  if (const auto choice = ui::dialogs().openFile(request)) ImporterPostnummer(choice->fileName);
}

void TfrmHoved::SjekkPostnummer() {
  // The file name is matched case-insensitively in the program folder; without the file nothing
  // happens.
  const QString file = machine::childCaseInsensitive(machine::programFolder(), QStringLiteral("Postnummer.txt"));
  if (!QFileInfo(file).isFile()) return;
  const QString stored = GetSystemValue(*ADOConnection1, QStringLiteral("PostNrTabell"));
  // The stored PostNrTabell value is compared with the file's first line; with no stored value the
  // file is always imported.
  if (!stored.isEmpty() && !hoved::SkalImportere(stored, hoved::LesPostnummerFil(file).value(0))) return;
  // atStartUp makes a failed import record this file so it is not retried at the next start.
  ImporterPostnummer(file, true);
}

void TfrmHoved::ImporterPostnummer(const QString& fileName, bool atStartUp) {
  // The wait cursor is kept until the function returns, on every path.
  ui::WaitCursor wait;
  if (!QFileInfo(fileName).isFile()) {
    ui::dialogs().message(QStringLiteral("Finner ikke fil for oppdatering av postnummertabell."));
    return;
  }
  // The file's lines are parts of its text: a file of thousands of lines is read in a moment.
  QString text;
  // Declared outside the try so the catch can read the first line; the views point into text,
  // which lives just as long.
  QList<QStringView> lines;
  try {
    text = hoved::LesPostnummerTekst(fileName);
    lines = machine::textLines(text);
    TfrmProgress frmProgress(this);
    frmProgress.lblTekst()->setText(QStringLiteral("Fremdrift for import av postnummer og poststed."));
    // One progress step per line of the file.
    frmProgress.ProgressBar1()->setMaximum(int(lines.size()));
    frmProgress.show();
    // Lets the progress window paint before the import keeps the event loop busy.
    QCoreApplication::processEvents();
    // Throttles updates of the bar during the import; flush shows the last value.
    ui::ThrottledProgress bar(frmProgress.ProgressBar1());
    hoved::ImporterPostnummerLinjer(*ADOConnection1, lines, [&](int done) { bar.setValue(done); });
    bar.flush();
  } catch (const std::exception& e) {
    // The start-up says it once for this file, not at every start.
    if (atStartUp) hoved::MerkPostnummerVersjon(*ADOConnection1, {lines.value(0).toString()});
    ui::dialogs().message(
        QStringLiteral("Postnummertabellen ble ikke oppdatert. %1\nDen tidligere tabellen er beholdt.")
            .arg(QString::fromUtf8(e.what())));
  }
}

// Bundles the connection, the company and two callbacks for the list windows; a fresh copy is made
// at each call.
bilagslister::Hoved TfrmHoved::listeHoved() {
  bilagslister::Hoved hoved;
  hoved.db = ADOConnection1.get();
  hoved.aktivBedriftID = AktivBedriftID;
  hoved.bedrift = adotBedrift;
  // Showing a voucher from a list goes through VisBilagFraListe, so an open edit is saved first.
  hoved.visBilag = [this](int fakturaId) { return VisBilagFraListe(fakturaId); };
  hoved.oppfriskFaktura = [this] {
    // Refreshes only an open invoice dataset; without an invoice window the callback does nothing.
    if (fakturaVindu_ && fakturaVindu_->adotFaktura && fakturaVindu_->adotFaktura->isActive())
      fakturaVindu_->adotFaktura->refresh();
  };
  return hoved;
}

void TfrmHoved::Fakturaliste1Click() { ui::showModeless<TfrmFakturaListe>(this, listeHoved()); }

void TfrmHoved::mnuUtestaendeClick() { ui::execFreed<TfrmUtestaende>(this, listeHoved()); }

void TfrmHoved::Ubetaltefakturaer1Click() { ui::execKept<TfrmIkkeBetalt>(this, listeHoved()); }

void TfrmHoved::mnuKreditnotalisteClick() { ui::execFreed<TfrmKreditnotaListe>(this, listeHoved()); }

void TfrmHoved::mnuPurreListeClick() { ui::showModeless<TfrmPurringer>(this, listeHoved()); }

// Requires an invoice window; both callers return early without one.
GiroKilde TfrmHoved::giroKilde() const {
  GiroKilde kilde;
  kilde.faktura = fakturaVindu_;
  kilde.mvaTekst = fakturaVindu_->mvaTekst();
  return kilde;
}

void TfrmHoved::actSkrivUtExecute() {
  if (!fakturaVindu_) return;
  // A cancelled print dialog ends the command.
  if (!report::executePrintDialog()) return;
  // The paper source is the selected printer's default, read after the dialog so it follows the
  // user's choice.
  const int papirkilde = report::printers().selected().defaultPaperSource();
  ui::WaitCursor vent;
  // Nothing was printed when the output dropped the job: nothing to ask about.
  if (SkrivUtBilag(giroKilde(), report::selectedPrinterSettings(papirkilde)).avbrutt) return;
  // Follow-up for the voucher command unit after a completed print.
  bilagskommandoer::EtterUtskrift(kommandoer());
}

void TfrmHoved::btnLagreSomPdfClick() {
  if (!fakturaVindu_) return;
  ui::FileDialogSpec request;
  request.title = QStringLiteral("Lagre som PDF");
  request.filter = QStringLiteral("PDF (*.PDF)|*.pdf");
  request.defaultExt = QStringLiteral("pdf");
  // The proposed file name is derived from the shown voucher's row.
  request.fileName = bilagskommandoer::PdfFilnavn(*fakturaVindu_->adotFaktura);
  const auto valg = ui::dialogs().saveFile(request);
  if (!valg) return;
  try {
    const QString fil = VelgPdfSkriver(valg->fileName);
    // An empty result means no PDF printer was found, and the user has already been told.
    if (TrimKontrolltegn(fil).isEmpty()) return;
    const int papirkilde = report::printers().selected().defaultPaperSource();
    ui::WaitCursor vent;
    SkrivUtBilag(giroKilde(), report::selectedPrinterSettings(papirkilde));
  } catch (...) {
    // The driver must not keep writing to this file after a failure.
    ResetPdfPrinterOutput();
    throw;
  }
  // The success path also resets the output, so later prints go back to paper.
  ResetPdfPrinterOutput();
}

QString TfrmHoved::VelgPdfSkriver(const QString& path) {
  report::PrinterList& skrivere = report::printers();
  // The PDF printer is found by its fixed name; indexOf gives -1 when it is not installed.
  const int pdf = skrivere.indexOf(QString::fromLatin1(report::kPdfPrinterName));
  if (pdf < 0) {
    ui::dialogs().message(QStringLiteral(
        "Finner ikke Grenvik Tavlund PDF Printer.\nInstaller Grenvik Tavlund PDF printer, og prøv på nytt."));
    return {};
  }
  // Selected before the output path is set, so the path goes to that printer.
  skrivere.setPrinterIndex(pdf);
  // "/" stays: it separates the folders of the path.
  QString renset = path;
  // Removes each listed character wherever it occurs: "a<b>?.pdf" becomes "ab.pdf".
  for (const QChar c : {u'*', u'>', u'<', u'|', u'?'}) renset.remove(c);
  SetPdfPrinterOutput(renset);
  return renset;
}

void TfrmHoved::Sk1Click() { ui::execKept<TfrmSok>(this, listeHoved()); }

void TfrmHoved::Fakturajournal1Click() {
  // The company name as the invoice window shows it.
  ui::execFreed<TfrmJournal>(this, ADOConnection1.get(), [this] {
    // Without an invoice window the company row's Navn is used.
    return fakturaVindu_ ? fakturaVindu_->firmanavn() : adotBedrift->fieldByName(QStringLiteral("Navn")).asString();
  });
}

void TfrmHoved::Fakturertkreditert1Click() { ui::execFreed<TfrmFakturertKreditert>(this, ADOConnection1.get()); }

void TfrmHoved::mnuOmsetningClick() { ui::execFreed<TfrmOmsetning>(this, ADOConnection1.get()); }

void TfrmHoved::mnuKundelisteClick() { ui::execFreed<TfrmUtskriftAvKundeliste>(this, ADOConnection1.get()); }

void TfrmHoved::mnuVareregisterClick() { ui::execFreed<TfrmUtskriftAvVareliste>(this, ADOConnection1.get()); }

void TfrmHoved::mnuKundeImportClick() {
  ui::FileDialogSpec request;
  request.title = QStringLiteral("Import av kunder");
  request.filter = QStringLiteral("Tekstfil|*.txt|Semikolonseparert fil|*.csv");
  request.defaultExt = QStringLiteral("txt");
  const auto choice = ui::dialogs().openFile(request);
  if (!choice) return;
  // The customer table is created once and reused by later imports.
  if (!tblKunder) {
    tblKunder = new data::Dataset(ADOConnection1.get(), this);
    tblKunder->setObjectName("tblKunder");
    tblKunder->setTableName(QStringLiteral("Kunde"));
  }
  if (!tblKunder->isActive()) tblKunder->open();
  // The lines are parts of the file's text: thousands of customers are read in a moment.
  const QString text = machine::readText(choice->fileName);
  // An empty result means the file was not accepted; otherwise the summary describes the count.
  const auto antall = kundeimport::ImporterKunder(*tblKunder, machine::textLines(text), AktivBedriftID);
  ui::dialogs().message(antall ? kundeimport::Oppsummering(*antall) : kundeimport::kUgyldigFil);
}

namespace {

// The quote windows write into the shown voucher; afterwards its header is stored and its sums
// read again.
template <class W>
void visPristilbud(TfrmHoved* hoved) {
  // W is a quote import window whose nested Faktura type takes the invoice and line datasets.
  TfrmFaktura* f = hoved->fakturaVindu();
  const bool aktiv = f && f->adotFaktura->isActive();
  // Any pending edit of the header is posted before the quote window writes into the voucher.
  if (aktiv) f->adotFaktura->checkBrowseMode();
  // The grid takes the quote's lines in once, at the end.
  const data::DatasetTableModel::Hold samlet(aktiv ? f->linjer() : nullptr);
  // Without an open voucher the window gets two null datasets.
  ui::execFreed<W>(hoved, typename W::Faktura{aktiv ? f->adotFaktura : nullptr, aktiv ? f->adoqPoster : nullptr});
  // Called only for an open voucher, after the quote window has closed.
  if (aktiv) f->linjerLagret();
}

}  // namespace

void TfrmHoved::mnuPristilbudFraPrisverk2Click() { visPristilbud<TfrmImportFraPrisverk2>(this); }

void TfrmHoved::mnuPristilbudFraPrisverkClick() { visPristilbud<TfrmImportFraPrisverk>(this); }

void TfrmHoved::mnuImportFraYrkesbuaFakturaClick() { ui::execFreed<TfrmImportFraYrkFakt>(this, connection()); }

void TfrmHoved::mnuMateriallistempriserClick() { importerKalkyle(kalkyle::kMateriallisteFilter); }

void TfrmHoved::mnuPriserClick() { importerKalkyle(kalkyle::kPrislisteFilter); }

void TfrmHoved::importerKalkyle(const QString& filter) {
  // The grid takes the list's lines in once, at the end.
  const data::DatasetTableModel::Hold samlet(fakturaVindu_ ? fakturaVindu_->linjer() : nullptr);
  try {
    ui::FileDialogSpec request;
    request.filter = filter;
    if (const auto choice = ui::dialogs().openFile(request)) {
      // The file is read even when there is no voucher to add its lines to.
      const QStringList lines = machine::readTextLines(choice->fileName);
      // Lines belong to a voucher: without one there is nothing to add them to.
      if (fakturaVindu_ && fakturaVindu_->harBilag())
        kalkyle::ImporterVarer(*fakturaVindu_->adoqPoster,
                               fakturaVindu_->adotFaktura->fieldByName(QStringLiteral("FakturaID")).asLargeInt(),
                               lines);
    }
  } catch (...) {
    // The list import has always ended quietly at the first line it cannot take.
  }
  // Runs on every path, also after a swallowed exception.
  if (fakturaVindu_) fakturaVindu_->linjerLagret();
}

// ---- The voucher commands: routed to their unit ----

bilagskommandoer::Hoved TfrmHoved::kommandoer() {
  // A new bundle at each call. The two callbacks capture this, so the command unit can switch the
  // edit state of the window and of the actions.
  bilagskommandoer::Hoved h;
  h.db = ADOConnection1.get();
  h.bedrift = adotBedrift;
  h.fakturaTeller = adotFakturaTeller;
  h.aktivBedriftID = AktivBedriftID;
  h.vindu = fakturaVindu_;
  h.tillatEndre = [this] { TillatEndreFaktura(); };
  h.ikkeEndre = [this] { IkkeEndreFaktura(); };
  return h;
}

void TfrmHoved::actNyFakturaExecute() { bilagskommandoer::NyFaktura(kommandoer()); }

// The bool from LagreFaktura is dropped; VisBilagFraListe is the caller that uses it.
void TfrmHoved::actLagreFakturaExecute() { LagreFaktura(); }

bool TfrmHoved::LagreFaktura() { return bilagskommandoer::Lagre(kommandoer()); }

bool TfrmHoved::VisBilagFraListe(int fakturaId) {
  if (!fakturaVindu_) return false;
  // A voucher being edited is saved first, as "Lagre faktura" saves it (the checks, the payment
  // status over its number); refused, it stays shown in its edit. The voucher handed over is
  // shown read-only, so a printed one is never opened for editing this way.
  if (fakturaVindu_->Redigering()) {
    bool lagret = false;
    // Reported under the save action's name and sentence, as a click on "Lagre faktura" would be;
    // after an exception lagret stays false.
    guardHandler(QStringLiteral("actLagreFakturaExecute"), "Feil ved lagring av faktura.",
                 [&] { lagret = LagreFaktura(); });
    if (!lagret) return false;
  }
  fakturaVindu_->VisBilag(fakturaId);
  return true;
}

void TfrmHoved::actEndreFakturaExecute() { bilagskommandoer::Endre(kommandoer()); }

void TfrmHoved::actnyVareExecute() {
  // The VAT rate is taken before the line window is created.
  const double mva = bilagskommandoer::MvaForNyLinje(kommandoer());
  // Each call creates a new window parented to this one and stores it in frmNyVare.
  frmNyVare = new TfrmNyVare(this, ADOConnection1.get(), fakturaVindu_);
  frmNyVare->NyLinje(mva);
}

void TfrmHoved::actEndreVareExecute() {
  const std::optional<qint64> linje = bilagskommandoer::LinjeSomEndres(kommandoer());
  // No line to change means nothing opens.
  if (!linje) return;
  frmNyVare = new TfrmNyVare(this, ADOConnection1.get(), fakturaVindu_);
  frmNyVare->EndreLinje(*linje);
}

void TfrmHoved::actSlettVareExecute() { bilagskommandoer::SlettLinje(kommandoer()); }

void TfrmHoved::mnuPurring1Click() { lagPurring(bilag::Bilagsart::Purring1); }
void TfrmHoved::mnuPurring2Click() { lagPurring(bilag::Bilagsart::Purring2); }
void TfrmHoved::mnuPurring3Click() { lagPurring(bilag::Bilagsart::Purring3); }
void TfrmHoved::mnuInkassoVarselClick() { lagPurring(bilag::Bilagsart::Inkassovarsel); }

void TfrmHoved::lagPurring(bilag::Bilagsart art) {
  try {
    // A KopiFeil is handled below; any other exception goes to the menu item's guard.
    bilagskommandoer::Purring(kommandoer(), art);
  } catch (const bilagskopi::KopiFeil& e) {
    // Nothing of the reminder stays; the report names the copying that failed.
    guarded(QStringLiteral("KopierFaktura"), [&e] { throw e; });
  }
}

void TfrmHoved::mnuKrediteraktivfakturaClick() { bilagskommandoer::Krediter(kommandoer()); }

void TfrmHoved::mnuNyKreditnotaClick() { bilagskommandoer::NyKreditnota(kommandoer()); }

void TfrmHoved::mnuKopierFakturaClick() {
  // Nothing is copied unless the user confirms.
  if (!bilagskommandoer::SporOmKopi()) return;
  // A failed copy has left the source shown: it must not get the copy's date.
  if (!KopierFaktura2()) return;
  bilagskommandoer::ApneKopi(kommandoer());
}

bool TfrmHoved::KopierFaktura2() {
  // The copy runs in its own guard; the returned bool tells mnuKopierFakturaClick whether to open
  // the copy.
  return guarded(QStringLiteral("KopierFaktura2"), [this] { bilagskommandoer::Kopier(kommandoer()); });
}

void TfrmHoved::mnuSlettFakturaClick() { bilagskommandoer::Slett(kommandoer()); }

// --- The contact register and the project browser of Tavlund Total ---

bool TfrmHoved::VisKontaktregister() {
  // Returns false when the company has no TLTKunder flag; the caller then uses the program's own
  // register.
  if (!adotBedrift->fieldByName(QStringLiteral("TLTKunder")).asBoolean()) return false;
  ui::execKept<TfrmKontaktregister>(this);
  return true;
}

void TfrmHoved::Kunderegister1Click() {
  if (VisKontaktregister()) return;
  // Devared's own customer register otherwise; its history is the customer ledger.
  TfrmKunderegister::Hoved hoved{ADOConnection1.get(), AktivBedriftID, {}};
  hoved.visKundereskontro = [this](QWidget* owner, const QString& kundeNr, const QString& kunde) {
    // The customer ledger is opened on the same connection, under the given owner window.
    VisKundehistorikk(owner, ADOConnection1.get(), kundeNr, kunde);
  };
  ui::execKept<TfrmKunderegister>(this, hoved);
}

void TfrmHoved::FraTavlundTotalClick() { ui::execFreed<TfrmImportFraTLT>(this); }

void TfrmHoved::Vareregister1Click() {
  // The item register works on the connection and the company rows.
  ui::execKept<TfrmVareRegister>(this, TfrmVareRegister::Hoved{ADOConnection1.get(), adotBedrift});
}

void TfrmHoved::Om1Click() {
  // The voucher administration ends the program once it has changed the data.
  auto avslutt = [this] {
    // Closes the main window and so sets Avslutter; exit(0) then leaves the event loop.
    actAvsluttExecute();
    QCoreApplication::exit(0);
  };
  ui::execKept<TfrmAboutBox>(this,
                             TfrmAboutBox::Hoved{ProgramVersjon, ProgramVersjonKort, ADOConnection1.get(), avslutt});
}
