/*
 * Tests the dialog layer. ScriptedDialogService answers from queues and records each dialog it is
 * asked to show, and ScopedDialogs makes it the service that dialogs() returns. The guard
 * functions turn exceptions into shown dialogs, and qtFilters converts filter strings. The
 * QtDialogService tests show real Qt dialogs: a QTimer::singleShot(0) lambda runs once the modal
 * dialog's event loop is running, finds it through activeModalWidget, inspects it and then accepts
 * or closes it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "platform/ui/handler_guard.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/window.h"

using namespace ui;

// Answers and files are taken from the queues in order. A std::nullopt file stands for a cancelled
// dialog.
TEST(ScriptedDialogs, AnswersFromTheQueueAndRecordsEveryText) {
  ScriptedDialogService s;
  ScopedDialogs scope(s);
  s.queueAnswer(Answer::Yes);
  s.queueFile(QString("/tmp/backup"));
  s.queueFile(std::nullopt);
  EXPECT_EQ(dialogs().ask("Vil du?", "Tittel", Buttons::YesNo, Icon::Question), Answer::Yes);
  // With the answer queue empty, ask returns No.
  EXPECT_EQ(dialogs().ask("Igjen?", "", Buttons::YesNo, Icon::None), Answer::No);  // nothing queued
  dialogs().message("Ferdig", Icon::Information);
  FileDialogSpec save{"Lagre", "/tmp", "", "Tavlund Total (*.ttb)|*.ttb", "ttb"};
  auto chosen = dialogs().saveFile(save);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->fileName, "/tmp/backup.ttb");  // default extension added
  EXPECT_FALSE(dialogs().openFile(save));          // cancelled
  // Questions and messages record their text, and file dialogs record the spec's first field, so
  // there is one entry per call.
  EXPECT_EQ(s.texts(), (QStringList{"Vil du?", "Igjen?", "Ferdig", "Lagre", "Lagre"}));
  EXPECT_EQ(s.shown()[0].icon, Icon::Question);
  EXPECT_EQ(s.shown()[0].title, "Tittel");
  EXPECT_EQ(s.shown()[3].file.defaultExt, "ttb");
}

// setUnqueuedAnswer replaces No as the answer given when the queue is empty. The service is called
// directly here, without ScopedDialogs.
TEST(ScriptedDialogs, UnqueuedAnswerCanBeSetForUnattendedRuns) {
  ScriptedDialogService s;
  s.setUnqueuedAnswer(Answer::Yes);
  EXPECT_EQ(s.ask("?", "", Buttons::YesNo, Icon::None), Answer::Yes);
}

// guardReport with two names shows "class::method: message " with a trailing blank, and the
// one-name form joins name and message with no separator; both are shown as Message. guardStandard
// shows the exception text as an Error, or "Ukjent feil" for a non-std exception. A call that does
// not throw returns true and shows nothing, which is why exactly 4 dialogs are shown.
TEST(HandlerGuard, ErrorReportAndStandardDialog) {
  ScriptedDialogService s;
  ScopedDialogs scope(s);
  EXPECT_FALSE(guardReport("TfrmHoved", "actNyFakturaExecute", [] { throw std::runtime_error("Feil i data"); }));
  EXPECT_FALSE(guardReport("Innstillinger - btnOKClick", [] { throw std::runtime_error("x"); }));
  EXPECT_FALSE(guardStandard([] { throw std::runtime_error("Kan ikke åpne"); }));
  EXPECT_FALSE(guardStandard([] { throw 42; }));
  EXPECT_TRUE(guardReport("A", "B", [] {}));
  ASSERT_EQ(s.shown().size(), 4);
  EXPECT_EQ(s.shown()[0].text, "TfrmHoved::actNyFakturaExecute: Feil i data ");
  EXPECT_EQ(s.shown()[0].kind, ShownDialog::Kind::Message);
  EXPECT_EQ(s.shown()[1].text, "Innstillinger - btnOKClickx ");
  EXPECT_EQ(s.shown()[2].text, QString::fromUtf8("Kan ikke åpne"));
  EXPECT_EQ(s.shown()[2].kind, ShownDialog::Kind::Error);
  EXPECT_EQ(s.shown()[3].text, "Ukjent feil");
}

// Label|mask pairs become "label (masks)". Masks separated by semicolons or commas become
// blank-separated, and a label with no parentheses gets its masks appended.
TEST(Dialogs, FilterStringsBecomeQtFilters) {
  EXPECT_EQ(qtFilters("Tavlund Total (*.ttb)|*.ttb|Alle filer|*.*"),
            (QStringList{"Tavlund Total (*.ttb)", "Alle filer (*.*)"}));
  // A label listing its masks with commas still gives Qt blank-separated patterns.
  EXPECT_EQ(qtFilters("Tavlund Backup (*.ttb, *.tkb)|*.ttb;*.tkb|Tekstfil|*.txt"),
            (QStringList{"Tavlund Backup (*.ttb *.tkb)", "Tekstfil (*.txt)"}));
  // A path that already has an extension keeps it, and an empty path stays empty.
  EXPECT_EQ(withDefaultExtension("/a/b.zip", "ttb"), "/a/b.zip");
  EXPECT_EQ(withDefaultExtension("", "ttb"), "");
}

// paperSources holds one list of (name, id) pairs for each printer, and paperSource holds one
// index into that list for each printer. The result reports the id of the chosen source, 7, not
// its index.
TEST(QtDialogs, PrintDialogOffersEachPrintersPaperSources) {
  ui::QtDialogService service;
  ui::PrintDialogSpec request;
  request.printers = {"Kontor", "PDF"};
  request.paperSources = {{{"Automatisk valg", 7}, {"Nedre skuff", 2}}, {}};
  request.paperSource = {2, 0};
  int seen = 0;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    auto* printer = dialog->findChild<QComboBox*>("cmbSkriver");
    auto* source = dialog->findChild<QComboBox*>("cmbPapirkilde");
    ASSERT_TRUE(printer && source);
    EXPECT_EQ(source->currentText(), "Nedre skuff");
    // A printer with no sources disables the source box and empties it; switching back refills it.
    printer->setCurrentIndex(1);
    EXPECT_FALSE(source->isEnabled());
    EXPECT_EQ(source->count(), 0);
    printer->setCurrentIndex(0);
    source->setCurrentIndex(0);
    seen = 1;
    dialog->accept();
  });
  // print blocks in the modal loop until the timer lambda accepts the dialog.
  const auto choice = service.print(request);
  EXPECT_EQ(seen, 1);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->printerIndex, 0);
  EXPECT_EQ(choice->paperSource, 7);
}

// A proposed full path in an existing folder is kept, with the default extension appended. A
// folder that does not exist falls back to its nearest existing ancestor, here tmp, keeping only
// the file name.
TEST(QtDialogs, SaveDialogGivenAPathStaysThereOrInItsNearestExistingFolder) {
  QTemporaryDir tmp;
  QDir(tmp.path()).mkpath("start");
  QDir(tmp.path()).mkpath("kopi");
  const struct {
    QString proposed, chosen;
  } cases[] = {
      {tmp.path() + "/kopi/y", tmp.path() + "/kopi/y.ttb"},
      // A folder typed by hand that does not exist is not taken as a name below the start folder.
      {tmp.path() + "/finnes/ikke/x", tmp.path() + "/x.ttb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed.toStdString());
    ui::QtDialogService service;
    ui::FileDialogSpec request;
    request.folder = tmp.path() + "/start";
    request.fileName = c.proposed;
    request.filter = "Tavlund Total backup (*.ttb)|*.ttb";
    request.defaultExt = "ttb";
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      static_cast<QDialog*>(dialog)->accept();  // as the save button does
    });
    const auto choice = service.saveFile(request);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->fileName.toStdString(), c.chosen.toStdString());
  }
}

// A start folder that does not exist opens on its nearest existing ancestor with an empty name
// field. shownName starts as "-", so a missing name edit would show up.
TEST(QtDialogs, AStartFolderThatDoesNotExistOpensItsNearestExistingFolderWithoutAName) {
  QTemporaryDir tmp;
  ui::QtDialogService service;
  ui::FileDialogSpec request;
  request.folder = tmp.path() + "/Documents";
  QString shownFolder, shownName = "-";
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    shownFolder = dialog->directory().absolutePath();
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) shownName = edit->text();
    dialog->close();
  });
  EXPECT_FALSE(service.openFile(request));
  EXPECT_EQ(shownFolder.toStdString(), tmp.path().toStdString());
  EXPECT_EQ(shownName.toStdString(), "");
}

// HOME and XDG_CONFIG_HOME point at a temporary home, so the folder lookup sees Documents only on
// the second pass; both are restored afterwards, and XDG_CONFIG_HOME is unset again if it was
// unset before.
TEST(QtDialogs, ADialogWithoutAFolderOpensInTheDocumentsFolderOrElseTheHomeFolder) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  for (const bool documents : {false, true}) {
    if (documents) QDir(home.path()).mkpath("Documents");
    ui::QtDialogService service;
    ui::FileDialogSpec request;
    request.fileName = "Devared.pdf";
    QString shownFolder;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      shownFolder = dialog->directory().absolutePath();
      dialog->close();
    });
    EXPECT_FALSE(service.saveFile(request));
    EXPECT_EQ(shownFolder.toStdString(), (documents ? home.path() + "/Documents" : home.path()).toStdString());
  }
  qputenv("HOME", oldHome);
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Every message box and question shows its text as given, tags and all: Qt would guess rich text
// from a leading tag, and a service's "<h1>" and invisible span would hide the sentences after
// them. Each box is as wide as its title and the title bar's buttons need, however short its text.
TEST(QtDialogs, EveryBoxShowsPlainTextUnderItsWholeTitle) {
  // The application title becomes the default box title; it is reset at the end of the test.
  ui::setApplicationTitle("Tavlund Devared");
  ui::QtDialogService service;
  const QString html =
      "<h1>Viktig</h1><span style=\"font-size:1px;color:#efefef\">\n"
      "N.B. Tavlund Devared vil avsluttes n\u00e5r oppdateringen er lastet ned.\n\n"
      "Vil du laste ned og installere denne versjonen?";
  const struct {
    const char* kind;
    QString text, title;
    std::function<void()> show;
  } boxes[] = {
      {"message", "Ikke gyldig dato.", "Tavlund Devared",
       [&] { service.message("Ikke gyldig dato.", Icon::None, {}); }},
      {"message with title", "Sikkerhetskopieringen er fullf\u00f8rt!", "Tavlund Sikkerhetskopi",
       [&] {
         service.message("Sikkerhetskopieringen er fullf\u00f8rt!", Icon::Information, "Tavlund Sikkerhetskopi");
       }},
      {"question", html, "Oppdatering", [&] { service.ask(html, "Oppdatering", Buttons::YesNo, Icon::Question); }},
      {"error", "<b>Feil</b>", "Tavlund Devared", [&] { service.error("<b>Feil</b>"); }},
  };
  // Each box must be plain text, show its text unchanged, carry the given or default title and be
  // at least as wide as ui::captionWidth reports.
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.kind);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      seen = true;
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->text(), b.text);
      EXPECT_EQ(box->windowTitle(), b.title);
      EXPECT_GE(box->width(), ui::captionWidth(box));
      box->close();
    });
    b.show();
    // `seen` shows that the box appeared as the active modal widget.
    EXPECT_TRUE(seen);
  }
  ui::setApplicationTitle({});
}
