// The extraction engine: its plan, its staging and commit (also across a kill), the places it
// refuses to replace and its memory.
#include "platform/zip/extraction.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "platform/machine/roots.h"
#include "platform/machine/run_record.h"
#include "tests/platform/zip/zip_fixture.h"

using archive::ArchiveError;
using archive::OverwriteMode;
using archive::PlannedMember;
using archive::ZipArchive;
using namespace zipfix;

namespace {

using Outcome = PlannedMember::Outcome;

// Every test here starts from OverwriteMode::Always; a test that wants another mode sets it after
// this call.
void open(ZipArchive& zip, const QString& archive, const QString& base) {
  zip.setFileName(archive);
  zip.open();
  zip.setBaseDir(base);
  zip.setOverwriteMode(OverwriteMode::Always);
}

// Runs this test program again as a child with the environment value given, until it prints
// "ready" (then it is killed) or ends; gives what it printed.
QByteArray runChild(const char* test, const QString& value, bool kill) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A child checks this value to learn its role and arguments; in the parent it is unset.
  env.insert("EXTRACTION_CHILD", value);
  // Passes the parent's machine root along, so that the child writes its run records where the
  // parent looks for them.
  env.insert("EXTRACTION_MACHINE_ROOT", machine::machineRoot());
  // Memory freed under the address sanitizer is held back a while; the child measures what it holds.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=1");
  child.setProcessEnvironment(env);
  // The child's stderr shows up in the parent's output; only its stdout is captured and returned.
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The filter runs just the named test in the child, and that test picks the child's role from
  // the environment.
  child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + test});
  QByteArray said;
  while (!said.contains("ready\n") && child.waitForReadyRead(120000)) said += child.readAllStandardOutput();
  // With kill set, a child that printed "ready" is stopped at that point, like a run that dies in
  // the middle of its work.
  if (kill) child.kill();
  child.waitForFinished(120000);
  // Output written after the last read is added, so nothing the child printed is lost.
  return said + child.readAllStandardOutput();
}

// What the child is asked to do, on its parent's machine (its own fixture made another).
QString childValue() {
  // Only a child has this variable; in the parent nothing is changed.
  if (qEnvironmentVariableIsSet("EXTRACTION_MACHINE_ROOT"))
    qputenv("TAVLUND_MACHINE_ROOT", qgetenv("EXTRACTION_MACHINE_ROOT"));
  // Empty in the parent, so the startsWith checks in the tests fail and the tests run their parent
  // side.
  return qEnvironmentVariable("EXTRACTION_CHILD");
}

}  // namespace

TEST_F(ZipArchiveTest, ThePlanSaysWhereEachMemberGoesOrWhyNot) {
  writeRawArchive(path("laget.ttb"), {{"a.txt", "a"},
                                      {"sub/b.txt", "b"},
                                      {"lenke", "/etc", ZIP_FL_ENC_CP437, true},
                                      {"lenke/ut.txt", "ut"},
                                      {"lenke/dypere/ut.txt", "ut"},
                                      {"lenke.txt", "ikke under lenken"},
                                      {"gammel.txt", "gammel"}});
  // The file on disk is dated an hour ahead, so under IfNewer the archive's older copy is Kept and
  // not written.
  writeFile(path("docs/gammel.txt"), "nyere", QDateTime::currentSecsSinceEpoch() + 3600);
  ZipArchive zip;
  open(zip, path("laget.ttb"), path("docs"));
  zip.setOverwriteMode(OverwriteMode::IfNewer);
  // The plan follows archive order, one entry per member, and gives a target only where it would
  // write.
  const archive::Plan plan = zip.plan({"*.*"}, {});
  const struct {
    const char* member;
    Outcome outcome;
    QString target;
  } expected[] = {
      {"a.txt", Outcome::Write, path("docs/a.txt")},
      {"sub/b.txt", Outcome::Write, path("docs/sub/b.txt")},
      {"lenke", Outcome::Link, ""},
      {"lenke/ut.txt", Outcome::BelowLink, ""},
      {"lenke/dypere/ut.txt", Outcome::BelowLink, ""},
      {"lenke.txt", Outcome::Write, path("docs/lenke.txt")},
      {"gammel.txt", Outcome::Kept, path("docs/gammel.txt")},
  };
  ASSERT_EQ(plan.size(), std::size(expected));
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].member.name, expected[i].member);
    EXPECT_EQ(plan[i].outcome, expected[i].outcome) << expected[i].member;
    EXPECT_EQ(plan[i].target, expected[i].target) << expected[i].member;
  }

  // Only what the plan writes is written: nothing through the link member, not even its folder.
  zip.stage(plan).commit();
  EXPECT_EQ(readFile(path("docs/a.txt")), "a");
  EXPECT_EQ(readFile(path("docs/lenke.txt")), "ikke under lenken");
  EXPECT_EQ(readFile(path("docs/gammel.txt")), "nyere");
  // Neither a folder nor a symlink named lenke may appear: members below the link are skipped
  // entirely.
  EXPECT_FALSE(QFileInfo::exists(path("docs/lenke")) || QFileInfo(path("docs/lenke")).isSymLink());
}

