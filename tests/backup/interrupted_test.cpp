// Restores killed while they put their files in place, and the next run that completes them.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <optional>

#include "backup_fixture.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/roots.h"
#include "platform/machine/run_record.h"

using namespace backupfix;

namespace {

using tlbackup::Product;

// The child process of the tests below: the restore of the archive the parent names, on the
// parent's machine, as "Legg tilbake" runs it once the user said Yes; it is killed before it ends.
void restoreUntilKilled(const QStringList& values) {
  SetTavlundProgram(TavlundProgram::TLBackup);
  machine::setProgramFileForTesting(values[0] + "/tlt/TLBackup/tlbackup");
  Windowless s;
  const tlbackup::RestoreRoute* route = tlbackup::restoreRoute(values[1]);
  ASSERT_NE(route, nullptr);
  std::puts(qPrintable(s.restore(route->product, values[1]).join('|')));
  std::fflush(stdout);
}

bool childRun() {
  if (!qEnvironmentVariableIsSet("TLBACKUP_TEST_RESTORE")) return false;
  restoreUntilKilled(qEnvironmentVariable("TLBACKUP_TEST_RESTORE").split('\n'));
  return true;
}

// A commit a run has written down in its record, "" when there is none.
QString recordedCommit() {
  QDirIterator runs(machine::recordsFolder(), QDir::Dirs | QDir::NoDotAndDotDot);
  while (runs.hasNext()) {
    const QString run = runs.next();
    const QStringList notes = QDir(run).entryList({"commit-*"}, QDir::Files);
    if (!notes.isEmpty()) return run + "/" + notes.front();
  }
  return {};
}

// Starts the restore of archive in another process and kills it as soon as it has written its
// commit down; true when it was killed while that record still stood.
bool killedDuringCommit(const char* test, const QString& archive, Machine& m) {
  QProcess restore;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TLBACKUP_TEST_RESTORE", m.machine.root() + '\n' + archive);
  restore.setProcessEnvironment(env);
  restore.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=InterruptedRestore.") + test});
  EXPECT_TRUE(restore.waitForStarted());
  QElapsedTimer waited;
  waited.start();
  while (recordedCommit().isEmpty() && restore.state() == QProcess::Running && waited.elapsed() < 60000) {
  }
  restore.kill();
  restore.waitForFinished();
  return !recordedCommit().isEmpty();
}

QStringList filesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(folder.size() + 1);
  files.sort();
  return files;
}

QString completed(const QString& archive, const QString& what) {
  return "Tilbakeleggingen av sikkerhetskopien \"" + archive +
         "\" ble avbrutt før den var ferdig, og er nå fullført: " + what + " er som i sikkerhetskopien.\n";
}

}  // namespace

