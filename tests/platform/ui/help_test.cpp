#include "platform/ui/help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <stdexcept>

#include "platform/ui/shell.h"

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
