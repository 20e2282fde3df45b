#include "platform/machine/run_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>

#include "platform/machine/roots.h"
#include "tests/fixtures/temp_machine.h"

namespace {

void touch(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<mangler>");
}

QStringList runs() { return QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

// The child process of the tests below: records temporaries in the folder it is given (and a note
// when asked), prints their paths, says "ready" and waits to be killed as a run is killed.
void recordAndWaitToBeKilled(const QString& folder, bool withNote) {
  machine::TemporaryFile part;
  ASSERT_EQ(part.create(folder, "Regnskap.part-"), 0);
  ASSERT_EQ(::write(part.fd(), "halv", 4), 4);
  const QString staging = folder + "/{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  ASSERT_EQ(machine::createTemporaryFolder(staging), 0);
  touch(staging + "/TLTBase.mdf");
  // A folder made for a staged file, and one made where the user later puts a file of their own.
  machine::RunRecord::addTemporary(folder + "/ny", machine::RunRecord::Kind::MadeFolder);
  ASSERT_TRUE(QDir().mkdir(folder + "/ny"));
  machine::TemporaryFile staged;
  ASSERT_EQ(staged.create(folder + "/ny", ".tlzip-"), 0);
  machine::RunRecord::addTemporary(folder + "/delt", machine::RunRecord::Kind::MadeFolder);
  ASSERT_TRUE(QDir().mkdir(folder + "/delt"));
  // Recorded, and killed before it was made: someone else may put something there.
  machine::RunRecord::addTemporary(folder + "/plantet", machine::RunRecord::Kind::File);
  if (withNote) machine::RunRecord::writeNote("commit", "lagt fram\n");
  std::printf("made:%s\nmade:%s\nready\n", qPrintable(part.path()), qPrintable(staged.path()));
  std::fflush(stdout);
  QThread::sleep(60);
}

// Runs the child in another process and kills it once it is ready; gives the paths it printed.
QStringList killedRun(const char* test, const QString& folder, bool withNote) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("RUN_RECORD_CHILD", folder);
  env.insert("RUN_RECORD_NOTE", withNote ? "1" : "0");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=RunRecord.") + test});
  QByteArray said;
  while (!said.contains("ready\n") && child.waitForReadyRead(20000)) said += child.readAllStandardOutput();
  child.kill();
  child.waitForFinished();
  EXPECT_TRUE(said.contains("ready\n")) << said.toStdString() << child.readAllStandardError().toStdString();
  QStringList made;
  for (const QString& line : QString::fromLocal8Bit(said).split('\n'))
    if (line.startsWith("made:")) made << line.mid(5);
  return made;
}

bool childRun() {
  if (!qEnvironmentVariableIsSet("RUN_RECORD_CHILD")) return false;
  recordAndWaitToBeKilled(qEnvironmentVariable("RUN_RECORD_CHILD"), qEnvironmentVariable("RUN_RECORD_NOTE") == "1");
  return true;
}

}  // namespace

TEST(RunRecord, AKilledRunsTemporariesAreSweptAndNothingThatOnlyLooksLikeOne) {
  if (childRun()) return;
  fixtures::TempMachine m;
  const QString folder = m.path("docs");
  QDir().mkpath(folder);
  const QStringList made = killedRun("AKilledRunsTemporariesAreSweptAndNothingThatOnlyLooksLikeOne", folder, false);
  ASSERT_EQ(made.size(), 2);
  ASSERT_TRUE(QFileInfo::exists(made[0]));

  // The user's own files, named as temporaries once were; a link planted where the run meant to
  // make a file; a file of the user's in a folder the run made.
  const QStringList users{"Regnskap.part-2023",
                          "Tilbud.part-41234.backup",
                          "Kapittel.part-55555.pdf",
                          ".tlzip-4711-Ab12Cd",
                          "{6F9619FF-8B86-D011-B42D-00C04FC964F1}/brev.txt",
                          "delt/mitt.txt"};
  for (const QString& name : users) touch(folder + "/" + name);
  touch(m.path("hemmelig.txt"), "hemmelig");
  ASSERT_EQ(::symlink(QFile::encodeName(m.path("hemmelig.txt")).constData(),
                      QFile::encodeName(folder + "/plantet").constData()),
            0);
  // This process's own temporary: its owner runs.
  machine::TemporaryFile mine;
  ASSERT_EQ(mine.create(folder, "kopi.ttb.part-"), 0);

  EXPECT_EQ(machine::sweepDeadRuns(), 4);
  for (const QString& path : made) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + "/{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
  EXPECT_FALSE(QFileInfo::exists(folder + "/ny"));
  for (const QString& name : users) EXPECT_TRUE(QFileInfo::exists(folder + "/" + name)) << name.toStdString();
  EXPECT_TRUE(QFileInfo(folder + "/plantet").isSymLink());
  EXPECT_EQ(read(m.path("hemmelig.txt")), "hemmelig");
  EXPECT_TRUE(QFileInfo::exists(mine.path()));
  EXPECT_EQ(runs().size(), 1) << "only the running process's record is left";

  // Once its temporary is gone, nothing is left of this run's record either.
  mine.remove();
  EXPECT_TRUE(runs().isEmpty()) << runs().join(", ").toStdString();
}

