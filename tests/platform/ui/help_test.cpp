#include "platform/ui/help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <stdexcept>

#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/shell.h"
#include "tests/fixtures/stand_in_opener.h"

using fixtures::StandInOpener;

namespace {

struct HelpFolder : ::testing::Test {
  QTemporaryDir dir;
  QStringList opened;
  bool opens = true;

  void SetUp() override {
    ui::setShellOpenHandlerForTesting([this](const QString& file) {
      opened << file;
      return opens;
    });
  }
  void TearDown() override {
    ui::setShellOpenHandlerForTesting(nullptr);
    ui::setHelpFile(QString());
  }
  QString write(const QString& relative, const char* text = "<html></html>") {
    const QString file = dir.filePath(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return file;
  }
  QString what(int context) {
    try {
      ui::openHelp(context);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
};

TEST_F(HelpFolder, ContentsAndContextPagesAreHandedToTheDesktop) {
  const QString index = write("DEVARED.CHM/index.html");
  const QString page = write("DEVARED.CHM/kontekst15.html");
  ui::setHelpFile(dir.filePath("DEVARED.CHM"));

  struct Case {
    int context;
    QString expected;
  } cases[] = {{0, index}, {15, page}, {99, index} /* no page of its own: the contents */};
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(what(c.context), QString());
    EXPECT_EQ(opened, QStringList{c.expected}) << c.context;
  }
}

TEST_F(HelpFolder, AHelpFileThatIsAFileIsOpenedAsItIs) {
  const QString file = write("TLBackup.chm");
  ui::setHelpFile(file);
  EXPECT_EQ(what(10), QString());
  EXPECT_EQ(opened, QStringList{file});
}

TEST_F(HelpFolder, MissingOrUnopenableHelpNamesTheFile) {
  ui::setHelpFile(dir.filePath("DEVARED.CHM"));
  EXPECT_EQ(what(0), "Finner ikke hjelpefilen " + dir.filePath("DEVARED.CHM") + ".");
  EXPECT_TRUE(opened.isEmpty());

  // A help file that is not one of our pages has no window of ours to fall back on.
  const QString file = write("TLBackup.chm");
  ui::setHelpFile(file);
  opens = false;
  EXPECT_EQ(what(0), "Kan ikke åpne hjelpefilen " + file + ".");
}

QWidget* helpWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmHjelp" && w->isVisible()) return w;
  return nullptr;
}

// Where the desktop cannot show a page (no launcher), our own window shows it, and its links lead
// on to the other pages.
TEST_F(HelpFolder, APageTheDesktopCannotShowOpensInOurOwnWindowWithWorkingLinks) {
  const QString index = write("DEVARED.CHM/index.html",
                              "<html><head><title>Innhold</title></head><body>"
                              "<p><a href=\"kontekst2.html\">Innstillinger</a></p></body></html>");
  const QString page =
      write("DEVARED.CHM/kontekst2.html", "<html><head><title>Innstillinger</title></head><body>OK</body></html>");
  ui::setHelpFile(dir.filePath("DEVARED.CHM"));
  opens = false;
  EXPECT_EQ(what(0), QString());
  EXPECT_EQ(opened, QStringList{index});  // the desktop was asked first
  QWidget* window = helpWindow();
  ASSERT_NE(window, nullptr);
  auto* browser = window->findChild<QTextBrowser*>("txtHjelp");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->source(), QUrl::fromLocalFile(index));
  EXPECT_EQ(window->windowTitle(), "Innhold");

  // The link, as the keyboard follows it.
  browser->setFocus();
  QTest::keyClick(browser, Qt::Key_Tab);
  QTest::keyClick(browser, Qt::Key_Return);
  EXPECT_EQ(browser->source(), QUrl::fromLocalFile(page));
  EXPECT_EQ(window->windowTitle(), "Innstillinger");
  EXPECT_TRUE(browser->toPlainText().contains("OK"));

  // Asked again, the same window shows the page of the context.
  browser->setSource(QUrl::fromLocalFile(index));
  EXPECT_EQ(what(2), QString());
  EXPECT_EQ(helpWindow(), window);
  EXPECT_EQ(browser->source(), QUrl::fromLocalFile(page));
  window->close();
}

// Qt's own open reports success once xdg-open has started; the page must still show where the
// opener then finds no handler, and nothing may wait for an opener that runs on.
TEST_F(HelpFolder, WhereTheOpenerFindsNoHandlerOurWindowShowsThePageAndNoOpenerIsWaitedFor) {
  write("DEVARED.CHM/index.html", "<html><head><title>Innhold</title></head></html>");
  const QString page = write("DEVARED.CHM/kontekst2.html", "<html><head><title>Innstillinger</title></head></html>");
  ui::setHelpFile(dir.filePath("DEVARED.CHM"));
  ui::setShellOpenHandlerForTesting(nullptr);
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  const struct {
    const char* name;
    StandInOpener::Then then;
    bool ownWindow;
  } cases[] = {
      {"no handler", StandInOpener::Then::FindsNoHandler, true},
      {"no opener at all", StandInOpener::Then::IsNotThere, true},
      {"the browser opened it", StandInOpener::Then::Opens, false},
      {"the browser runs on", StandInOpener::Then::StaysRunning, false},
  };
  for (const auto& c : cases) {
    StandInOpener opener(c.then);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(what(2), QString()) << c.name;
    EXPECT_LT(clock.elapsed(), 1000) << c.name << ": help waited for the opener";
    if (c.ownWindow) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return fixtures::ownHelpPage() == QUrl::fromLocalFile(page); })) << c.name;
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return opener.asked().size() == 1; })) << c.name;
      QTest::qWait(300);
      EXPECT_EQ(fixtures::ownHelpWindow(), nullptr) << c.name;
    }
    opener.endRunning();
    QTest::qWait(20);
    EXPECT_EQ(fixtures::ownHelpWindow() != nullptr, c.ownWindow) << c.name;
    fixtures::closeOwnHelpWindow();
  }

  // A help file that is no page of ours has no window to fall back on: the error comes when the
  // opener says so.
  const QString file = write("TLBackup.chm");
  ui::setHelpFile(file);
  StandInOpener opener(StandInOpener::Then::FindsNoHandler);
  EXPECT_EQ(what(0), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.texts().isEmpty(); }));
  EXPECT_EQ(dialogs.texts(), QStringList{"Kan ikke åpne hjelpefilen " + file + "."});
  EXPECT_EQ(dialogs.shown()[0].kind, ui::ShownDialog::Kind::Error);
  EXPECT_EQ(fixtures::ownHelpWindow(), nullptr);
}

TEST_F(HelpFolder, AWindowOpensTheContextOfItsNearestOwner) {
  write("DEVARED.CHM/index.html");
  const QString page = write("DEVARED.CHM/kontekst2.html");
  ui::setHelpFile(dir.filePath("DEVARED.CHM"));
  QWidget dialog;
  dialog.setProperty("helpContext", 2);
  QWidget button(&dialog);
  ui::openHelpFor(&button);
  EXPECT_EQ(opened, QStringList{page});
}

}  // namespace