TEST(InterruptedRestore, AKilledTotalRestoreIsCompletedByTheNextRunAlsoAfterARestart) {
  if (childRun()) return;
  Machine m;
  m.installTotal();
  for (int i = 0; i < 200; ++i) m.machine.writeFile(QString("docs/mappe %1/dok %2.txt").arg(i % 7).arg(i), "før");
  {
    Windowless s;
    s.backedUp(tlbackup::Product::Total, m.path("kopi.ttb"));
  }
  const QStringList documents = filesBelow(m.path("docs"));
  // After the backup: the database and every document change, and a new document comes.
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Etter'");
  for (const QString& file : documents) m.machine.writeFile("docs/" + file, "etter");
  m.machine.writeFile("docs/ny.txt", "ny");

  // The server is held up while it replaces the database: the run is killed then, with the database
  // switched to single-user and the documents staged.
  {
    auto lock = data::SqliteConnection::open(mssql::databaseFile(kInstance, "tl2002"));
    lock->exec("BEGIN IMMEDIATE");
    ASSERT_TRUE(
        killedDuringCommit("AKilledTotalRestoreIsCompletedByTheNextRunAlsoAfterARestart", m.path("kopi.ttb"), m));
    lock->exec("ROLLBACK");
  }
  // The computer restarts, which empties the temporary folder.
  QDir(m.path("tmp")).removeRecursively();
  QDir().mkpath(m.path("tmp"));

  const Result next = runTlbackup({"MAAL=" + m.path("natt.ttb"), "PROG=TLT", "OVERSKRIV"});
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(next.err, completed(m.path("kopi.ttb"), "databasen og dokumentene"));
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
  for (const QString& file : documents) EXPECT_EQ(readFile(m.path("docs/" + file)), "før") << file;
  EXPECT_EQ(readFile(m.path("docs/ny.txt")), "ny");
  EXPECT_EQ(filesBelow(m.path("docs")), documents + QStringList{"ny.txt"});
  EXPECT_EQ(m.scalar("tl2002", "SELECT info FROM tl_system WHERE beskrivelse = 'DokumentKatalog'"), m.path("docs"));
  // Open to everybody again, and the scheduled backup holds the completed restore.
  QProcess holder;
  holder.start(SESSION_HELPER, {Windowless().found.total.connectionString});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_EQ(holder.readLine().trimmed(), "ready");
  holder.closeWriteChannel();
  holder.waitForFinished(5000);
  EXPECT_EQ(zipMembers(m.path("natt.ttb")).size(), documents.size() + 2);
  EXPECT_TRUE(QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

  // Said once: the run after it has nothing to complete.
  const Result after = runTlbackup({"MAAL=" + m.path("natt.ttb"), "PROG=TLT", "OVERSKRIV"});
  EXPECT_EQ(after.code, 0);
  EXPECT_EQ(after.err, "");
}

TEST(InterruptedRestore, AKilledDevaredRestoreIsCompletedByTheNextRun) {
  if (childRun()) return;
  Machine m;
  m.installDevared();
  const QString database = m.sqliteDatabase("devared/Data2000.mdb", "før");
  for (int i = 0; i < 3000; ++i) m.machine.writeFile(QString("devared/eksport/faktura %1.pdf").arg(i), "før");
  {
    Windowless s;
    s.backedUp(tlbackup::Product::Devared, m.path("kopi.tfb"));
  }
  const QStringList files = filesBelow(m.path("devared/eksport"));
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    data::SqliteConnection::open(database)->exec("UPDATE t SET navn = 'etter'");
    for (const QString& file : files) m.machine.writeFile("devared/eksport/" + file, "etter");
    caught = killedDuringCommit("AKilledDevaredRestoreIsCompletedByTheNextRun", m.path("kopi.tfb"), m);
  }
  ASSERT_TRUE(caught) << "the restore was never killed while it put its files in place";

  const Result next = runTlbackup({"MAAL=" + m.path("natt.tfb"), "PROG=Devared", "OVERSKRIV"});
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(next.err, completed(m.path("kopi.tfb"), "filene til Tavlund Devared"));
  EXPECT_EQ(Machine::sqliteValue(database), "før");
  for (const QString& file : files) EXPECT_EQ(readFile(m.path("devared/eksport/" + file)), "før") << file;
  EXPECT_EQ(filesBelow(m.path("devared/eksport")), files);
  EXPECT_TRUE(QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The details a dead run's commit carries, as key=value lines.
QString commitDetail(const QString& key) {
  const QString note = recordedCommit();
  QFile file(note);
  if (note.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("details "))
      for (const QString& detail : QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(8))).split('\n'))
        if (detail.startsWith(key + '=')) return detail.mid(key.size() + 1);
  return {};
}

TEST(InterruptedRestore, ARestoreKilledRightAfterItsRestoreKeepsWhatWasWrittenSince) {
  if (childRun()) return;
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/dok.txt", "før");
  {
    Windowless s;
    s.backedUp(tlbackup::Product::Total, m.path("kopi.ttb"));
  }
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Etter'");
  m.machine.writeFile("docs/dok.txt", "etter");
  {
    auto lock = data::SqliteConnection::open(mssql::databaseFile(kInstance, "tl2002"));
    lock->exec("BEGIN IMMEDIATE");
    ASSERT_TRUE(
        killedDuringCommit("ARestoreKilledRightAfterItsRestoreKeepsWhatWasWrittenSince", m.path("kopi.ttb"), m));
    lock->exec("ROLLBACK");
  }
  // As if the run had died just after its RESTORE, before it wrote that down: the database is the
  // backup's, and somebody has already entered a contact in it.
  const QString serverFile = commitDetail("serverFile");
  ASSERT_FALSE(serverFile.isEmpty());
  mssql::execScript(kInstance, "master", "RESTORE DATABASE tl2002 FROM DISK = '" + serverFile + "' WITH REPLACE");
  mssql::execScript(kInstance, "tl2002", "INSERT INTO kontakt (navn) VALUES (N'Ny etter tilbakeleggingen')");

  const Result next = runTlbackup({"MAAL=" + m.path("natt.ttb"), "PROG=TLT", "OVERSKRIV"});
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(next.err, completed(m.path("kopi.ttb"), "databasen og dokumentene"));
  EXPECT_EQ(m.scalar("tl2002", "SELECT COUNT(*) FROM kontakt WHERE navn = N'Ny etter tilbakeleggingen'"), "1");
  EXPECT_EQ(m.scalar("tl2002", "SELECT COUNT(*) FROM kontakt WHERE navn = N'Åse Ødegård'"), "1");
  EXPECT_EQ(readFile(m.path("docs/dok.txt")), "før");
  EXPECT_EQ(m.scalar("master", "SELECT status FROM sysdatabases WHERE name = 'tl2002'"), "0");
}
