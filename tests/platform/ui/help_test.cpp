#include "platform/ui/help.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <stdexcept>

#include "platform/machine/system.h"

namespace {

struct HelpFolder : ::testing::Test {
  QTemporaryDir dir;
  QStringList opened;
  bool opens = true;

  void SetUp() override {
    machine::setShellOpenHandlerForTesting([this](const QString& file) {
      opened << file;
      return opens;
    });
  }
  void TearDown() override {
    machine::setShellOpenHandlerForTesting(nullptr);
    ui::setHelpFile(QString());
  }
  QString write(const QString& relative) {
    const QString file = dir.filePath(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("<html></html>");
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

  write("DEVARED.CHM/index.html");
  opens = false;
  EXPECT_EQ(what(0), "Kan ikke åpne hjelpefilen " + dir.filePath("DEVARED.CHM") + ".");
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
