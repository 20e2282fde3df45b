// Start-up, detection, target name, remembered folder, menus and about box.
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "backup/about.h"
#include "backup/startup_status.h"
#include "backup_fixture.h"
#include "platform/machine/system.h"
#include "platform/ui/shell.h"
#include "tests/fixtures/stand_in_opener.h"

using namespace backupfix;

namespace {

// Day-month-year form used in the proposed target names; each DATE placeholder in the detection
// cases is replaced with it.
const QString kToday = QDate::currentDate().toString("dd-MM-yyyy");

// Tests the four product buttons in a fixed order and returns the object name of the first one
// checked, or "none" when no button is checked, as the "nothing" case expects.
QString checkedRadio(const TfrmMain& w) {
  for (QRadioButton* r : {w.rdoTLT(), w.rdoKalk(), w.rdoKalk2(), w.rdoFaktura()})
    if (r->isChecked()) return r->objectName();
  return "none";
}

// Enabled buttons joined by commas in the order TLT, Kalk, Kalk2, Faktura; an empty string when
// none is enabled. Expectations must list names in this same order.
QString enabledRadios(const TfrmMain& w) {
  QStringList names;
  for (QRadioButton* r : {w.rdoTLT(), w.rdoKalk(), w.rdoKalk2(), w.rdoFaktura()})
    if (r->isEnabled()) names << r->objectName();
  return names.join(",");
}

// One row per combination of installed products. `products` is a bit mask of the Machine flags,
// and `checked` and `enabled` are compared with the two helpers above.
struct DetectionCase {
  const char* name;
  int products;
  const char* checked;
  const char* enabled;
  const char* suffix;  // name part, date and extension of the proposed target
};

// Lets gtest print a case by its name rather than as raw bytes when an expectation fails.
void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class Detection : public ::testing::TestWithParam<DetectionCase> {};

// The cases show which button is chosen when several are usable: Total wins over the Prisverk
// buttons, and Prisverk 2 wins over Prisverk 1. So "prisverk1and2" checks rdoKalk2 and proposes
// home/Documents/Sikkerhetskopi_Prisverk_<today>.tpvb.
TEST_P(Detection, EnablesUsableProductsAndRenamesTheTarget) {
  const DetectionCase& c = GetParam();
  Machine m;
  m.install(c.products);
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  auto w = detectedWindow();

  EXPECT_EQ(checkedRadio(*w), c.checked);
  EXPECT_EQ(enabledRadios(*w), c.enabled);
  EXPECT_EQ(w->edtBackupTarget()->text(),
            m.path("home/Documents/Sikkerhetskopi") + QString::fromUtf8(c.suffix).replace("DATE", kToday));
  // Backup and restore are enabled only if at least one product is usable, so in the "nothing"
  // case both buttons stay disabled.
  const bool any = QString(c.enabled) != "";
  EXPECT_EQ(w->btnBackup()->isEnabled(), any);
  EXPECT_EQ(w->btnRestore()->isEnabled(), any);
  // The Faktura button stays hidden even when it is the one enabled and checked, as in the
  // "devared" case.
  EXPECT_FALSE(w->rdoFaktura()->isVisible());
  // Detection must speak no dialog; on failure the texts that were shown are streamed into the
  // message.
  EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join("|");
  EXPECT_EQ(w->findChild<TfrmStartupStatus*>(), nullptr);  // gone after detection
  // FormActivated is the flag that detection has finished.
  EXPECT_TRUE(w->FormActivated);
}

INSTANTIATE_TEST_SUITE_P(
    Products, Detection,
    ::testing::Values(DetectionCase{"nothing", 0, "none", "", "_TavlundTotal_DATE.ttb"},
                      DetectionCase{"devared", Devared, "rdoFaktura", "rdoFaktura", "_Faktura_DATE.tfb"},
                      DetectionCase{"prisverk1", Prisverk, "rdoKalk", "rdoKalk", "_Prisverk_DATE.tkb"},
                      DetectionCase{"prisverk1and2", Prisverk | Prisverk2 | Devared, "rdoKalk2",
                                    "rdoKalk,rdoKalk2,rdoFaktura", "_Prisverk_DATE.tpvb"},
                      DetectionCase{"totalAndPrisverk1", Total | Prisverk, "rdoTLT", "rdoTLT,rdoKalk",
                                    "_TavlundTotal_DATE.ttb"},
                      DetectionCase{"everything", Total | Prisverk | Prisverk2 | Devared, "rdoTLT",
                                    "rdoTLT,rdoKalk,rdoKalk2,rdoFaktura", "_TavlundTotal_DATE.ttb"}),
    [](const auto& info) { return std::string(info.param.name); });

// Products whose server is on another computer are left disabled. Their server, database and
// connection string are still filled from the settings that were found.
TEST(DetectionTest, ProductOnAnotherComputersServerIsNotOfferedButKeepsItsValues) {
  Machine m;
  m.installTotal("annenpc\\TAVLUND");
  m.installPrisverk(1, "annenpc\\TAVLUND");
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  auto w = detectedWindow();
  EXPECT_EQ(enabledRadios(*w), "");
  EXPECT_EQ(w->TotalServer, "annenpc\\TAVLUND");
  EXPECT_EQ(w->TotalDatabase, "tl2002");
  EXPECT_TRUE(w->TotalConnectionString.contains("Data Source=annenpc\\TAVLUND"));
  EXPECT_EQ(w->PrisverkServer, "annenpc\\TAVLUND");
  EXPECT_EQ(w->PrisverkDatabase, "TLKalk");
  EXPECT_FALSE(w->btnBackup()->isEnabled());
}

// Records what the status window shows when a lookup speaks during detection.
class StatusWatcher : public ui::ScriptedDialogService {
 public:
  // Passes the message on as usual, then looks for a visible startup status window. For each one
  // it records the title and label, adding "(øverst)" when it stays on top, "(fast)" when its size
  // is fixed, and "(meldingen over)" when the message's parent is that window.
  void message(const QString& text, ui::Icon icon, const QString& title) override {
    ui::ScriptedDialogService::message(text, icon, title);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* status = qobject_cast<TfrmStartupStatus*>(w); status && status->isVisible())
        seen << status->windowTitle() + ": " + status->lblStatus()->text() +
                    ((status->windowFlags() & Qt::WindowStaysOnTopHint) ? " (øverst)" : "") +
                    (status->minimumSize() == status->maximumSize() ? " (fast)" : "") +
                    (parentWidget() == status ? " (meldingen over)" : "");
  }
  // One entry per visible status window per message; stays empty if messages arrive while no
  // status window is up.
  QStringList seen;
};