TEST_F(ZipArchiveTest, StagedFilesReplaceNothingUntilCommitted) {
  writeFile(path("src/a.txt"), "ny a");
  writeFile(path("src/sub/b.txt"), "ny b");
  writeFile(path("src/ny/c.txt"), "ny c");
  archiveFolder(path("kopi.ttb"), path("src"));
  // Each scenario starts with old a and b and no "ny" folder, so that replacement and new folders
  // can both be seen.
  const auto reset = [&] {
    QDir(path("docs")).removeRecursively();
    writeFile(path("docs/a.txt"), "gammel a");
    writeFile(path("docs/sub/b.txt"), "gammel b");
  };
  // Each run that still has something to clean up keeps a folder under the records folder.
  const auto runs = [] { return QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };

  // Staged: every file written beside its place as this run's temporary, nothing replaced.
  reset();
  {
    ZipArchive zip;
    open(zip, path("kopi.ttb"), path("docs"));
    archive::Staging staged = zip.stage(zip.plan({"*.*"}, {}));
    EXPECT_EQ(staged.size(), 3);
    EXPECT_EQ(readFile(path("docs/a.txt")), "gammel a");
    // Each of the three files is staged as a ".tlzip-" temporary beside its target; the targets
    // stay as they were.
    EXPECT_EQ(filesStartingWith(path("docs"), ".tlzip-").size(), 3);
    EXPECT_EQ(runs().size(), 1);
    // An empty list from commit means every staged file was put in place.
    EXPECT_TRUE(staged.commit().empty());
  }
  EXPECT_EQ(readFile(path("docs/a.txt")), "ny a");
  EXPECT_EQ(readFile(path("docs/sub/b.txt")), "ny b");
  EXPECT_EQ(readFile(path("docs/ny/c.txt")), "ny c");
  EXPECT_TRUE(filesStartingWith(path("docs"), ".tlzip-").isEmpty());
  EXPECT_TRUE(runs().isEmpty()) << "nothing is left to clean up";

  // Not committed: destroyed, the staged files and the folders made for them go.
  reset();
  {
    ZipArchive zip;
    open(zip, path("kopi.ttb"), path("docs"));
    archive::Staging staged = zip.stage(zip.plan({"*.*"}, {}));
  }
  EXPECT_EQ(readFile(path("docs/a.txt")), "gammel a");
  // The "ny" folder made for c.txt is removed along with the temporaries.
  EXPECT_FALSE(QFileInfo::exists(path("docs/ny")));
  EXPECT_TRUE(filesStartingWith(path("docs"), ".tlzip-").isEmpty());

  // A place that cannot take its file fails the staging, which leaves nothing behind.
  reset();
  QFile::remove(path("docs/sub/b.txt"));
  // A non-empty folder now stands where sub/b.txt goes, so staging that file fails, and the whole
  // staging must undo itself.
  QDir().mkpath(path("docs/sub/b.txt/mappe"));
  {
    ZipArchive zip;
    open(zip, path("kopi.ttb"), path("docs"));
    EXPECT_THROW(zip.stage(zip.plan({"*.*"}, {})), ArchiveError);
    EXPECT_EQ(readFile(path("docs/a.txt")), "gammel a");
    EXPECT_FALSE(QFileInfo::exists(path("docs/ny")));
    EXPECT_TRUE(filesStartingWith(path("docs"), ".tlzip-").isEmpty());
  }

  // A place taken since staging: that member is named, the others are put in place.
  reset();
  {
    ZipArchive zip;
    open(zip, path("kopi.ttb"), path("docs"));
    archive::Staging staged = zip.stage(zip.plan({"*.*"}, {}));
    QFile::remove(path("docs/sub/b.txt"));
    // The same obstacle, made only after staging, so it appears at commit time instead.
    QDir().mkpath(path("docs/sub/b.txt/mappe"));
    const std::vector<archive::NotPlaced> notPlaced = staged.commit();
    // Only the blocked member comes back as not placed; the commit still places the other two.
    ASSERT_EQ(notPlaced.size(), 1u);
    EXPECT_EQ(notPlaced[0].member, "sub/b.txt");
    EXPECT_EQ(notPlaced[0].target, path("docs/sub/b.txt"));
  }
  EXPECT_EQ(readFile(path("docs/a.txt")), "ny a");
  EXPECT_EQ(readFile(path("docs/ny/c.txt")), "ny c");
  EXPECT_TRUE(filesStartingWith(path("docs"), ".tlzip-").isEmpty());
  // The run record is cleared even though one member was not placed.
  EXPECT_TRUE(runs().isEmpty());
}

