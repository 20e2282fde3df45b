// The real program against fixture data folders: start-up failures end it before its window.
#include <gtest/gtest.h>

#include <QProcess>

#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/temp_machine.h"

namespace {

const QString kDataFolder = "home/.local/share/Grenvik_Tavlund_AS/Tavlund Devared";

struct ChildRun {
  int exitCode = -1;
  bool finished = false;
  QString stderrText;
};

// TempMachine has pointed HOME, XDG_* and TAVLUND_MACHINE_ROOT at its folder; the child inherits them.
ChildRun runDevared(int waitMs) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TAVLUND_BIN_DIR "/devared"), {});
  ChildRun r;
  r.finished = p.waitForFinished(waitMs);
  if (!r.finished) {
    p.kill();
    p.waitForFinished();
  }
  r.exitCode = p.exitCode();
  r.stderrText = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace

TEST(Oppstart, AFileThatIsNoDatabaseIsReportedAndEndsTheProgram) {
  fixtures::TempMachine machine;
  machine.writeFile(kDataFolder + "/Data2000.mdb", QByteArray("Dette er ingen database.\n").repeated(200));
  const ChildRun r = runDevared(20000);
  ASSERT_TRUE(r.finished);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.stderrText.contains("TfrmHoved::FormCreate: ")) << r.stderrText.toStdString();
}

TEST(Oppstart, ADataFolderThatCannotBeMadeEndsTheProgram) {
  fixtures::TempMachine machine;
  machine.writeFile("home/.local/share/Grenvik_Tavlund_AS", "a file where the folder should be");
  const ChildRun r = runDevared(20000);
  ASSERT_TRUE(r.finished);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.stderrText.contains("Feil ved oppretting av datamappe. Kan ikke fortsette")) << r.stderrText.toStdString();
}

TEST(Oppstart, AFreshMachineStartsIntoTheMainWindow) {
  fixtures::TempMachine machine;
  const ChildRun r = runDevared(2500);
  EXPECT_FALSE(r.finished) << r.stderrText.toStdString();
  auto db = data::SqliteConnection::open(machine.path(kDataFolder + "/Data2000.mdb"));
  EXPECT_EQ(devared_test::scalar(*db, "SELECT count(*) FROM Poststed").toInt(), 5132);
}
