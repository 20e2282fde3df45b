/*
 * Checks the sweeping of files, folders and temporaries that a process left behind. Each item
 * records its owner's process id in its name or in a marker file. Each test starts a live sleep
 * process for an owner that still runs and takes a dead id from a process that has ended. It then
 * lays out a table of names and checks which ones a sweep removes and how many it counts. Items of
 * running owners, items without an owner, items of another tag and symbolic links all stay. The
 * live process is killed at the end of each test.
 */
#include "platform/machine/leftovers.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The id of a process that has ended.
qint64 deadPid() {
  // Starts `true`, keeps its id and waits for it to end, so the id names a process that no longer
  // runs.
  QProcess p;
  p.start("true", {});
  p.waitForStarted();
  const qint64 pid = p.processId();
  p.waitForFinished();
  return pid;
}

// Creates any missing parent folders first, so nested paths such as a/b/c can be touched in one
// call.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

}  // namespace

// Owned files are named <base>.<tag>-<pid>, optionally followed by "-journal" or a dot suffix. A
// pid that is missing or has trailing characters does not match, and neither does a live owner,
// the test process itself, or another tag.
TEST(Leftovers, OnlyFilesOfProcessesThatNoLongerRunAreSwept) {
  QTemporaryDir dir;
  QProcess live;
  live.start("sleep", {"30"});
  ASSERT_TRUE(live.waitForStarted());
  const QString dead = QString::number(deadPid()), running = QString::number(live.processId()),
                self = QString::number(::getpid());
  const struct {
    QString name;
    bool swept;
  } cases[] = {
      {"TLTBase.mdf.part-" + dead, true},
      {"TLTBase.mdf.part-" + dead + "-journal", true},
      {"TLTBase.mdf.part-" + dead + ".image", true},
      {"TLTBase.mdf.part-" + dead + ".a1B2c3", true},
      {"TLTBase.mdf.part-" + running, false},
      {"TLTBase.mdf.part-" + self + ".image", false},
      {"TLTBase.mdf", false},
      {"TLTBase.mdf.part-", false},
      {"TLTBase.mdf.part-" + dead + "x", false},
      {"tl2002.sqlite.restore-" + dead, false},  // another tag
  };
  for (const auto& c : cases) touch(dir.filePath(c.name));
  // The four cases of the dead owner with the "part" tag are removed, and only those are counted.
  EXPECT_EQ(machine::sweepOwnedFiles(dir.path(), "part"), 4);
  for (const auto& c : cases) EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.swept) << c.name.toStdString();
  // The third argument limits the sweep to one base name: "annet.sqlite" matches nothing, and
  // "tl2002.sqlite" matches the one restore file.
  EXPECT_EQ(machine::sweepOwnedFiles(dir.path(), "restore", "annet.sqlite"), 0);
  EXPECT_EQ(machine::sweepOwnedFiles(dir.path(), "restore", "tl2002.sqlite"), 1);
  // The owned name is the path plus ".<tag>-" and the calling process's own id.
  EXPECT_EQ(machine::ownedFileName("/x/a.mdf", "part"), "/x/a.mdf.part-" + self);
  live.kill();
  live.waitForFinished();
}