TEST(ReplaceRefusal, APlaceIsReplacedOnlyWhereARenameOverItWouldSucceed) {
  // Builds stat values without any files, so every case can be tested as any user, root included.
  const auto file = [](uid_t owner) {
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    st.st_uid = owner;
    return st;
  };
  const auto folder = [](mode_t mode, uid_t owner) {
    struct stat st {};
    st.st_mode = S_IFDIR | mode;
    st.st_uid = owner;
    return st;
  };
  struct stat none {};
  const uid_t user = 1000, other = 1001, root = 0;
  const struct {
    const char* name;
    struct stat file;
    unsigned fileFlags;
    struct stat folder;
    unsigned folderFlags;
    uid_t user;
    bool refused;
  } cases[] = {
      {"the user's file", file(user), 0, folder(0755, user), 0, user, false},
      {"nothing there yet", none, 0, folder(0755, user), 0, user, false},
      {"another's file in a shared sticky folder", file(other), 0, folder(01777, root), 0, user, true},
      {"the user's own file in a shared sticky folder", file(user), 0, folder(01777, root), 0, user, false},
      {"another's file in the user's own sticky folder", file(other), 0, folder(01777, user), 0, user, false},
      {"another's file in a sticky folder, as root", file(other), 0, folder(01777, other), 0, root, false},
      {"another's file in a folder without the sticky bit", file(other), 0, folder(0777, root), 0, user, false},
      {"an immutable file", file(user), FS_IMMUTABLE_FL, folder(0755, user), 0, user, true},
      {"an immutable file, as root", file(user), FS_IMMUTABLE_FL, folder(0755, user), 0, root, true},
      {"an append-only file", file(user), FS_APPEND_FL, folder(0755, user), 0, user, true},
      {"a file in an immutable folder", file(user), 0, folder(0755, user), FS_IMMUTABLE_FL, user, true},
      {"nothing yet in an append-only folder", none, 0, folder(0755, user), FS_APPEND_FL, user, true},
      {"a file with other flags", file(user), FS_NOATIME_FL, folder(0755, user), FS_NOATIME_FL, user, false},
  };
  // An empty string means replacement is allowed. A sticky folder refuses only when the user owns
  // neither the file nor the folder and is not root. Immutable and append-only flags refuse even
  // for root, and other flags such as noatime are ignored.
  for (const auto& c : cases)
    EXPECT_EQ(archive::replaceRefusal(c.file, c.fileFlags, c.folder, c.folderFlags, c.user).isEmpty(), !c.refused)
        << c.name;
}