TEST(RunRecord, ADeadRunWithANoteKeepsItsTemporariesUntilTheNoteIsCleared) {
  if (childRun()) return;
  fixtures::TempMachine m;
  const QString folder = m.path("docs");
  QDir().mkpath(folder);
  const QStringList made = killedRun("ADeadRunWithANoteKeepsItsTemporariesUntilTheNoteIsCleared", folder, true);
  ASSERT_EQ(made.size(), 2);

  EXPECT_EQ(machine::sweepDeadRuns(), 0);
  EXPECT_TRUE(QFileInfo::exists(made[1])) << "a staged file of an unfinished commit";
  int visited = 0;
  machine::forEachDeadRun([&](machine::DeadRun& run) {
    ++visited;
    EXPECT_EQ(run.notes(), QStringList{"commit"});
    EXPECT_EQ(run.note("commit"), "lagt fram\n");
  });
  EXPECT_EQ(visited, 1);
  EXPECT_TRUE(QFileInfo::exists(made[1])) << "the note is still there";

  machine::forEachDeadRun([&](machine::DeadRun& run) { run.removeNote("commit"); });
  for (const QString& path : made) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(runs().isEmpty());
}

TEST(RunRecord, ARunningProcessesRecordIsItsOwnAndTellsItsTemporariesFromTheUsersFiles) {
  fixtures::TempMachine m;
  touch(m.path("docs/brev.txt"));
  machine::TemporaryFile temp;
  ASSERT_EQ(temp.create(m.path("docs"), "brev.txt.part-"), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(temp.fd(), &st), 0);
  const mode_t umask = ::umask(0);
  ::umask(umask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~umask);
  struct stat user {};
  ASSERT_EQ(::stat(QFile::encodeName(m.path("docs/brev.txt")).constData(), &user), 0);
  const machine::RecordedTemporaries recorded;
  EXPECT_TRUE(recorded.contains(st.st_dev, st.st_ino));
  EXPECT_FALSE(recorded.contains(user.st_dev, user.st_ino));

  // The record is this user's only, kept in the machine root where a restart leaves it.
  ASSERT_EQ(runs().size(), 1);
  const QFileInfo run(machine::recordsFolder() + "/" + runs()[0]);
  EXPECT_TRUE(run.absoluteFilePath().startsWith(machine::machineRoot()));
  EXPECT_EQ(int(run.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)), 0);
  EXPECT_EQ(machine::sweepDeadRuns(), 0);
  EXPECT_TRUE(QFileInfo::exists(temp.path()));

  // Put in place, it is no temporary any more.
  const QString placed = m.path("docs/ny.txt");
  ASSERT_EQ(::rename(temp.nativePath().constData(), QFile::encodeName(placed).constData()), 0);
  temp.keep();
  temp.remove();
  EXPECT_TRUE(QFileInfo::exists(placed));
  EXPECT_TRUE(runs().isEmpty());
}

TEST(RunRecord, NothingIsMadeWhenTheRecordCannotBeWritten) {
  fixtures::TempMachine m;
  touch(m.path("machine-som-fil"));
  qputenv("TAVLUND_MACHINE_ROOT", QFile::encodeName(m.path("machine-som-fil")));
  machine::TemporaryFile temp;
  EXPECT_THROW(temp.create(m.path("docs"), "x-"), machine::RecordError);
  EXPECT_THROW(machine::createTemporaryFolder(m.path("{6F9619FF-8B86-D011-B42D-00C04FC964F1}")), machine::RecordError);
  EXPECT_FALSE(QFileInfo::exists(m.path("{6F9619FF-8B86-D011-B42D-00C04FC964F1}")));
  // A folder that cannot be made is said by its error, and is not left recorded.
  qputenv("TAVLUND_MACHINE_ROOT", QFile::encodeName(m.path("machine")));
  EXPECT_EQ(temp.create(m.path("finnes-ikke"), "x-"), ENOENT);
  EXPECT_EQ(machine::createTemporaryFolder(m.path("finnes-ikke/{A}")), ENOENT);
  EXPECT_TRUE(runs().isEmpty());
}