// The ini points SystemIniPath at a path that does not exist, so the Prisverk version 1 lookup
// speaks while the status window is up. That gives exactly one recorded entry.
TEST(DetectionTest, StatusWindowShowsEachStepAndDetectionRunsOnce) {
  Machine m;
  m.family("TLPrisverk_InstallDir", m.path("pv1"));
  m.machine.writeFile("pv1/tlkalk.ini", "[Config]\r\nOnlineVersion=1\r\nSystemIniPath=/finnes/ikke/system.ini\r\n");
  StatusWatcher dialogs;
  ui::ScopedDialogs scope(dialogs);
  TfrmMain w;
  w.setArguments({"tlbackup"});
  w.show();  // detection starts from the first showing
  // qWaitFor keeps the event loop running until detection sets FormActivated, or fails after its
  // default timeout.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.FormActivated; }));
  ASSERT_EQ(dialogs.seen.size(), 1);
  EXPECT_EQ(dialogs.seen[0],
            "Kobler til...: Prøver å koble seg mot Tavlund Prisverk versjon 1, vennligst vent... (øverst) (fast) "
            "(meldingen over)");
  // Once detection is done, messages lose the status window as parent, so later dialogs do not
  // hang off a window that is gone.
  EXPECT_EQ(dialogs.parentWidget(), nullptr);  // only while the status window is there

  // A second showing, and a direct FormActivate call, must not start detection again: the count
  // stays at one.
  w.hide();
  w.show();
  QTest::qWait(50);
  EXPECT_EQ(dialogs.seen.size(), 1);  // not detected again
  w.FormActivate();
  EXPECT_EQ(dialogs.seen.size(), 1);
}