// A folder is swept only if its name is a GUID in braces, in either case, and all of its
// ".owner-<pid>" markers name dead processes. One live marker keeps the folder, and so does having
// no marker at all.
TEST(Leftovers, OnlyMarkedGuidFoldersOfProcessesThatNoLongerRunAreSwept) {
  QTemporaryDir dir;
  QProcess live;
  live.start("sleep", {"30"});
  ASSERT_TRUE(live.waitForStarted());
  const QString dead = QString::number(deadPid()), running = QString::number(live.processId());
  const QString g1 = "{6F9619FF-8B86-D011-B42D-00C04FC964F1}", g2 = "{6F9619FF-8B86-D011-B42D-00C04FC964F2}",
                g3 = "{6F9619FF-8B86-D011-B42D-00C04FC964F3}", g4 = "{6f9619ff-8b86-d011-b42d-00c04fc964f4}",
                g5 = "{6F9619FF-8B86-D011-B42D-00C04FC964F5}";
  const struct {
    QString folder;
    QStringList markers;
    bool swept;
  } cases[] = {
      {g1, {".owner-" + dead}, true},
      {g4, {".owner-" + dead}, true},  // lower case
      {g2, {".owner-" + running}, false},
      {g3, {}, false},  // no owner recorded: not ours to judge
      {g5, {".owner-" + dead, ".owner-" + running}, false},
      {"ikke-guid", {".owner-" + dead}, false},
  };
  for (const auto& c : cases) {
    touch(dir.filePath(c.folder + "/sub/TLTBase.mdf"));
    for (const QString& m : c.markers) touch(dir.filePath(c.folder + "/" + m));
  }
  const QString mine = dir.filePath("{6F9619FF-8B86-D011-B42D-00C04FC964F6}");
  // A folder created as owned by this process must survive the sweep below, since its owner is
  // running.
  ASSERT_TRUE(machine::createOwnedFolder(mine));
  // A link to a marked folder is not followed.
  ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath(g1)).constData(),
                      QFile::encodeName(dir.filePath("{6F9619FF-8B86-D011-B42D-00C04FC964F7}")).constData()),
            0);
  // Only g1 and g4 are counted. The GUID-named link that points to g1 is neither followed nor
  // counted.
  EXPECT_EQ(machine::sweepOwnedFolders(dir.path()), 2);
  for (const auto& c : cases) EXPECT_EQ(QFileInfo::exists(dir.filePath(c.folder)), !c.swept) << c.folder.toStdString();
  EXPECT_TRUE(QFileInfo(mine).isDir());
  // The path passes through an existing file, so creation fails and returns false instead of
  // throwing.
  EXPECT_FALSE(machine::createOwnedFolder(dir.filePath("ikke-guid/sub/TLTBase.mdf/x")));  // a file in the way
  live.kill();
  live.waitForFinished();
}

// Temporaries come in two forms, ".tlzip-<pid>-<suffix>" and "<name>.part-<pid>" with an optional
// dot suffix. A document that only has ".part-<pid>" inside its name, followed by an ordinary
// extension or word, is kept.
TEST(Leftovers, TemporariesOfProcessesThatNoLongerRunAreSweptAtAnyDepth) {
  QTemporaryDir dir;
  QProcess live;
  live.start("sleep", {"30"});
  ASSERT_TRUE(live.waitForStarted());
  const QString dead = QString::number(deadPid()), running = QString::number(live.processId());
  const struct {
    QString name;
    bool swept;  // by a sweep of the whole tree
  } cases[] = {
      {".tlzip-" + dead + "-Ab12Cd", true},      {"arkiv/2024/.tlzip-" + dead + "-Ab12Cd", true},
      {"kopi.ttb.part-" + dead, true},           {"sub/kopi.ttb.part-" + dead + ".x1Y2z3", true},
      {".tlzip-" + running + "-Ab12Cd", false},  {".tlzip-Ab12Cd", false},  // no owner recorded
      {"Kapittel.part-" + dead + ".pdf", false}, {"Kapittel.part-" + dead + "-utkast.docx", false},
      {"notat.restore-" + dead, false},  // another tag
  };
  for (const auto& c : cases) touch(dir.filePath("docs/" + c.name));
  // A temporary of the dead owner outside docs can only be reached through the link made below,
  // and it must stay.
  touch(dir.filePath("utenfor/.tlzip-" + dead + "-Ab12Cd"));
  ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("utenfor")).constData(),
                      QFile::encodeName(dir.filePath("docs/lenke")).constData()),
            0);
  const QStringList tags{"part", "tlzip"};

  // Folder depth removes only the two dead-owner temporaries directly in docs and leaves the
  // nested ones alone.
  EXPECT_EQ(machine::sweepTemporaries(dir.filePath("docs"), tags, machine::Depth::Folder), 2);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("docs/arkiv/2024/.tlzip-" + dead + "-Ab12Cd")));
  // The tree sweep then finds only the two nested ones, since the top-level ones are already gone:
  // 2 again.
  EXPECT_EQ(machine::sweepTemporaries(dir.filePath("docs"), tags, machine::Depth::Tree), 2);
  for (const auto& c : cases)
    EXPECT_EQ(QFileInfo::exists(dir.filePath("docs/" + c.name)), !c.swept) << c.name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("utenfor/.tlzip-" + dead + "-Ab12Cd")));  // links are not followed
  // temporaryOwner reads the id that follows "<tag>-" and returns it as a number.
  EXPECT_EQ(machine::temporaryOwner("TLBackup.single-user-" + running, "single-user"), running.toLongLong());
  live.kill();
  live.waitForFinished();
}