TEST_F(ZipArchiveTest, AnImmutableFileStopsTheStagingBeforeAnythingIsReplaced) {
  writeFile(path("src/a.txt"), "ny a");
  writeFile(path("src/b.txt"), "ny b");
  archiveFolder(path("kopi.ttb"), path("src"));
  writeFile(path("docs/a.txt"), "gammel a");
  writeFile(path("docs/b.txt"), "gammel b");
  const int fd = ::open(QFile::encodeName(path("docs/b.txt")).constData(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  // The comma expression adds the immutable flag to the flags already read and then writes them
  // back; locked is true only when both ioctls succeed.
  const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  struct Unlock {
    int fd;
    // Runs on success, failure and skip alike and clears the flag, because an immutable file could
    // not be removed afterwards.
    ~Unlock() {
      int f = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &f) == 0) {
        f &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &f);
      }
      ::close(fd);
    }
  } unlock{fd};
  // Setting the immutable flag needs a file system that supports it and a privileged user; without
  // them, the test is skipped.
  if (!locked) GTEST_SKIP() << "this file system or user cannot make a file immutable";

  ZipArchive zip;
  open(zip, path("kopi.ttb"), path("docs"));
  try {
    zip.stage(zip.plan({"*.*"}, {}));
    // Staging must throw; getting this far is a failure.
    ADD_FAILURE() << "staged";
  } catch (const ArchiveError& e) {
    EXPECT_TRUE(e.message().contains(path("docs/b.txt"))) << e.what();
    EXPECT_TRUE(e.message().contains("beskyttet mot endringer")) << e.what();
  }
  // a.txt comes before b.txt, yet it is untouched: the refusal is found before any file is
  // replaced.
  EXPECT_EQ(readFile(path("docs/a.txt")), "gammel a");
  EXPECT_TRUE(filesStartingWith(path("docs"), ".tlzip-").isEmpty());
}

// The child of the test below: stages the archive's members into the documents folder, writes the
// commit down, prints the staged files and waits to be killed before it puts them in place.
void stageRecordAndWaitToBeKilled(const QString& archive, const QString& documents) {
  ZipArchive zip;
  open(zip, archive, documents);
  archive::Staging staged = zip.stage(zip.plan({"*.*"}, {}));
  // When Data2000.mdb is placed, its file with the "-journal" suffix is removed; the parent checks
  // this after completing the commit.
  staged.removeBesideWhenPlaced(documents + "/Data2000.mdb", {"-journal"});
  // Records the commit with these details, which DeadCommit::details returns to the later run.
  staged.recordCommit("lagt fram");
  for (const char* name : {"/a.txt", "/sub/b.txt", "/Data2000.mdb"})
    std::printf("staged:%s\n", qPrintable(staged.stagedFile(documents + name)));
  std::printf("ready\n");
  std::fflush(stdout);
  // The parent kills the child during this sleep, after "ready", so the commit is never carried
  // out here.
  QThread::sleep(60);
}