// Checks the window straight after construction, before FormShow has run.
TEST(WindowTest, ComponentsKeepTheirCaptions) {
  Machine m;
  TfrmMain w;
  EXPECT_EQ(w.windowTitle(), "Tavlund Sikkerhetskopiering");
  // A fixed frame with only the close button, centred on the screen.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  // Masks out everything but the frame hints, so the window must have a customised frame with a
  // close button and no minimise or maximise buttons.
  EXPECT_EQ(w.windowFlags() & (Qt::CustomizeWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
            Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
  EXPECT_EQ(w.geometry().center(), w.screen()->availableGeometry().center());
  // Before FormShow the restore tab is current. FormShow switches to the backup tab and hides the
  // progress bar.
  EXPECT_EQ(w.PageControl1()->currentWidget(), w.tabRestore());
  EXPECT_TRUE(w.rdoTLT()->isChecked());
  const QList<std::pair<const char*, const char*>> captions = {{"rdoTLT", "Tavlund Total"},
                                                               {"rdoKalk2", "Tavlund Prisverk 2.0"},
                                                               {"rdoKalk", "Tavlund Prisverk 1.1"},
                                                               {"rdoFaktura", "Tavlund Devared"},
                                                               {"btnBackup", "Lag sikkerhetskopi"},
                                                               {"btnRestore", "Legg tilbake"},
                                                               {"Label1", "1 - Velg produkt:"},
                                                               {"Label2", "2 - Velg målplassering og filnavn:"},
                                                               {"Label9", "1 - Angi en gyldig sikkerhetskopifil:"}};
  // Reads each caption through the generic "text" property so radio buttons, push buttons and
  // labels are handled alike. A missing object stops the test with its name.
  for (const auto& [name, caption] : captions) {
    auto* widget = w.findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    const QString text = widget->property("text").toString();
    EXPECT_EQ(text, QString::fromUtf8(caption)) << name;
  }
  w.FormShow();
  EXPECT_EQ(w.PageControl1()->currentWidget(), w.tabBackup());
  EXPECT_TRUE(w.ProgressBar()->isHidden());
  EXPECT_EQ(w.helpFile(), m.path("tlt/TLBackup/TLBackup.chm"));
}

struct RenameCase {
  const char* radio;
  const char* before;
  const char* after;
};

// Each case uses a fresh window with every button unchecked, so checkRadio is always a real change
// of product. Every _TavlundTotal, _Prisverk and _Faktura part anywhere in the path is replaced,
// folder names included, and the extension is set. A name with no extension gets one, and a dot in
// a folder name ("mappe.d") is not taken for an extension.
TEST(TargetNameTest, CheckingAProductRenamesTheTarget) {
  Machine m;
  const RenameCase cases[] = {
      {"rdoKalk", "/b/Sikkerhetskopi_TavlundTotal_01-02-2024.ttb", "/b/Sikkerhetskopi_Prisverk_01-02-2024.tkb"},
      {"rdoKalk2", "/b/Sikkerhetskopi_Faktura_x.tfb", "/b/Sikkerhetskopi_Prisverk_x.tpvb"},
      {"rdoFaktura", "/b/Sikkerhetskopi_Prisverk_x.tkb", "/b/Sikkerhetskopi_Faktura_x.tfb"},
      {"rdoTLT", "/kopi_Faktura/a_Prisverk_Faktura.tkb", "/kopi_TavlundTotal/a_TavlundTotal_TavlundTotal.ttb"},
      {"rdoTLT", "/b/uten_filtype", "/b/uten_filtype.ttb"},
      {"rdoKalk", "/b/mappe.d/navn", "/b/mappe.d/navn.tkb"},
      {"rdoKalk", "/b/a_tavlundtotal.zip", "/b/a_tavlundtotal.tkb"},  // name parts match their capitals only
  };
  for (const RenameCase& c : cases) {
    TfrmMain w;
    w.uncheckAllRadios();
    w.edtBackupTarget()->setText(c.before);
    w.checkRadio(w.findChild<QRadioButton*>(c.radio));
    EXPECT_EQ(w.edtBackupTarget()->text(), c.after) << c.radio << " " << c.before;
  }

  // Switching between the two Prisverk buttons changes only the extension; a checked button does nothing.
  TfrmMain w;
  w.edtBackupTarget()->setText("/b/Sikkerhetskopi_TavlundTotal.ttb");
  w.checkRadio(w.rdoKalk2());
  w.checkRadio(w.rdoKalk());
  EXPECT_EQ(w.edtBackupTarget()->text(), "/b/Sikkerhetskopi_Prisverk.tkb");
  w.edtBackupTarget()->setText("/b/egen.txt");
  w.checkRadio(w.rdoKalk());
  EXPECT_EQ(w.edtBackupTarget()->text(), "/b/egen.txt");
}

// Each case deletes the stored value first, so a write from the previous window cannot leak in. A
// missing, empty or all-blank value falls back to home/Documents, while " /med blank" is kept with
// its leading space.
TEST(TargetNameTest, RememberedFolderIsReadAtShowAndWrittenAtClose) {
  Machine m;
  struct {
    const char* stored;  // nullptr: no value
    QString expectedFolder;
  } cases[] = {{nullptr, m.path("home/Documents")},
               {"   ", m.path("home/Documents")},
               {"", m.path("home/Documents")},
               {" /med blank", " /med blank"},
               {"/srv/kopi", "/srv/kopi"}};
  for (const auto& c : cases) {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey(kTavlundFamilyKey, true);
    reg.deleteValue("TLBackupTargetPath");
    if (c.stored) reg.writeString("TLBackupTargetPath", c.stored);
    TfrmMain w;
    w.FormShow();
    EXPECT_EQ(w.edtBackupTarget()->text(), c.expectedFolder + "/Sikkerhetskopi_TavlundTotal_" + kToday + ".ttb");
  }

  // On close, only the folder part of the target is stored: "/srv/kopi/a.ttb" gives "/srv/kopi"
  // and "/a.ttb" gives "/". An empty target or a bare file name gives an empty read.
  const QList<std::pair<QString, QString>> closes = {
      {"/srv/kopi/a.ttb", "/srv/kopi"}, {"/a.ttb", "/"}, {"", ""}, {"bare_navn.ttb", ""}};
  for (const auto& [target, stored] : closes) {
    TfrmMain w;
    w.edtBackupTarget()->setText(target);
    w.close();
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey(kTavlundFamilyKey, false);
    EXPECT_EQ(reg.readString("TLBackupTargetPath"), stored) << target;
  }
}

// With the settings hive read-only, WriteBackupTargetPath reports false and closing shows no
// dialog. After write access is restored, the earlier "/gammel" is still what is read.
TEST(TargetNameTest, HiveThatCannotBeWrittenIsSilentlyIgnored) {
  Machine m;
  m.family("TLBackupTargetPath", "/gammel");
  const QString hive = machine::RegistryHive::fileFor(machine::RootKey::LocalMachine);
  QFile::setPermissions(hive, QFileDevice::ReadOwner);
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  {
    TfrmMain w;
    w.edtBackupTarget()->setText("/ny/a.ttb");
    EXPECT_FALSE(w.WriteBackupTargetPath("/ny"));
    w.close();
  }
  EXPECT_TRUE(dialogs.shown().isEmpty());
  QFile::setPermissions(hive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  TfrmMain w;
  EXPECT_EQ(w.ReadBackupTargetPath(), "/gammel");
}

// The filters use the "description|pattern" form. The last row unchecks every button and expects
// an empty filter and no default extension.
TEST(TargetNameTest, FileDialogsCarryTheProductsFilters) {
  Machine m;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  TfrmMain w;
  w.FormShow();
  const QString folder = m.path("home/Documents");

  const struct {
    QRadioButton* radio;
    const char* filter;
    const char* ext;
  } rows[] = {{w.rdoTLT(), "Tavlund Total backup (*.ttb)|*.ttb", "ttb"},
              {w.rdoKalk(), "Tavlund Prisverk backup (*.tkb)|*.tkb", "tkb"},
              {w.rdoKalk2(), "Tavlund Prisverk backup (*.tpvb)|*.tpvb", "tpvb"},
              {w.rdoFaktura(), "Tavlund Devared backup (*.tfb)|*.tfb", "tfb"},
              {nullptr, "", ""}};
  for (const auto& row : rows) {
    if (row.radio)
      w.checkRadio(row.radio);
    else
      w.uncheckAllRadios();
    // Clearing first and queuing one answer per row keeps shown() to this row's dialog alone.
    dialogs.clear();
    dialogs.queueFile(folder + "/valgt");
    const QString before = w.edtBackupTarget()->text();
    w.btnBrowseClick();
    ASSERT_EQ(dialogs.shown().size(), 1);
    const ui::FileDialogSpec request = dialogs.shown()[0].file;
    EXPECT_EQ(request.filter, QString::fromUtf8(row.filter));
    EXPECT_EQ(request.defaultExt, QString::fromUtf8(row.ext));
    EXPECT_EQ(request.folder, folder);
    // The proposed file name is the current target cut at its last dot. For the first row that is
    // home/Documents/Sikkerhetskopi_TavlundTotal_<today> without ".ttb".
    EXPECT_EQ(request.fileName, before.left(before.lastIndexOf('.')));
    // The chosen "valgt" gets the product's extension appended; with no product checked nothing is
    // appended.
    EXPECT_EQ(w.edtBackupTarget()->text(), folder + "/valgt" + (*row.ext ? "." + QString(row.ext) : QString()));
  }
  // Cancel leaves the text.
  dialogs.queueFile(std::nullopt);
  w.btnBrowseClick();
  EXPECT_EQ(w.edtBackupTarget()->text(), folder + "/valgt");

  dialogs.clear();
  dialogs.queueFile(folder + "/kopi.tpvb");
  // The restore browse offers all four backup extensions plus .MDF, and puts the chosen path into
  // the restore field unchanged.
  w.btnBrowseToBackupClick();
  EXPECT_EQ(dialogs.shown()[0].file.filter,
            "Tavlund Backup (*.ttb, *.tkb, *.tpvb, *.tfb, *.mdf)|*.ttb;*.tkb;*.tpvb;*.tfb;*.MDF");
  EXPECT_EQ(dialogs.shown()[0].file.folder, folder);
  EXPECT_EQ(w.edtRestoreFilename()->text(), folder + "/kopi.tpvb");
}

// With nothing installed, all four labels give the same not-installed text.
TEST(MenuTest, AboutBoxShowsWhereProductsWereFound) {
  Machine m;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  const QString none = "Databasen er ikke installert lokalt.";
  {
    auto w = detectedWindow();
    TfrmAbout box;
    w->fillAboutBox(box);
    for (QLabel* l : {box.lblFaktura(), box.lblPrisverk(), box.lblPrisverk2(), box.lblTotal()})
      EXPECT_EQ(l->text(), none);
  }
  m.installTotal("127.0.0.1\\Tavlund");
  m.installPrisverk(2, "(LOCAL)\\TAVLUND");
  m.installPrisverk(1, "annenpc\\TAVLUND");  // found, not usable
  m.installDevared();
  auto w = detectedWindow();
  TfrmAbout box;
  w->fillAboutBox(box);
  // Devared shows its install folder with a trailing slash, lower-cased; Prisverk 2 shows its
  // server lower-cased; Total shows the whole connection string.
  EXPECT_EQ(box.lblFaktura()->text(), (m.path("devared") + "/").toLower());
  EXPECT_EQ(box.lblPrisverk()->text(), none);
  EXPECT_EQ(box.lblPrisverk2()->text(), "(local)\\tavlund");
  EXPECT_EQ(box.lblTotal()->text(), w->TotalConnectionString);
  EXPECT_TRUE(box.lblTotal()->text().contains("Password=Lur4pis!"));

  // The menu command shows the box modally with the version of the running program.
  machine::setProgramFileForTesting(QCoreApplication::applicationFilePath());
  QString version;
  bool fixedSize = false;
  // A zero-delay timer fires once the about box's modal loop is running. It reads the version and
  // size, then clicks OK so trigger() can return.
  QTimer::singleShot(0, [&] {
    if (auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget())) {
      version = about->Version()->text();
      fixedSize = about->minimumSize() == about->maximumSize();
      QTest::mouseClick(about->OKButton(), Qt::LeftButton);
    }
  });
  w->Om1()->trigger();
  // Two spaces follow "Version:".
  EXPECT_EQ(version, "Version:  " + machine::programVersion());
  EXPECT_TRUE(fixedSize);  // a dialog frame
}

TEST(MenuTest, AboutBoxShowsTheBuildsVersionWhateverTheProgramFileHolds) {
  // The program file is given text with no version in it, yet the label still shows
  // programVersion(), which must not be empty.
  Machine m;  // its program file holds no version
  m.machine.writeFile("tlt/TLBackup/tlbackup", "ingen versjon");
  TfrmAbout box;
  box.show();
  EXPECT_EQ(box.Version()->text(), "Version:  " + machine::programVersion());
  EXPECT_FALSE(machine::programVersion().isEmpty());
}

TEST(MenuTest, MenusHelpAndExit) {
  Machine m;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  QStringList opened;
  // Records each path given to the shell open and reports success, so no program is started.
  ui::setShellOpenHandlerForTesting([&](const QString& f) {
    opened << f;
    return true;
  });
  TfrmMain w;
  EXPECT_EQ(w.Fil1()->title(), "Fil");
  EXPECT_EQ(w.Avslutt1()->text(), "Avslutt");
  EXPECT_EQ(w.Hjelp1()->title(), "Hjelp");
  EXPECT_EQ(w.Hjelp2()->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(w.Om1()->text(), "Om");
  // The help menu holds three actions, with a separator in the middle.
  ASSERT_EQ(w.Hjelp1()->actions().size(), 3);
  EXPECT_TRUE(w.Hjelp1()->actions()[1]->isSeparator());

  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.FormActivated; }));
  // The window must be active for the F1 key click to reach its shortcut.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }));
  // Without the file the standard error dialog says so.
  QTest::keyClick(&w, Qt::Key_F1);
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.lastText().contains("TLBackup.chm"));
  EXPECT_TRUE(opened.isEmpty());
  // Once the help file exists, F1 hands its full path to the shell open, and nothing else.
  m.machine.writeFile("tlt/TLBackup/TLBackup.chm", "hjelp");
  QTest::keyClick(&w, Qt::Key_F1);
  EXPECT_EQ(opened, QStringList{m.path("tlt/TLBackup/TLBackup.chm")});

  // Avslutt hides the window and stores the target's folder, just as closing does.
  w.edtBackupTarget()->setText("/srv/avslutt/x.ttb");
  w.Avslutt1()->trigger();
  EXPECT_FALSE(w.isVisible());
  machine::RegistryKey reg(machine::RootKey::LocalMachine);
  reg.openKey(kTavlundFamilyKey, false);
  EXPECT_EQ(reg.readString("TLBackupTargetPath"), "/srv/avslutt");
  // Resets the handler so later tests use the default opener.
  ui::setShellOpenHandlerForTesting(nullptr);
}

