// The real program on a machine with Tavlund Total installed.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>

#include "platform/sqlserver/client.h"
#include "tests/fixtures/tavlund_total.h"
#include "tests/fixtures/temp_machine.h"

TEST(KontaktDb, WithTavlundTotalInstalledTheProgramHoldsItsContactConnection) {
  fixtures::TempMachine machine;
  fixtures::TavlundTotalDb total;
  total.install(machine);
  total.addKategori("Kunder");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TAVLUND_BIN_DIR "/devared"), {});
  ASSERT_TRUE(p.waitForStarted());
  // The session is the contact module's: nothing else in Devared talks to the server.
  bool connected = false;
  for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && !connected;) {
    if (p.waitForFinished(200)) break;
    for (const mssql::SessionInfo& s : mssql::listSessions("TAVLUND"))
      connected = connected || (s.pid == p.processId() && s.database.compare("tl2002", Qt::CaseInsensitive) == 0);
  }
  EXPECT_EQ(p.state(), QProcess::Running);
  p.kill();
  p.waitForFinished();
  EXPECT_TRUE(connected);
}
