// The real program against fixture data folders: start-up failures end it before its window.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/temp_machine.h"

namespace {

using devared_test::kDataFolder;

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

// Started where there is no display (a terminal over ssh, say): it says how to run it, in
// Norwegian, instead of Qt's abort and its advice to reinstall, and writes nothing.
TEST(Oppstart, WithoutADisplayItSaysHowToRunIt) {
  fixtures::TempMachine machine;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TAVLUND_BIN_DIR "/devared"), {});
  ASSERT_TRUE(p.waitForFinished(20000));
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
  EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
  EXPECT_TRUE(err.contains("Ingen skjerm")) << err.toStdString();
  EXPECT_TRUE(err.contains("xvfb-run")) << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(machine.path(kDataFolder)));
}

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
  EXPECT_TRUE(r.stderrText.contains("Feil ved oppretting av datamappe. Kan ikke fortsette"))
      << r.stderrText.toStdString();
}

TEST(Oppstart, AFreshMachineStartsIntoTheMainWindow) {
  fixtures::TempMachine machine;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TAVLUND_BIN_DIR "/devared"), {});
  ASSERT_TRUE(p.waitForStarted());
  // The copied template fills with the delivered postal codes on the first show; the program
  // stays in its message loop. Polled, not timed: a busy machine may take longer.
  const QString database = machine.path(kDataFolder + "/Data2000.mdb");
  int count = 0;
  for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && count != 5132;) {
    if (p.waitForFinished(200)) break;
    if (!QFileInfo::exists(database)) continue;
    try {
      auto db = data::SqliteConnection::open(database);
      count = devared_test::scalar(*db, "SELECT count(*) FROM Poststed").toInt();
    } catch (const data::DbError&) {
      // copied this instant, or locked by the import: look again
    }
  }
  EXPECT_EQ(count, 5132);
  // Still running after the first show: in the message loop with its main window.
  EXPECT_FALSE(p.waitForFinished(500)) << p.readAllStandardError().toStdString();
  p.kill();
  p.waitForFinished();
}