// F1 with the desktop's own opener (no stand-in for the shell open): where it finds no handler
// the contents show in our own window; one that runs on is never waited for.
TEST(MenuTest, F1ShowsTheContentsInOurOwnWindowWhereTheOpenerFindsNoHandler) {
  using fixtures::StandInOpener;
  Machine m;
  // Here TLBackup.chm is a folder holding index.html, and the opener is asked for that page's
  // fully encoded file URL.
  const QString index = m.machine.writeFile("tlt/TLBackup/TLBackup.chm/index.html",
                                            "<html><head><title>TLBackup</title></head><body>Innhold</body></html>");
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  // Runs once with an opener that finds no handler and once with one that keeps running.
  for (const auto then : {StandInOpener::Then::FindsNoHandler, StandInOpener::Then::StaysRunning}) {
    const bool fails = then == StandInOpener::Then::FindsNoHandler;
    StandInOpener opener(then);
    TfrmMain w;
    // In both runs trigger() must return within a second, so the opener is never waited on in the
    // call.
    QElapsedTimer clock;
    clock.start();
    w.Hjelp2()->trigger();
    EXPECT_LT(clock.elapsed(), 1000) << fails;
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.asked().size() == 1; })) << fails;
    EXPECT_EQ(opener.asked()[0], QUrl::fromLocalFile(index).toString(QUrl::FullyEncoded));
    if (fails) {
      // Where the opener fails, our own help window ends up on the index page.
      ASSERT_TRUE(QTest::qWaitFor([&] { return fixtures::ownHelpPage() == QUrl::fromLocalFile(index); }));
    } else {
      // Where the opener keeps running, no help window of our own appears within 300 ms.
      QTest::qWait(300);
      EXPECT_EQ(fixtures::ownHelpWindow(), nullptr);
    }
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
    // Closes our own help window so the next run starts without one.
    fixtures::closeOwnHelpWindow();
  }
}

}  // namespace