TEST_F(ZipArchiveTest, ACommitWhoseRunDiedIsCompletedByALaterRun) {
  if (childValue().startsWith("commit\n")) {
    const QStringList values = childValue().split('\n');
    // values[1] is the archive and values[2] the documents folder, as the parent joined them with
    // newlines.
    return stageRecordAndWaitToBeKilled(values[1], values[2]);
  }
  writeFile(path("src/a.txt"), "ny a");
  writeFile(path("src/sub/b.txt"), "ny b");
  writeFile(path("src/Data2000.mdb"), "ny database");
  archiveFolder(path("kopi.ttb"), path("src"));
  writeFile(path("docs/a.txt"), "gammel a");
  writeFile(path("docs/Data2000.mdb"), "gammel database");
  const QByteArray said = runChild("ZipArchiveTest.ACommitWhoseRunDiedIsCompletedByALaterRun",
                                   "commit\n" + path("kopi.ttb") + "\n" + QDir::cleanPath(path("docs")), true);
  QStringList staged;
  for (const QByteArray& line : said.split('\n'))
    if (line.startsWith("staged:")) staged << QString::fromUtf8(line.mid(7));
  ASSERT_EQ(staged.size(), 3) << said.toStdString();
  // It had put the first in place when it was killed; the database's old journal lies beside it.
  ASSERT_EQ(::rename(QFile::encodeName(staged[0]).constData(), QFile::encodeName(path("docs/a.txt")).constData()), 0);
  writeFile(path("docs/Data2000.mdb-journal"), "gammel journal");

  // The staged files named in the record are never swept; a caller that does not complete the
  // commit leaves it for a later run.
  EXPECT_EQ(machine::sweepDeadRuns(), 0);
  int found = 0;
  // Only looking at the commit, without completing or ending it, leaves it in place, as the next
  // two checks show.
  archive::forEachDeadCommit([&](archive::DeadCommit& commit) {
    ++found;
    EXPECT_EQ(commit.details(), "lagt fram");
  });
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(QFileInfo::exists(staged[1]));

  archive::forEachDeadCommit([&](archive::DeadCommit& commit) {
    // Completing places the two remaining files; a.txt, already in place, keeps its new text.
    EXPECT_TRUE(commit.complete().empty());
    // Ending removes the record, so the last search below finds nothing.
    commit.end();
  });
  EXPECT_EQ(readFile(path("docs/a.txt")), "ny a");
  EXPECT_EQ(readFile(path("docs/sub/b.txt")), "ny b");
  EXPECT_EQ(readFile(path("docs/Data2000.mdb")), "ny database");
  // The journal written after staging is removed as the database is placed.
  EXPECT_FALSE(QFileInfo::exists(path("docs/Data2000.mdb-journal")));
  EXPECT_TRUE(filesStartingWith(path("docs"), ".tlzip-").isEmpty());
  EXPECT_TRUE(QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  found = 0;
  archive::forEachDeadCommit([&](archive::DeadCommit&) { ++found; });
  EXPECT_EQ(found, 0);
}

// The child of the test below: extracts the archive and prints how much its memory grew meanwhile.
void extractAndTellPeakMemory(const QString& archive, const QString& folder) {
  // Reads resident memory in kB from VmRSS and gives 0 if the line is missing.
  const auto residentKb = [] {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0LL;
  };
  const qint64 before = residentKb();
  ZipArchive zip;
  open(zip, archive, folder);
  // Returns the number of members written.
  const int written = zip.extractFiles("*.*");
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("written:%d\ngrowth:%lld\nready\n", written, (qint64(usage.ru_maxrss) - before) / 1024);
  std::fflush(stdout);
}

TEST_F(ZipArchiveTest, AnExtractionStaysWithinItsMemoryBudgetWhateverTheNumberOfCores) {
  if (childValue().startsWith("memory\n")) {
    const QStringList values = childValue().split('\n');
    return extractAndTellPeakMemory(values[1], values[2]);
  }
  // A small archive of large members of zeros, each of which fits whole inflation on its own.
  constexpr int kMembers = 4;
  constexpr qint64 kMember = qint64(250) << 20;
  QFile zeros(path("nuller.bin"));
  // Resizing an empty file fills it with zeros, so each member is 250 MiB of zeros.
  ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(kMember));
  zeros.close();
  {
    ZipArchive zip;
    zip.setFileName(path("nuller.tfb"));
    zip.create();
    // The same file goes in four times under different names, and each copy compresses to very
    // little.
    for (int i = 0; i < kMembers; ++i) zip.addFileAs(path("nuller.bin"), QString("nuller/%1.bin").arg(i));
    zip.close();
  }
  QFile::remove(path("nuller.bin"));
  // Shows that the archive is small while its members are large, so memory growth comes from
  // inflating and not from the archive itself.
  ASSERT_LT(QFileInfo(path("nuller.tfb")).size(), 8 << 20);

  const QByteArray said = runChild("ZipArchiveTest.AnExtractionStaysWithinItsMemoryBudgetWhateverTheNumberOfCores",
                                   "memory\n" + path("nuller.tfb") + "\n" + path("ut"), false);
  qint64 growthMb = -1;
  for (const QByteArray& line : said.split('\n')) {
    if (line.startsWith("written:")) {
      // Checks that all four members were written.
      EXPECT_EQ(line.mid(8).toInt(), kMembers);
    }
    if (line.startsWith("growth:")) growthMb = line.mid(7).toLongLong();
  }
  ASSERT_GE(growthMb, 0) << said.toStdString();
  // Members beyond the budget are streamed: what stays in memory is the budget and small buffers.
  EXPECT_LE(growthMb, qint64(archive::kExtractionMemoryBudget >> 20) + 64);
  // The last member is written at full size, so the streaming finished.
  EXPECT_EQ(QFileInfo(path("ut/nuller/3.bin")).size(), kMember);
}
