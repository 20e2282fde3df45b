/*
 * Tests of the main invoicing window, each building a DevaredWindow fixture on a temporary machine
 * and calling start() before driving menus, buttons and handlers. `d.dialogs` records every
 * message the window shows and answers open-file dialogs from a queue. Objects are reached by
 * object name, through `d.action` or `findChild`, so the names in the tables must match what the
 * window builds. Several tests reset `frmHoved` and call start() again on the same data file, to
 * check what a second start leaves alone.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/links/DataBaseModul.h"
#include "faktura/links/kontaktreg.h"
#include "platform/data/dataset.h"
#include "platform/machine/roots.h"
#include "platform/machine/system.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/tavlund_total.h"
#include "tests/fixtures/temp_machine.h"

using namespace devared_test;

namespace {

using Devared = DevaredWindow;

// Under X11's key bindings a line edit claims Ctrl+E (end of line) and Ctrl+U (delete line);
// the offscreen platform has no such bindings, so this edit claims them the same way.
class X11LineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // Accepting ShortcutOverride and returning true marks the key as wanted by the edit, so Qt does
  // not match it as a shortcut and delivers it as a plain key press. The tests then check that the
  // window still routes these keys to its actions.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      const auto combo = static_cast<QKeyEvent*>(e)->keyCombination();
      if (combo == QKeyCombination(Qt::ControlModifier, Qt::Key_E) ||
          combo == QKeyCombination(Qt::ControlModifier, Qt::Key_U)) {
        e->accept();
        return true;
      }
    }
    // Every other event, and every other key combination, gets the ordinary line-edit handling.
    return QLineEdit::event(e);
  }
};

}  // namespace

// Table-driven check of the start state: every menu item, then the free-standing actions, then the
// tool buttons. Each row names an object that is looked up by object name.
TEST(Hoved, MenuTableAtStart) {
  Devared d;
  ASSERT_TRUE(d.start());
  const struct {
    const char* name;
    const char* parent;   // "" for the menu bar
    const char* caption;  // "-" separator
    const char* shortcut;
    bool visible, enabled;
  } items[] = {
      {"Devared", "", "Devared", "", true, true},
      {"NyFaktura1", "Devared", "Ny faktura", "Ctrl+F", true, true},
      {"Fakturaliste1", "Devared", "Hent faktura", "", true, true},
      {"LagreFaktura1", "Devared", "Lagre faktura", "Ctrl+L", true, false},
      {"EndreFaktura1", "Devared", "Endre faktura", "", true, true},
      {"mnuSlettFaktura", "Devared", "Slett faktura", "", false, true},
      {"mnuKopierFaktura", "Devared", "Lag kopi", "", true, true},
      {"mnuImport", "Devared", "Import", "", true, true},
      {"mnuPristilbudFraPrisverk", "mnuImport", "Pristilbud fra Tavlund Prisverk 1.x", "", false, true},
      {"mnuPristilbudFraPrisverk2", "mnuImport", "Pristilbud fra Tavlund Prisverk 2.x", "", true, true},
      {"FraTavlundTotal", "mnuImport", "Fra Tavlund Total", "", false, true},
      {"mnuImportFraYrkesbuaFaktura", "mnuImport", "Fra YrkesbuaFaktura", "", false, true},
      {"mnuKundeImport", "mnuImport", "Kunder fra fil", "", true, true},
      {"Kreditnota1", "Devared", "Kreditnota", "", true, true},
      {"mnuKrediteraktivfaktura", "Kreditnota1", "Krediter aktiv faktura", "", true, true},
      {"mnuNyKreditnota", "Kreditnota1", "Ny", "", true, true},
      {"mnuKreditnotaliste", "Kreditnota1", "Liste", "", true, true},
      {"N1", "Devared", "-", "", true, true},
      {"Innstillinger1", "Devared", "Innstillinger", "", true, true},
      {"N4", "Devared", "-", "", true, true},
      {"Skriverinnstillinger1", "Devared", "Skriver innstillinger", "", false, true},
      {"Skrivut1", "Devared", "Skriv ut", "Ctrl+U", true, true},
      {"Skrivutnye1", "Devared", "Skriv ut nye", "", false, true},
      {"N2", "Devared", "-", "", true, true},
      {"Avslutt1", "Devared", "Avslutt", "", true, true},
      {"Varer1", "", "Varer", "", true, true},
      {"Leggtil1", "Varer1", "Ny vare", "Ctrl+N", true, false},
      {"Endre1", "Varer1", "Endre vare", "Ctrl+E", true, false},
      {"Slett1", "Varer1", "Slett vare", "Ctrl+S", true, false},
      {"HentfraKalkyle1", "Varer1", "Hent fra Kalkyle", "", false, false},
      {"mnuMateriallistempriser", "HentfraKalkyle1", "Materialliste m/priser", "", true, true},
      {"mnuPriser", "HentfraKalkyle1", "Priser", "", false, true},
      {"Vis1", "", "Vis", "", true, true},
      {"Kunderegister1", "Vis1", "Kunderegister", "", true, true},
      {"Vareregister1", "Vis1", "Vareregister", "", true, true},
      {"Sk1", "Vis1", "Søk", "", true, true},
      {"Purring1", "", "Purring / inkasso", "", true, true},
      {"mnuPurring1", "Purring1", "1. purring", "", true, true},
      {"mnuPurring2", "Purring1", "2. purring", "", true, true},
      {"mnuPurring3", "Purring1", "3. purring", "", true, true},
      {"mnuInkassoVarsel", "Purring1", "Inkassovarsel", "", true, true},
      {"N5", "Purring1", "-", "", true, true},
      {"mnuSendtilinkassofirma", "Purring1", "Valg av inkassobyrå", "", true, true},
      {"N9", "Purring1", "-", "", true, true},
      {"mnuPurreListe", "Purring1", "Liste", "", true, true},
      {"Rapport1", "", "Rapporter", "", true, true},
      {"Ubetaltefakturaer1", "Rapport1", "Forfalte faktura", "", true, true},
      {"mnuUtestaende", "Rapport1", "Utestående", "", true, true},
      {"mnuOmsetning", "Rapport1", "Omsetning", "", false, true},
      {"mnuKundeliste", "Rapport1", "Kundeliste", "", true, true},
      {"mnuVareregister", "Rapport1", "Vareregister", "", true, true},
      {"Fakturertkreditert1", "Rapport1", "Fakturert / kreditert", "", true, true},
      {"Fakturajournal1", "Rapport1", "Devared journal", "", true, true},
      {"Hjelp1", "", "Hjelp", "", true, true},
      {"Hjelp2", "Hjelp1", "Hjelp", "", true, true},
      {"N3", "Hjelp1", "-", "", true, true},
      {"mnuTilbakemeldingsskjema", "Hjelp1", "Tilbakemeldingsskjema", "", true, true},
      {"mnuOppdaterPostnummer", "Hjelp1", "Oppdater postnummer", "", true, true},
      {"N8", "Hjelp1", "-", "", true, true},
      {"mnuUpdateProgram", "Hjelp1", "Se etter program oppdateringer", "", true, true},
      {"N7", "Hjelp1", "-", "", true, true},
      {"Om1", "Hjelp1", "Om", "", true, true},
  };
  // Keyed by parent name, and each list keeps the rows' order, so the table order (separators
  // included) is also the expected on-screen order. The empty key stands for the menu bar.
  QMap<QString, QStringList> expectedOrder;
  for (const auto& e : items) {
    SCOPED_TRACE(e.name);
    expectedOrder[e.parent] << e.name;
    QAction* a = d.action(e.name);
    ASSERT_NE(a, nullptr);
    if (QString(e.caption) == "-")
      EXPECT_TRUE(a->isSeparator());
    else
      EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
    // An empty shortcut string gives an empty QKeySequence, so rows with "" assert that the item
    // has no shortcut at all.
    EXPECT_EQ(a->shortcut(), QKeySequence(QString(e.shortcut)));
    EXPECT_EQ(a->isVisible(), e.visible);
    // Qt reports every hidden action as disabled; its own state returns when shown.
    if (e.visible) {
      EXPECT_EQ(a->isEnabled(), e.enabled);
    }
  }
  // A submenu is found by its parent's name with findChild<QMenu*>, so the QMenu itself must carry
  // that object name (for example "mnuImport"), not only its menu action.
  for (auto it = expectedOrder.begin(); it != expectedOrder.end(); ++it) {
    const QList<QAction*> entries =
        it.key().isEmpty() ? d.frmHoved->menuBar()->actions() : d.frmHoved->findChild<QMenu*>(it.key())->actions();
    QStringList names;
    for (QAction* a : entries) names << a->objectName();
    EXPECT_EQ(names, it.value()) << it.key().toStdString();
  }

  // These actions are separate from the menu items. For example, actPurring1 reads "1. Purring"
  // while the menu item mnuPurring1 reads "1. purring".
  const struct {
    const char* name;
    const char* caption;
    const char* shortcut;
    bool enabled;
  } actions[] = {{"actNyFaktura", "Ny faktura", "Ctrl+F", true},  {"actLagreFaktura", "Lagre faktura", "Ctrl+L", false},
                 {"actEndreFaktura", "Endre faktura", "", true},  {"actnyVare", "Ny vare", "Ctrl+N", false},
                 {"actEndreVare", "Endre vare", "Ctrl+E", false}, {"actSlettVare", "Slett vare", "Ctrl+S", false},
                 {"actSkrivUt", "Skriv ut", "Ctrl+U", true},      {"actAvslutt", "Avslutt", "", true},
                 {"actPurring1", "1. Purring", "", true}};
  for (const auto& e : actions) {
    QAction* a = d.action(e.name);
    ASSERT_NE(a, nullptr) << e.name;
    EXPECT_EQ(a->text(), e.caption);
    EXPECT_EQ(a->shortcut(), QKeySequence(QString(e.shortcut))) << e.name;
    EXPECT_EQ(a->isEnabled(), e.enabled) << e.name;
  }

  // The parent column checks the button's direct parent, which separates the side panel from the
  // tool bar.
  const struct {
    const char* name;
    const char* parent;
    const char* caption;
    bool enabled;
  } buttons[] = {{"btnNewInvice", "Panel1", "Ny faktura", true},
                 {"btnEndreFaktura", "Panel1", "Endre faktura", true},
                 {"btnLagreFaktura", "Panel1", "Lagre faktura", false},
                 {"btnHentFaktura", "Panel1", "Fakturaliste", true},
                 {"btnPrint", "Panel1", "Skriv ut", true},
                 {"btnAvslutt", "Panel1", "Avslutt", true},
                 {"btnKunderegister", "CoolBar1", "Kunderegister", true},
                 {"btnVareregister", "CoolBar1", "Vareregister", true},
                 {"btnNyVare", "CoolBar1", "Ny vare", false},
                 {"btnEndreVare", "CoolBar1", "Endre vare", false},
                 {"btnSlettVare", "CoolBar1", "Slett vare", false},
                 {"btnLagreSomPdf", "CoolBar1", "PDF", true}};
  for (const auto& e : buttons) {
    auto* b = d.frmHoved->findChild<QToolButton*>(e.name);
    ASSERT_NE(b, nullptr) << e.name;
    EXPECT_EQ(b->parent()->objectName(), e.parent);
    EXPECT_EQ(b->text(), e.caption);
    EXPECT_EQ(b->isEnabled(), e.enabled) << e.name;
  }
  // The 121-pixel panel width is the same width the resize test subtracts when it centres the
  // invoice window.
  EXPECT_EQ(d.frmHoved->findChild<QWidget*>("Panel1")->width(), 121);
  EXPECT_EQ(d.frmHoved->findChild<QToolButton*>("btnLagreSomPdf")->toolTip(), "Lagre som PDF");
  EXPECT_EQ(d.frmHoved->windowTitle(), "Devared");
}

// The two lists are complementary: readOnlyOn items are enabled exactly when not editing, and
// editOn items exactly when editing.
TEST(Hoved, EditStateSwitchesTheCommands) {
  Devared d;
  ASSERT_TRUE(d.start());
  const char* readOnlyOn[] = {"actNyFaktura", "actEndreFaktura", "actSkrivUt",    "Rapport1",         "Vis1",
                              "Purring1",     "Kreditnota1",     "Fakturaliste1", "mnuKopierFaktura", "NyFaktura1",
                              "Skrivut1"};
  const char* editOn[] = {"actLagreFaktura", "actnyVare", "actSlettVare", "actEndreVare",
                          "Leggtil1",        "Endre1",    "Slett1",       "LagreFaktura1"};
  auto* pdf = d.frmHoved->findChild<QToolButton*>("btnLagreSomPdf");
  auto* save = d.frmHoved->findChild<QToolButton*>("btnLagreFaktura");
  // Starting with true tests leaving the start state. The following false and true test both
  // directions again after a switch.
  for (bool edit : {true, false, true}) {
    if (edit)
      d.frmHoved->TillatEndreFaktura();
    else
      d.frmHoved->IkkeEndreFaktura();
    for (const char* name : readOnlyOn) EXPECT_EQ(d.action(name)->isEnabled(), !edit) << name << " edit=" << edit;
    for (const char* name : editOn) EXPECT_EQ(d.action(name)->isEnabled(), edit) << name << " edit=" << edit;
    EXPECT_EQ(pdf->isEnabled(), !edit);
    EXPECT_EQ(save->isEnabled(), edit);
  }
  // Switching state must not raise any dialog.
  EXPECT_TRUE(d.dialogs.shown().isEmpty());
}

TEST(Hoved, CtrlEAndCtrlUReachTheirActionsFromALineEdit) {
  Devared d;
  ASSERT_TRUE(d.start());
  // The edit is placed inside the invoice window's widget, so it is a descendant of the main
  // window and that window's shortcuts apply to it.
  auto* edit = new X11LineEdit(d.frmHoved->frmFaktura()->widget());
  edit->setText("abc");
  edit->show();
  // Window-context shortcuts are matched only in the active window, so the test waits until
  // activation has actually happened.
  d.frmHoved->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.frmHoved.get()));
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());

  // The edit state enables actEndreVare, which holds Ctrl+E.
  d.frmHoved->TillatEndreFaktura();
  QSignalSpy endre(d.frmHoved->actEndreVare, &QAction::triggered);
  QTest::keyClick(edit, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(endre.count(), 1);

  // Read-only enables actSkrivUt (Ctrl+U) and disables actEndreVare, which sets up the final check
  // below.
  d.frmHoved->IkkeEndreFaktura();
  // Focus is set again so the next key is sent with the edit focused, whatever the state switch
  // did to focus.
  edit->setFocus();
  QSignalSpy skrivUt(d.frmHoved->actSkrivUt, &QAction::triggered);
  QTest::keyClick(edit, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(skrivUt.count(), 1);
  // Under those bindings Ctrl+U would clear the line, so the unchanged text shows the key reached
  // only the action.
  EXPECT_EQ(edit->text(), "abc");
  // A disabled command leaves the key to the edit.
  QTest::keyClick(edit, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(endre.count(), 1);
}

// A fresh start must create the data file and the INI, fill Poststed, open exactly one MDI
// subwindow, and show no dialog.
TEST(Hoved, FreshStartFillsThePostalTableAndShowsTheInvoiceWindow) {
  Devared d;
  ASSERT_TRUE(d.start());
  EXPECT_TRUE(QFileInfo::exists(d.dataFile()));
  EXPECT_TRUE(QFileInfo::exists(d.machine.path(kDataFolder + "/Devared.INI")));
  EXPECT_EQ(scalar(*d.frmHoved->connection(), "SELECT count(*) FROM Poststed").toInt(), 5132);
  ASSERT_NE(d.frmHoved->frmFaktura(), nullptr);
  EXPECT_EQ(d.frmHoved->mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(d.frmHoved->frmFaktura()->windowTitle(), "Devared");
  EXPECT_TRUE(d.action("mnuKundeliste")->isVisible());
  EXPECT_EQ(d.frmHoved->AktivBedriftID, 1);
  // The short version is the first two dot-separated sections: for example, "3.0.7" gives "3.0".
  EXPECT_EQ(d.frmHoved->ProgramVersjonKort, d.frmHoved->ProgramVersjon.section('.', 0, 1));
  EXPECT_TRUE(d.dialogs.shown().isEmpty()) << d.dialogs.texts().join('\n').toStdString();

  // A second start with the same version imports nothing: a hand-made change stays.
  d.frmHoved->connection()->exec("DELETE FROM Poststed WHERE Postnr = 1");
  // Resetting destroys the window, so the second start() builds a new one on the same data file.
  // The 5131 afterwards shows the deleted row was not imported again.
  d.frmHoved.reset();
  ASSERT_TRUE(d.start());
  EXPECT_EQ(scalar(*d.frmHoved->connection(), "SELECT count(*) FROM Poststed").toInt(), 5131);
}

TEST(Hoved, AnOldDatabaseIsBroughtUpToDateAtStart) {
  Devared d;
  // The data file starts from the older schema script plus a company update. TLTKunder = 1 is what
  // hides mnuKundeliste after the upgrade.
  templateCopy(d.dataFile(), QString::fromLatin1(kEra30) + "UPDATE Bedrift SET TLTKunder = 1, Navn = 'Rørlegger AS';");
  ASSERT_TRUE(d.start());
  auto& db = *d.frmHoved->connection();
  EXPECT_EQ(GetSystemValue(db, "versjon"), "3.0");
  EXPECT_EQ(scalar(db, "SELECT versjon FROM tl_system WHERE beskrivelse = 'versjon'").toInt(), 11);
  EXPECT_FALSE(d.action("mnuKundeliste")->isVisible());
  EXPECT_NE(d.frmHoved->frmFaktura(), nullptr);
}

TEST(Hoved, AFailingFirstShowStepStillCreatesTheInvoiceWindow) {
  Devared d;
  // A named company: the settings dialog would meet the same failure.
  templateCopy(d.dataFile(), "UPDATE Bedrift SET Navn = 'Berg AS';");
  // start(false) is followed by an explicit show(), so the renamed table is in place before the
  // first show step runs.
  ASSERT_TRUE(d.start(false));
  d.frmHoved->connection()->exec("ALTER TABLE system RENAME TO system_x");
  d.frmHoved->show();
  // Exactly one message, prefixed with the handler name. The invoice window is still created, and
  // the window stays read-only with save disabled.
  ASSERT_EQ(d.dialogs.shown().size(), 1);
  EXPECT_TRUE(d.dialogs.lastText().startsWith("TfrmHoved::FormShow: ")) << d.dialogs.lastText().toStdString();
  EXPECT_NE(d.frmHoved->frmFaktura(), nullptr);
  EXPECT_FALSE(d.frmHoved->actLagreFaktura->isEnabled());
}

// Three runs of the menu command in order: a missing file, a malformed file and a good file. Each
// run answers the open dialog from the queue.
TEST(Hoved, PostalCodeMenuCommand) {
  Devared d;
  ASSERT_TRUE(d.start());
  auto& db = *d.frmHoved->connection();
  const QStringList before = dump(db);

  d.dialogs.queueFile(d.machine.path("finnes-ikke.txt"));
  d.action("mnuOppdaterPostnummer")->trigger();
  EXPECT_EQ(d.dialogs.lastText(), "Finner ikke fil for oppdatering av postnummertabell.");
  // The override cursor is cleared even when the file is missing.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  const QString bad = d.machine.writeFile("bad.txt", "#Postnummer 9.0\r\n0150\tOSLO\t\t\r\nOSLO\t0150\t\t\r\n");
  d.dialogs.queueFile(bad);
  d.action("mnuOppdaterPostnummer")->trigger();
  EXPECT_TRUE(d.dialogs.lastText().startsWith("Postnummertabellen ble ikke oppdatert."))
      << d.dialogs.lastText().toStdString();
  EXPECT_TRUE(d.dialogs.lastText().contains("Linje 3")) << d.dialogs.lastText().toStdString();
  EXPECT_EQ(dump(db), before);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // No progress form is left behind after a failed import.
  EXPECT_EQ(d.frmHoved->findChild<QWidget*>("frmProgress"), nullptr);

  const QString good = d.machine.writeFile("good.txt", "#Postnummer 9.0\r\n0150\tOSLO\t\t\r\n");
  d.dialogs.queueFile(good);
  d.action("mnuOppdaterPostnummer")->trigger();
  // The good file replaces the whole table with one row. Postnr comes back as 150, not 0150, so
  // group_concat yields "150OSLO".
  EXPECT_EQ(scalar(db, "SELECT group_concat(Postnr || Poststed) FROM Poststed").toString(), "150OSLO");
  EXPECT_EQ(GetSystemValue(db, "PostNrTabell"), "#Postnummer 9.0");
  ASSERT_FALSE(d.dialogs.shown().isEmpty());
  EXPECT_EQ(d.dialogs.shown().back().kind, ui::ShownDialog::Kind::OpenFile);
  // The filter is given in the description|pattern form.
  EXPECT_EQ(d.dialogs.shown().back().file.filter, "Tekst filer (*.txt)|*.TXT");
}

TEST(Hoved, PostalImportPaintsItsBarAFewTimesASecondAndEndsFull) {
  Devared d;
  ASSERT_TRUE(d.start());
  // The bar's paints while the delivered file is imported from the menu.
  struct Paints : QObject {
    QList<int> values;
    int maximum = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (auto* bar = qobject_cast<QProgressBar*>(o); bar && e->type() == QEvent::Paint) {
        values << bar->value();
        maximum = bar->maximum();
      }
      // Returning false lets every event, paints included, go on to its target.
      return false;
    }
  } paints;
  qApp->installEventFilter(&paints);
  d.dialogs.queueFile(QStringLiteral(TAVLUND_BIN_DIR "/Postnummer.txt"));
  QElapsedTimer clock;
  clock.start();
  d.action("mnuOppdaterPostnummer")->trigger();
  const qint64 ms = clock.elapsed();
  qApp->removeEventFilter(&paints);
  EXPECT_EQ(scalar(*d.frmHoved->connection(), "SELECT count(*) FROM Poststed").toInt(), 5132);
  ASSERT_FALSE(paints.values.isEmpty());
  // Allows at most one paint per 33 ms plus 3 spare. For example, a 990 ms import may paint at
  // most 990 / 33 + 3 = 33 times.
  EXPECT_LE(paints.values.size(), ms / 33 + 3) << paints.values.size() << " paints in " << ms << " ms";
  // The last paint must show value equal to maximum, so the user sees the bar end full.
  EXPECT_EQ(paints.values.back(), paints.maximum);
}

TEST(Hoved, ResizingCentresTheInvoiceWindowFrom930Wide) {
  Devared d;
  ASSERT_TRUE(d.start());
  QMdiSubWindow* f = d.frmHoved->frmFaktura();
  ASSERT_NE(f, nullptr);
  d.frmHoved->showNormal();
  // A 900-high window leaves a client area shorter than the 1185 minimum, so the invoice window
  // takes its minimum height at y 0 and the area must scroll.
  d.frmHoved->resize(1200, 900);
  QCoreApplication::processEvents();
  const int clientHeight =
      d.frmHoved->findChild<QToolBar*>("CoolBar1")->height() + d.frmHoved->centralWidget()->height();
  EXPECT_FALSE(f->isMaximized() || f->isMinimized());
  // Its height follows the client area within 1185 to 1195, never cutting off the page.
  EXPECT_GE(f->minimumHeight(), 1185);
  EXPECT_GE(f->minimumHeight(), f->minimumSizeHint().height());
  EXPECT_EQ(f->height(), f->minimumHeight()) << "client height " << clientHeight;
  EXPECT_EQ(f->y(), 0);
  // Centred in what the 121-wide button panel leaves of the client area, whatever scroll bar
  // the MDI area showed while the window was still taller.
  const int clientWidth = d.frmHoved->centralWidget()->width();
  EXPECT_EQ(clientWidth, d.frmHoved->width());
  // Integer-halved free width: for example, a 930-wide window in a 1200-wide client area gives x =
  // (1200 - 121 - 930) / 2 = 74.
  EXPECT_EQ(f->x(), (clientWidth - 121 - f->width()) / 2);
  // Taller than the area: the area scrolls, also by the wheel over the invoice window.
  QScrollBar* rull = d.frmHoved->mdiArea()->verticalScrollBar();
  EXPECT_TRUE(rull->isVisible());
  EXPECT_EQ(rull->value(), 0);
  QWidget* side = f->widget();
  const QPoint midt = side->rect().center();
  // Delivered as a turn of the wheel is: to the widget under the mouse, then up while not taken.
  const QPoint global = side->mapToGlobal(midt);
  // Starts at the child under the page centre and climbs parents until one accepts the event. An
  // angle delta of -120 is one notch downwards.
  for (QWidget* w = side->childAt(midt) ? side->childAt(midt) : side; w; w = w->parentWidget()) {
    const QPoint p = w->mapFromGlobal(global);
    QWheelEvent hjul(p, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    if (QApplication::sendEvent(w, &hjul) && hjul.isAccepted()) break;
  }
  // The scroll bar moving shows the wheel reached the MDI area instead of being swallowed inside
  // the invoice page.
  EXPECT_GT(rull->value(), 0);

  // Where the client area has room, the window is 50 pixels shorter than it, within its limits.
  d.frmHoved->resize(1200, 1600);
  QCoreApplication::processEvents();
  const int hoyTilgjengelig =
      d.frmHoved->findChild<QToolBar*>("CoolBar1")->height() + d.frmHoved->centralWidget()->height();
  // Clamped to the window's own limits. For example, with 1240 pixels available the height would
  // be 1190.
  EXPECT_EQ(f->height(), std::clamp(hoyTilgjengelig - 50, f->minimumHeight(), f->maximumHeight()));
  EXPECT_GE(f->maximumHeight(), 1195);

  // Narrower than 930: the invoice window stays as it is.
  const QRect flyttet(5, 7, 400, f->minimumHeight());
  f->setGeometry(flyttet);
  d.frmHoved->resize(929, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(f->geometry(), flyttet);
}

// Each case runs a body through guardHandler, then checks its return value and the single dialog
// it shows, if any.
TEST(Hoved, HandlersReportLibraryErrorsAndTheirFixedSentences) {
  ui::ScriptedDialogService dialogs;
  // The checks read the dialogs from this service, which the scope installs for the test's
  // lifetime.
  ui::ScopedDialogs scope{dialogs};
  struct NotOfTheLibrary {};
  const struct {
    const char* handler;
    const char* other;
    std::function<void()> body;
    bool done;
    ui::ShownDialog::Kind kind;
    QString text;  // "" for nothing shown
  } cases[] = {
      {"Sk1Click", nullptr, [] {}, true, ui::ShownDialog::Kind::Message, ""},
      {"Sk1Click", nullptr, [] { throw data::DbError("borte"); }, false, ui::ShownDialog::Kind::Message,
       "TfrmHoved::Sk1Click: borte "},
      {"mnuPurreListeClick", "Feil ved visning av purreliste.", [] { throw data::DbError("borte"); }, false,
       ui::ShownDialog::Kind::Message, "TfrmHoved::mnuPurreListeClick: borte "},
      {"mnuPurreListeClick", "Feil ved visning av purreliste.", [] { throw NotOfTheLibrary{}; }, false,
       ui::ShownDialog::Kind::Message, "TfrmHoved::mnuPurreListeClick: Feil ved visning av purreliste."},
      // Passed on: the application's standard error dialog.
      {"Om1Click", nullptr, [] { throw NotOfTheLibrary{}; }, false, ui::ShownDialog::Kind::Error, "Ukjent feil"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the size check counts only this case's dialogs.
    dialogs.clear();
    EXPECT_EQ(TfrmHoved::guardHandler(c.handler, c.other, c.body), c.done) << c.text.toStdString();
    if (c.text.isEmpty()) {
      EXPECT_TRUE(dialogs.shown().isEmpty());
      continue;
    }
    ASSERT_EQ(dialogs.shown().size(), 1) << c.text.toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, c.kind) << c.text.toStdString();
    EXPECT_EQ(dialogs.shown()[0].text, c.text);
  }
}

TEST(Hoved, HelpOpensTheDeliveredContentsOrReportsTheMissingFileUnderItsName) {
  {
    // The first fixture lives only inside this block, so it is destroyed before the
    // copy-installation fixture is built.
    Devared d;
    ASSERT_TRUE(d.start());
    d.action("Hjelp2")->trigger();
    EXPECT_TRUE(d.dialogs.shown().isEmpty()) << d.dialogs.lastText().toStdString();
    // A full installation opens index.html inside the DEVARED.CHM folder and shows no message.
    EXPECT_EQ(d.opened, QStringList{QStringLiteral(TAVLUND_BIN_DIR "/DEVARED.CHM/index.html")});
  }
  Devared d(DevaredMachine::Installation::Copy);  // the program's folder without its help
  ASSERT_TRUE(d.start());
  d.action("Hjelp2")->trigger();
  // Without the help folder, the message carries the handler name and names the missing file, and
  // nothing is opened.
  EXPECT_TRUE(d.dialogs.lastText().startsWith("TfrmHoved::Hjelp2Click: Finner ikke hjelpefilen"));
  EXPECT_TRUE(d.dialogs.lastText().contains("DEVARED.CHM"));
  EXPECT_TRUE(d.opened.isEmpty());
}

TEST(Hoved, TheVersionIsTheBuildsWhateverTheProgramFileHolds) {
  Devared d(Devared::Installation::Copy);  // no program file beside the copied files
  ASSERT_TRUE(d.start());
  EXPECT_EQ(d.frmHoved->ProgramVersjon, machine::programVersion());
  EXPECT_EQ(d.frmHoved->ProgramVersjonKort, machine::programVersion().section('.', 0, 1));
  QString shown;
  // A zero timer fires inside the About box's modal loop, reads the build label and closes the box
  // so that trigger() returns.
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      shown = box->findChild<QLabel*>("lblBuild")->text();
      box->close();
    }
  });
  d.action("Om1")->trigger();
  EXPECT_EQ(shown, machine::programVersion());
}

TEST(Hoved, AvsluttClosesAndMarksTheProgramClosing) {
  Devared d;
  ASSERT_TRUE(d.start());
  // The button sets the closing flag and hides the window.
  d.frmHoved->findChild<QToolButton*>("btnAvslutt")->click();
  EXPECT_TRUE(d.frmHoved->Avslutter);
  EXPECT_FALSE(d.frmHoved->isVisible());
}

TEST(Hoved, AStartUpFailureOutsideTheClassLibraryIsReportedAndTheProgramGoesOn) {
  // The VAT question of the schema steps fails with an exception that is not the library's.
  class FailingQuestions : public ui::ScriptedDialogService {
   public:
    // The question is recorded before throwing, so the count below includes it. The thrown int is
    // not a library exception.
    ui::Answer ask(const QString& text, const QString& title, ui::Buttons buttons, ui::Icon icon) override {
      ScriptedDialogService::ask(text, title, buttons, icon);
      throw 42;
    }
  };
  Devared d;
  FailingQuestions questions;
  ui::ScopedDialogs scope{questions};
  // A goods row with VAT 24 makes the schema steps ask their VAT question, which throws here.
  templateCopy(d.dataFile(), "INSERT INTO Vare (VareNr, Mva) VALUES ('1', 24);");
  // EXPECT rather than ASSERT: start() must still succeed, and the test then checks what was
  // reported.
  EXPECT_TRUE(d.start());
  // Two dialogs: the recorded question, then the FormCreate message.
  ASSERT_EQ(questions.shown().size(), 2) << questions.texts().join('\n').toStdString();
  EXPECT_EQ(questions.lastText(), "TfrmHoved::FormCreate: Feil ved oppstart av programmet.");
  EXPECT_EQ(questions.shown().back().kind, ui::ShownDialog::Kind::Message);
  EXPECT_NE(d.frmHoved->frmFaktura(), nullptr);
}

TEST(Hoved, APostalFileTheStartUpCannotImportIsReportedOnceAndTheMenuCanStillImportIt) {
  Devared d(Devared::Installation::Copy);
  ASSERT_TRUE(d.start());
  // A newer file arrives with a place name longer than the column.
  const QByteArray longPlace(51, 'X');
  d.machine.writeFile(kInstallFolder + "/Postnummer.txt",
                      "#Postnummer 2.0\r\n0150\tOSLO\t\t\r\n5003\t" + longPlace + "\t\t\r\n");
  d.frmHoved.reset();
  ASSERT_TRUE(d.start());
  auto count = [&] { return scalar(*d.frmHoved->connection(), "SELECT count(*) FROM Poststed").toInt(); };
  ASSERT_EQ(d.dialogs.shown().size(), 1);
  EXPECT_TRUE(d.dialogs.lastText().startsWith("Postnummertabellen ble ikke oppdatert."))
      << d.dialogs.lastText().toStdString();
  EXPECT_TRUE(d.dialogs.lastText().contains("Linje 3")) << d.dialogs.lastText().toStdString();
  // A rejected file keeps the old table while its header is still stored, which is why the next
  // start skips it silently.
  EXPECT_EQ(count(), 5132);  // the old table kept
  EXPECT_EQ(GetSystemValue(*d.frmHoved->connection(), "PostNrTabell"), "#Postnummer 2.0");

  // The next start does not try that file again.
  d.frmHoved.reset();
  d.dialogs.clear();
  ASSERT_TRUE(d.start());
  EXPECT_TRUE(d.dialogs.shown().isEmpty()) << d.dialogs.texts().join('\n').toStdString();

  // Mended, the menu command imports it by hand.
  d.machine.writeFile(kInstallFolder + "/Postnummer.txt", "#Postnummer 2.0\r\n0150\tOSLO\t\t\r\n");
  d.dialogs.queueFile(d.machine.path(kInstallFolder + "/Postnummer.txt"));
  // The menu command imports whatever file is chosen, regardless of the stored header, so the
  // mended one-row file gives a count of 1.
  d.action("mnuOppdaterPostnummer")->trigger();
  EXPECT_EQ(count(), 1);
}

// With the company's customers taken from Tavlund Total the customer-register command opens the
// contact register, modal, kept by the main window.
TEST(Hoved, CustomerRegisterCommandOpensTheContactRegisterWhileTLTKunderIsOn) {
  Devared d;
  fixtures::TavlundTotalDb total;
  total.install(d.machine);
  total.addKategori("Kunder");
  ASSERT_TRUE(d.start());
  TDBModule module(d.frmHoved->KontaktDbTilkoblet);
  ASSERT_TRUE(d.frmHoved->KontaktDbTilkoblet);

  data::Dataset& bedrift = *d.frmHoved->adotBedrift;
  // The company row is edited through its dataset for each pass. VisKontaktregister returns
  // whether it opened the register.
  for (const bool tltKunder : {true, false}) {
    bedrift.edit();
    bedrift.fieldByName("TLTKunder").setAsBoolean(tltKunder);
    bedrift.post();
    // The count is taken before each pass, so a register kept from the first pass is not counted
    // again in the second.
    const auto before = d.frmHoved->findChildren<TfrmKontaktregister*>().size();
    QString shown;
    // A zero timer closes the modal register, so VisKontaktregister returns and its window title
    // can be checked.
    QTimer::singleShot(0, [&] {
      if (auto* w = qobject_cast<TfrmKontaktregister*>(QApplication::activeModalWidget())) {
        shown = w->windowTitle();
        w->close();
      }
    });
    EXPECT_EQ(d.frmHoved->VisKontaktregister(), tltKunder);
    EXPECT_EQ(d.frmHoved->findChildren<TfrmKontaktregister*>().size(), before + (tltKunder ? 1 : 0));
    if (tltKunder) {
      EXPECT_EQ(shown, "Kontaktregister");
    }
    // Lets a pending timer from a pass that opened nothing fire now, so it cannot act during the
    // next pass.
    QCoreApplication::processEvents();
  }
}
