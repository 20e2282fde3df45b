// ZipArchive round trips, checked against Info-ZIP's unzip/zipinfo as an independent reader.
#include "platform/zip/ziparchive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/machine/run_record.h"
#include "tests/platform/zip/zip_fixture.h"

using archive::ArchiveError;
using archive::OverwriteMode;
using archive::StorePath;
using archive::ZipArchive;

using namespace zipfix;

// Masks behave like Windows wildcards. Matching ignores case, non-ASCII letters included. "*.*"
// also matches names with no dot or a leading dot, "?" stands for exactly one character, and an
// empty mask matches nothing.
TEST(MaskTest, WindowsWildcardsWithoutCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"readme", "*.*", true},
      {"a.b.c", "*.*", true},
      {".hidden", "*.*", true},
      {"PROG.EXE", "*.exe", true},
      {"prog.exe", "*.EXE", true},
      {"prog.exe.bak", "*.exe", false},
      {"exe", "*.exe", false},
      {"TLTBase.mdf", "tltbase.MDF", true},
      {"TLTBase.mdf", "TLTBase.md", false},
      {"abc", "abc.*", true},
      {"abc.txt", "a?c.*", true},
      {"ac.txt", "a?c.*", false},
      {"Blåbær.txt", "BLÅ*", true},
      {"data.hlp", "*.HLP", true},
      {"x", "", false},
  };
  // Names and masks are decoded from UTF-8, so the case folding of letters such as å and Å is
  // exercised.
  for (const Case& c : cases)
    EXPECT_EQ(archive::matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches)
        << c.name << " ~ " << c.mask;
}

// Archives a tree through masks and exclusions, checks the stored names and compression with
// zipinfo, then extracts the archive and compares contents and modification times.
TEST_F(ZipArchiveTest, RelativeRoundTripWithMasksExclusionsAndHiddenFiles) {
  const QString src = path("inst");
  const qint64 when = 1262347200;  // 2010-01-01 12:00 UTC, even seconds survive DOS time
  writeFile(src + "/Devared.INI", "[x]\n", when);
  writeFile(src + "/readme", "no extension", when);
  writeFile(src + "/.skjult", "hidden", when);
  // Files written without a time get the current one; they are excluded, so their times are never
  // compared.
  writeFile(src + "/devared.exe", "program");
  writeFile(src + "/Hjelp.CHM", "help");
  // DEVARED.CHM is a folder. Its page does not reach the archive, so the exclusion mask also keeps
  // out the folder's contents.
  writeFile(src + "/DEVARED.CHM/index.html", "help as a folder of pages");
  writeFile(src + "/lib/qt.DLL", "library");
  writeFile(src + "/data/faktura.db", QByteArray(200000, 'f'), when);
  writeFile(src + "/data/.git/x", "deep hidden", when);

  ZipArchive zip;
  zip.setFileName(path("out.tfb"));
  zip.create();
  zip.setBaseDir(src);
  // Both "*.hlp" and "*.HLP" are listed, although matching ignores case.
  zip.exclusionMasks = {"*.exe", "*.dll", "*.cnt", "*.hlp", "*.HLP", "*.gid", "*.chm", "*.CHM"};
  zip.fileMasks = {"*.*"};
  // Five of the nine files remain. The exe, the CHM file, the DLL and the page in the CHM folder
  // are excluded, while hidden files and hidden folders are kept.
  EXPECT_EQ(zip.addFiles(), 5);
  zip.close();

  EXPECT_EQ(zipinfoNames(path("out.tfb")),
            (QList<QByteArray>{".skjult", "Devared.INI", "data/.git/x", "data/faktura.db", "readme"}));
  EXPECT_EQ(run("unzip", {"-tq", path("out.tfb")}).exitCode, 0);
  EXPECT_EQ(unzipContent(path("out.tfb"), "data/faktura.db"), QByteArray(200000, 'f'));
  const QByteArray verbose = run("zipinfo", {"-v", path("out.tfb"), "data/faktura.db"}).out;
  // The expected text includes zipinfo's column padding, so it depends on zipinfo's output layout.
  EXPECT_TRUE(verbose.contains("compression method:                             deflated")) << verbose.constData();
  // The trailing newline keeps the sub-type from matching a longer word that starts with "fast".
  EXPECT_TRUE(verbose.contains("compression sub-type (deflation):               fast\n")) << verbose.constData();

  ZipArchive reader;
  reader.setFileName(path("out.tfb"));
  reader.open();
  reader.setBaseDir(path("back"));
  // Always, so a file already at the target cannot hold extraction back.
  reader.setOverwriteMode(OverwriteMode::Always);
  EXPECT_EQ(reader.extractFiles("*.*"), 5);
  reader.close();
  for (const char* name : {"Devared.INI", "readme", ".skjult", "data/faktura.db", "data/.git/x"}) {
    EXPECT_EQ(readFile(path("back/") + name), readFile(src + "/" + name)) << name;
    // A time of even seconds survives DOS time exactly, so the comparison is exact.
    EXPECT_EQ(mtimeOf(path("back/") + name), when) << name;
  }
  // Excluded files never reached the archive, so nothing of them comes back.
  EXPECT_FALSE(QFileInfo::exists(path("back/devared.exe")));
}

// findMembers matches the bare name in any folder regardless of case, and reports each member's
// stored folder; the root member is expected first.
TEST_F(ZipArchiveTest, FindMembersGivesStoredFolderAnywhereInTheTree) {
  writeFile(path("src/TLTBase.mdf"), "root");
  writeFile(path("src/gammel/tltbase.MDF"), "old");
  writeFile(path("src/notat.txt"), "x");
  archiveFolder(path("a.ttb"), path("src"));
  ZipArchive zip;
  zip.setFileName(path("a.ttb"));

  zip.open();
  const auto found = zip.findMembers("TLTBase.mdf");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "TLTBase.mdf");
  EXPECT_EQ(found[0].storedFolder, "");
  EXPECT_EQ(found[1].name, "gammel/tltbase.MDF");
  EXPECT_EQ(found[1].storedFolder, "gammel");
  // size is the uncompressed length: 3 bytes for "old".
  EXPECT_EQ(found[1].size, 3);
  EXPECT_TRUE(zip.findMembers("*.doc").empty());
}

TEST_F(ZipArchiveTest, FullPathsAreStoredAndGoBackToTheirOwnPlace) {
  const QString src = path("Devared");
  writeFile(src + "/Devared.INI", "ini");
  writeFile(src + "/Data/data.db", "database");
  ZipArchive zip;
  zip.setFileName(path("f.tfb"));
  zip.create();
  zip.setBaseDir(src);
  zip.setStorePath(StorePath::FullPathWithDrive);
  zip.addFiles("*.*");
  zip.close();

  // With FullPathWithDrive the stored names are the absolute source paths, in the bytes that
  // encodeName gives.
  EXPECT_EQ(zipinfoNames(path("f.tfb")),
            (QList<QByteArray>{QFile::encodeName(src + "/Data/data.db"), QFile::encodeName(src + "/Devared.INI")}));

  // Changes one source file and removes the other, so extraction has something to put back.
  writeFile(src + "/Devared.INI", "changed");
  QFile::remove(src + "/Data/data.db");
  zip.open();
  zip.setOverwriteMode(OverwriteMode::Always);
  zip.setBaseDir(path("elsewhere"));
  EXPECT_THROW(zip.extractFiles("*.*"), ArchiveError);  // absolute names need an empty base folder
  // The refusal comes before anything is created; not even the base folder exists.
  EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));
  // An empty base folder lets absolute names go back to the paths they were stored under.
  zip.setBaseDir(QString());
  EXPECT_EQ(zip.extractFiles("*.*"), 2);
  zip.close();
  EXPECT_EQ(readFile(src + "/Devared.INI"), "ini");
  EXPECT_EQ(readFile(src + "/Data/data.db"), "database");
}

// What a program of ours records about an archive goes in its comment, which other readers pass
// over; members stored with full paths can be put back under another folder.
TEST_F(ZipArchiveTest, CommentIsReadBackAndMembersGoWhereTheCallerMapsThem) {
  const QString src = path("gammel/Devared");
  writeFile(src + "/Devared.INI", "ini");
  // A comment with a line break and non-ASCII letters, to check that it comes back exactly.
  const QString comment = "Tavlund Devared\nInstallDir=/opt/blåbær";
  // Runs with and without a member, because an archive holding only the end record must keep its
  // comment too.
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "without members" : "with a member");
    const QString file = path(empty ? "tom.tfb" : "f.tfb");
    ZipArchive zip;
    zip.setFileName(file);
    zip.create();
    zip.setBaseDir(src);
    zip.setStorePath(StorePath::FullPathWithDrive);
    if (!empty) zip.addFiles("*.*");
    zip.comment = comment;
    zip.close();
    if (!empty) {
      EXPECT_EQ(run("unzip", {"-tq", file}).exitCode, 0);
    }
    ZipArchive reader;
    reader.setFileName(file);
    reader.open();
    EXPECT_EQ(reader.comment, comment);
  }
  EXPECT_EQ(zipinfoNames(path("f.tfb")), QList<QByteArray>{QFile::encodeName(src + "/Devared.INI")});

  ZipArchive zip;
  zip.setFileName(path("f.tfb"));
  zip.open();
  zip.setOverwriteMode(OverwriteMode::Always);
  // memberTarget maps each member to an absolute target path. Here the stored prefix src is cut
  // off and the rest placed under ny, so src + "/Devared.INI" becomes path("ny") + "/Devared.INI".
  zip.memberTarget = [&](const archive::Member& m) { return path("ny") + m.name.mid(src.size()); };
  EXPECT_EQ(zip.extractFiles("*.*"), 1);
  EXPECT_EQ(readFile(path("ny/Devared.INI")), "ini");
  zip.memberTarget = [](const archive::Member& m) { return m.fileName; };  // a relative path is refused
  EXPECT_THROW(zip.extractFiles("*.*"), ArchiveError);
  EXPECT_FALSE(QFileInfo::exists(path("Devared.INI")));
}

// A program or script in the installation folder must still run after a restore; the stored
// set-id bits and the write bits for others never come back.
TEST_F(ZipArchiveTest, AnExecutableComesBackExecutableAndNothingMore) {
  const QString src = path("prog");
  writeFile(src + "/tlregister", "#!/bin/sh\n");
  writeFile(src + "/Devared.INI", "ini");
  ::chmod(QFile::encodeName(src + "/tlregister").constData(), 06777);
  ::chmod(QFile::encodeName(src + "/Devared.INI").constData(), 0644);
  // The archive records mode 06777 for the script and 0644 for the INI file.
  archiveFolder(path("p.zip"), src);
  QFile::remove(src + "/tlregister");
  // After the script is removed and the INI's content and mode are changed to 0755, extraction
  // must restore both from the archive.
  writeFile(src + "/Devared.INI", "changed");
  ::chmod(QFile::encodeName(src + "/Devared.INI").constData(), 0755);

  // umask 022 during extraction, restored afterwards, so the expected modes do not depend on the
  // runner's umask.
  const mode_t mask = ::umask(022);
  ZipArchive zip;
  zip.setFileName(path("p.zip"));
  zip.open();
  EXPECT_TRUE(zip.findMembers("tlregister").at(0).executable);  // a caller can refuse to write programs
  EXPECT_FALSE(zip.findMembers("Devared.INI").at(0).executable);
  zip.setOverwriteMode(OverwriteMode::Always);
  zip.setBaseDir(src);
  EXPECT_EQ(zip.extractFiles("*.*"), 2);
  zip.close();
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(src + "/tlregister").constData(), &st), 0);
  // 06777 comes back as 0755: the set-id bits are dropped, and so are the group and other write
  // bits.
  EXPECT_EQ(st.st_mode & 07777, mode_t(0755));
  ASSERT_EQ(::stat(QFile::encodeName(src + "/Devared.INI").constData(), &st), 0);
  // The INI comes back with its stored 0644, not the 0755 it had on disk.
  EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
}

// Adds a fresh file, then a folder holding an older copy with the same stored name, first under
// IfNewer and then under Always.
TEST_F(ZipArchiveTest, IfNewerKeepsTheNewerOfTwoFilesWithTheSameStoredName) {
  writeFile(path("staging/TLTBase.mdf"), "fresh backup", 1500000000);
  writeFile(path("docs/TLTBase.mdf"), "stale copy", 1400000000);
  writeFile(path("docs/brev.doc"), "letter");
  writeFile(path("newer/TLTBase.mdf"), "newest", 1600000000);

  ZipArchive zip;
  zip.setFileName(path("a.ttb"));
  zip.create();
  zip.setBaseDir(path("staging"));
  EXPECT_EQ(zip.addFiles("TLTBase.mdf"), 1);
  zip.setBaseDir(path("docs"));
  zip.setOverwriteMode(OverwriteMode::IfNewer);
  EXPECT_EQ(zip.addFiles("*.*"), 1);  // only brev.doc: the stale copy is older
  zip.close();
  EXPECT_EQ(unzipContent(path("a.ttb"), "TLTBase.mdf"), "fresh backup");
  EXPECT_EQ(zipinfoNames(path("a.ttb")), (QList<QByteArray>{"TLTBase.mdf", "brev.doc"}));

  // A second archive at the same name; the newer copy from the newer folder replaces the staged
  // one, leaving a single member.
  zip.create();
  zip.setBaseDir(path("staging"));
  zip.addFiles("*.*");
  zip.setBaseDir(path("newer"));
  EXPECT_EQ(zip.addFiles("*.*"), 1);
  zip.close();
  EXPECT_EQ(unzipContent(path("a.ttb"), "TLTBase.mdf"), "newest");
  EXPECT_EQ(zipinfoNames(path("a.ttb")).size(), 1);

  zip.create();
  zip.setBaseDir(path("staging"));
  zip.addFiles("*.*");
  zip.setBaseDir(path("docs"));
  // Always replaces the stored member even with an older file.
  zip.setOverwriteMode(OverwriteMode::Always);
  zip.addFiles("*.mdf");
  zip.close();
  // The stale copy won over the fresh backup, unlike under IfNewer.
  EXPECT_EQ(unzipContent(path("a.ttb"), "TLTBase.mdf"), "stale copy");
}

// Puts the target archive inside the folder being archived, and reaches it both directly and
// through a linked folder.
TEST_F(ZipArchiveTest, TheArchiveIsNeverAddedToItself) {
  writeFile(path("inst/a.txt"), "a");
  // An older file at the target name lies in the folder being archived.
  writeFile(path("inst/backup.tfb"), "an older archive at the target name");
  archiveFolder(path("inst/backup.tfb"), path("inst"));
  ZipArchive zip;
  zip.setFileName(path("inst/backup.tfb"));
  // Only a.txt is stored: neither the old file nor the archive being written ends up inside it.
  EXPECT_EQ(zipinfoNames(path("inst/backup.tfb")), (QList<QByteArray>{"a.txt"}));

  // The same through a second way to the folder.
  ASSERT_EQ(::symlink(QFile::encodeName(path("inst")).constData(), QFile::encodeName(path("via")).constData()), 0);
  // The same file reached through the link via. The writer must still know it as its own archive,
  // although the path string differs.
  zip.setFileName(path("via/backup.tfb"));
  zip.create();
  zip.setBaseDir(path("inst"));
  zip.addFiles("*.*");
  zip.close();
  EXPECT_EQ(zipinfoNames(path("inst/backup.tfb")), (QList<QByteArray>{"a.txt"}));
}

// Archives a tree holding a link to a file outside it, a link to a folder outside it, and a link
// back to the tree itself.
TEST_F(ZipArchiveTest, SymbolicLinksAreNotFollowedWhenAdding) {
  writeFile(path("outside/secret.txt"), "outside the tree");
  writeFile(path("tree/real.txt"), "real");
  ::symlink(QFile::encodeName(path("outside/secret.txt")).constData(),
            QFile::encodeName(path("tree/link.txt")).constData());
  ::symlink(QFile::encodeName(path("outside")).constData(), QFile::encodeName(path("tree/linkdir")).constData());
  ::symlink(QFile::encodeName(path("tree")).constData(), QFile::encodeName(path("tree/loop")).constData());
  ZipArchive zip;
  zip.setFileName(path("t.zip"));
  zip.create();
  zip.setBaseDir(path("tree"));
  // Only real.txt is stored: no link is followed, and the loop is not walked.
  EXPECT_EQ(zip.addFiles("*.*"), 1);
  zip.close();
  EXPECT_EQ(zipinfoNames(path("t.zip")), (QList<QByteArray>{"real.txt"}));
}

// Adds from an empty folder and from a missing one, then reopens the result.
TEST_F(ZipArchiveTest, AnArchiveWithoutMembersIsStillWritten) {
  QDir().mkpath(path("empty"));
  // An older file at the target name must still be replaced when nothing is added.
  writeFile(path("e.ttb"), "previous contents");
  std::vector<double> progress;
  ZipArchive zip;
  zip.onOverallProgress = [&](double p) { progress.push_back(p); };
  zip.setFileName(path("e.ttb"));
  zip.create();
  zip.setBaseDir(path("empty"));
  EXPECT_EQ(zip.addFiles("*.*"), 0);
  // A missing base folder adds nothing rather than throwing.
  zip.setBaseDir(path("missing"));
  EXPECT_EQ(zip.addFiles("*.*"), 0);
  zip.close();
  // 22 bytes is exactly a ZIP end-of-central-directory record without a comment.
  EXPECT_EQ(QFileInfo(path("e.ttb")).size(), 22);
  EXPECT_TRUE(run("zipinfo", {path("e.ttb")}).out.contains("Empty zipfile"));
  // Progress is reported once, at 100, even when nothing was added.
  EXPECT_EQ(progress, std::vector<double>{100.0});
  zip.open();
  EXPECT_TRUE(zip.findMembers("*.*").empty());
  EXPECT_EQ(zip.extractFiles("*.*"), 0);
}

// One name that CP850 can hold and one with the euro sign, which CP850 lacks.
TEST_F(ZipArchiveTest, NorwegianNamesAreCp850WhenTheyFitAndFlaggedUtf8Otherwise) {
  writeFile(path("src/Blåbær/Øl.txt"), "cp850");
  writeFile(path("src/Pris€.txt"), "utf-8");
  archiveFolder(path("n.zip"), path("src"));
  ZipArchive zip;
  zip.setFileName(path("n.zip"));

  // CP850: å 0x86, æ 0x91, Ø 0x9D. zipinfo prints stored bytes as they are for Unix-made members.
  EXPECT_EQ(zipinfoNames(path("n.zip")), (QList<QByteArray>{"Bl\x86"
                                                            "b\x91r/\x9Dl.txt",
                                                            QString("Pris€.txt").toUtf8()}));
  // zipinfo does not show the UTF-8 flag (general purpose bit 11): read the central directory.
  QMap<QByteArray, bool> utf8Flag;
  // Scans for central directory header signatures. In each header, the flags sit at offset 8, the
  // name length at offset 28, and the name starts at offset 46.
  const QByteArray bytes = readFile(path("n.zip"));
  for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
    // Reads a little-endian 16-bit value off bytes past the signature.
    const auto u16 = [&](qsizetype off) { return uchar(bytes[at + off]) | uchar(bytes[at + off + 1]) << 8; };
    utf8Flag[bytes.mid(at + 46, u16(28))] = (u16(8) & 0x0800) != 0;
  }
  EXPECT_EQ(utf8Flag, (QMap<QByteArray, bool>{{"Bl\x86"
                                               "b\x91r/\x9Dl.txt",
                                               false},
                                              {QString("Pris€.txt").toUtf8(), true}}));

  zip.open();
  QStringList names;
  for (const auto& m : zip.findMembers("*.*")) names.push_back(m.name);
  names.sort();
  // Read back, both names come out as the same Unicode text.
  EXPECT_EQ(names, (QStringList{"Blåbær/Øl.txt", "Pris€.txt"}));
  zip.setBaseDir(path("back"));
  zip.extractFiles("*.*");
  EXPECT_EQ(readFile(path("back/Blåbær/Øl.txt")), "cp850");
  EXPECT_EQ(readFile(path("back/Pris€.txt")), "utf-8");
}

// Opens an archive written directly with libzip and extracts names in three encodings.
TEST_F(ZipArchiveTest, ForeignNamesAreDecodedAndBackslashesSeparate) {
  // Three naming styles: CP850 bytes with a backslash, UTF-8 without the flag (libzip is left to
  // guess), and UTF-8 with the flag set.
  writeRawArchive(path("foreign.zip"),
                  {
                      {"Dokumenter\\Br\x9B"
                       "d.txt",
                       "cp850, backslash"},
                      {QString("Mappe/Søknad.txt").toUtf8(), "utf-8 without flag", ZIP_FL_ENC_GUESS},
                      {QString("Ærlig.txt").toUtf8(), "utf-8 flagged", ZIP_FL_ENC_UTF_8},
                  });
  ZipArchive zip;
  zip.setFileName(path("foreign.zip"));
  zip.open();
  zip.setBaseDir(path("out"));
  EXPECT_EQ(zip.extractFiles("*.*"), 3);
  // The backslash became a folder separator.
  EXPECT_EQ(readFile(path("out/Dokumenter/Brød.txt")), "cp850, backslash");
  EXPECT_EQ(readFile(path("out/Mappe/Søknad.txt")), "utf-8 without flag");
  EXPECT_EQ(readFile(path("out/Ærlig.txt")), "utf-8 flagged");
  // findMembers matches the decoded name regardless of case, and reports the folder split off at
  // the backslash.
  EXPECT_EQ(zip.findMembers("brød.TXT").at(0).storedFolder, "Dokumenter");
}

// Each archive holds a sound member followed by one with an unsafe name.
TEST_F(ZipArchiveTest, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
  // Parent steps, drive letters with either separator, and an absolute path.
  for (const char* bad : {"../x", "a/../../x", "..\\x", "C:/x", "c:\\windows\\x", "/etc/x"}) {
    // The sound member comes first, so every name must be checked before any member is written.
    writeRawArchive(path("bad.zip"), {{"ok.txt", "fine"}, {bad, "evil"}});
    ZipArchive zip;
    zip.setFileName(path("bad.zip"));
    zip.open();
    zip.setBaseDir(path("out/inner"));
    try {
      zip.extractFiles("*.*");
      ADD_FAILURE() << "extracted " << bad;
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.message().contains("ulovlig filnavn")) << e.what();
    }
    // Nothing is created at all, not even the base folder's parent.
    EXPECT_FALSE(QFileInfo::exists(path("out"))) << bad;
    // Nor does anything appear where a parent step would lead.
    EXPECT_FALSE(QFileInfo::exists(path("x"))) << bad;
  }
}

// Extracts an archive whose first member is flagged as a Unix link.
TEST_F(ZipArchiveTest, SymbolicLinkMembersAreNeverCreated) {
  // The first member is flagged as a Unix symbolic link, with its content as the link's target.
  writeRawArchive(path("links.zip"), {{"link", "/etc/passwd", ZIP_FL_ENC_CP437, true}, {"file.txt", "data"}});
  ZipArchive zip;
  zip.setFileName(path("links.zip"));
  zip.open();
  zip.setBaseDir(path("out"));
  // Only file.txt is extracted.
  EXPECT_EQ(zip.extractFiles("*.*"), 1);
  EXPECT_FALSE(QFileInfo(path("out/link")).exists() || QFileInfo(path("out/link")).isSymLink());
  // Link members are kept out of findMembers and listed on their own by linkMembers.
  EXPECT_TRUE(zip.findMembers("link").empty());
  ASSERT_EQ(zip.linkMembers().size(), 1u);
  EXPECT_EQ(zip.linkMembers()[0].name, "link");
}

// For relative and absolute member names alike, puts a link to an outside folder on a member's
// path and expects extraction to be refused.
TEST_F(ZipArchiveTest, ExtractionNeverFollowsALinkedFolderInTheTargetPath) {
  // docs.ttb holds relative names; inst.tfb holds absolute names under path("inst").
  writeRawArchive(path("docs.ttb"), {{"a.txt", "first"}, {"arkiv/b.txt", "evil"}, {"arkiv/sub/c.txt", "evil"}});
  writeRawArchive(path("inst.tfb"), {{QFile::encodeName(path("inst/a.txt")), "first"},
                                     {QFile::encodeName(path("inst/arkiv/b.txt")), "evil"}});
  const struct {
    const char* name;
    QString archive, base, link;
  } cases[] = {
      {"linked folder below the base", path("docs.ttb"), path("docs"), path("docs/arkiv")},
      {"linked folder deeper down", path("docs.ttb"), path("docs"), path("docs/arkiv/sub")},
      {"linked folder on an absolute path", path("inst.tfb"), QString(), path("inst/arkiv")},
  };
  for (const auto& c : cases) {
    // Each case starts from clean folders.
    QDir(path("docs")).removeRecursively();
    QDir(path("inst")).removeRecursively();
    QDir(path("outside")).removeRecursively();
    QDir().mkpath(path("outside"));
    QDir().mkpath(QFileInfo(c.link).path());
    // Replaces a folder on the members' path with a link to outside.
    ASSERT_EQ(::symlink(QFile::encodeName(path("outside")).constData(), QFile::encodeName(c.link).constData()), 0);
    ZipArchive zip;
    zip.setFileName(c.archive);
    zip.open();
    zip.setBaseDir(c.base);
    zip.setOverwriteMode(OverwriteMode::Always);
    try {
      zip.extractFiles("*.*");
      ADD_FAILURE() << c.name << ": extracted";
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.message().contains("symbolsk lenke")) << c.name << ": " << e.what();
    }
    // Nothing reached the outside folder through the link.
    EXPECT_TRUE(QDir(path("outside")).isEmpty()) << c.name;
    // a.txt, which lies before any link, is not written either: the whole extraction is refused.
    EXPECT_FALSE(QFileInfo::exists(path("docs/a.txt")) || QFileInfo::exists(path("inst/a.txt"))) << c.name;
  }
  // The base folder itself may be a link: the user chose it.
  QDir(path("docs")).removeRecursively();
  // This time docs itself is a link to outside.
  ASSERT_EQ(::symlink(QFile::encodeName(path("outside")).constData(), QFile::encodeName(path("docs")).constData()), 0);
  ZipArchive zip;
  zip.setFileName(path("docs.ttb"));
  zip.open();
  zip.setBaseDir(path("docs"));
  // All three members land under outside, reached through the linked base folder.
  EXPECT_EQ(zip.extractFiles("*.*"), 3);
  EXPECT_EQ(readFile(path("outside/arkiv/sub/c.txt")), "evil");
}

// Plants links at names that a temporary beside the archive might take, then writes a full and an
// empty archive under umask 077.
TEST_F(ZipArchiveTest, ALinkPlantedBesideTheArchiveIsNeverWrittenThrough) {
  // In a shared folder someone links the names an archive's temporary had to a file of theirs.
  writeFile(path("src/a.txt"), "a");
  writeFile(path("theirs.txt"), "theirs");
  ::chmod(QFile::encodeName(path("theirs.txt")).constData(), 0666);
  // The planted names are built from the archive name, ".part-" and this process's id.
  const QString self = QString::number(::getpid());
  for (const QString& name : {"full.tkb.part-" + self, "empty.tkb.part-" + self})
    ASSERT_EQ(::symlink(QFile::encodeName(path("theirs.txt")).constData(), QFile::encodeName(path(name)).constData()),
              0);
  // A user's file whose name also contains ".part-" must be left untouched.
  writeFile(path("Regnskap.part-2023"), "the user's own");
  // umask 077, so both archives are expected to come out with mode 0600.
  const mode_t saved = ::umask(077);
  archiveFolder(path("full.tkb"), path("src"));
  archiveFolder(path("empty.tkb"), path("nothing"));  // an archive without members
  ::umask(saved);

  EXPECT_EQ(readFile(path("theirs.txt")), "theirs");
  // The linked file's others-write bit is still set, so its mode was not touched either.
  EXPECT_EQ(QFileInfo(path("theirs.txt")).permissions() & QFile::WriteOther, QFile::WriteOther);
  for (const char* archive : {"full.tkb", "empty.tkb"}) {
    struct stat st {};
    // lstat, so a link left at the archive's name would show as a link and not as its target.
    ASSERT_EQ(::lstat(QFile::encodeName(path(archive)).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << archive;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << archive << ": the archive's mode follows the umask";
  }
  EXPECT_EQ(zipinfoNames(path("full.tkb")), (QList<QByteArray>{"a.txt"}));
  // What is not the archive's stays as it was, and nothing of its own is left beside it.
  EXPECT_TRUE(QFileInfo(path("full.tkb.part-" + self)).isSymLink());
  EXPECT_EQ(readFile(path("Regnskap.part-2023")), "the user's own");
  // Six entries: theirs.txt, the two planted links, the user's file and the two archives.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 6);
  // The machine's records folder holds no record of a temporary once both archives are written.
  EXPECT_TRUE(QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// Limits the file size with RLIMIT_FSIZE at three points while an archive is written over an old
// one.
TEST_F(ZipArchiveTest, AnArchiveThatCannotBeWrittenWholeLeavesTheOldOneAndNothingBeside) {
  // Bytes that do not compress, so that the archive is as large as they are.
  QByteArray noise(6 << 20, Qt::Uninitialized);
  // 6 << 20 is a multiple of four, so fillRange covers every byte.
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
  writeFile(path("src/bilder.bin"), noise);
  archiveFolder(path("whole.tkb"), path("src"));
  const qint64 whole = QFileInfo(path("whole.tkb")).size();
  // Random bytes do not compress, so the archive is larger than the 6 MiB input.
  ASSERT_GT(whole, 6 << 20);

  // The file system refuses to let the archive grow past a point: in its first megabyte, in the
  // middle of the member, and in the directory at the end.
  const rlim_t limits[] = {rlim_t(300) << 10, rlim_t(3) << 20, rlim_t(whole - 40)};
  ::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ is ignored so that a write past RLIMIT_FSIZE fails instead of ending the process; the
  // saved limit is put back after each case.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  for (const rlim_t limit : limits) {
    SCOPED_TRACE(limit);
    // An old archive that must survive each failure.
    writeFile(path("kopi.tkb"), "gammel");
    rlimit lower = saved;
    lower.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lower);
    QString error;
    try {
      archiveFolder(path("kopi.tkb"), path("src"));
    } catch (const archive::ArchiveError& e) {
      error = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(error.startsWith("Kan ikke skrive arkivet")) << error.toStdString();
    // The old content is still there, so the failed archive did not replace it.
    EXPECT_EQ(readFile(path("kopi.tkb")), "gammel");
    // Only kopi.tkb matches: no temporary is left beside it.
    EXPECT_EQ(QDir(tmp.path()).entryList({"kopi.tkb*"}, QDir::Files | QDir::Hidden), QStringList{"kopi.tkb"});
  }
  ::signal(SIGXFSZ, SIG_DFL);
}

// A file written by a thread a quarter mebibyte at a time, its first bytes written again last (as a
// header with a checksum is); failing at failAt when positive, after the header when negative (as
// when the file cannot be kept on disk), by then read whole.
class WrittenMeanwhile : public archive::GrowingFile {
 public:
  // Size of the leading region that is written as zeros first and with its real bytes last.
  static constexpr qint64 kHeader = 100;

  // Creates or empties the file, opens one descriptor for the writing thread and one for the
  // archive to read, and starts writing at once.
  WrittenMeanwhile(const QString& path, QByteArray content, qint64 failAt)
      : content_(std::move(content)), failAt_(failAt) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.close();
    writer_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    reader_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    thread_ = std::thread([this] { write(); });
  }
  // Joins the thread before closing, so it never writes to a closed descriptor.
  ~WrittenMeanwhile() override {
    thread_.join();
    ::close(writer_);
    ::close(reader_);
  }
  // The archive reads through this descriptor while the thread is still writing.
  int fd() const override { return reader_; }
  // The final size, known from the start.
  quint64 size() const override { return quint64(content_.size()); }
  // Waits until bytes from to to are final. A range starting at kHeader or later waits for
  // written_ to reach to, while a range starting in the header waits for the header. For example,
  // from 100 to 262244 waits for written_ >= 262244.
  bool waitFinal(quint64 from, quint64 to) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || (qint64(from) >= kHeader ? written_ >= qint64(to) : headerWritten_); });
    // Returns false only once the writer has ended without the file whole. A range that became
    // final while writing still returns true, and waitComplete reports a later failure.
    return whole_ || !ended_;
  }
  // Blocks until the writer ends, then says whether the file came out whole.
  bool waitComplete() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    return whole_;
  }

 private:
  void write() {
    const QByteArray placeholder(kHeader, '\0');
    // Zeros first, so the header's real bytes appear only at the very end.
    bool good = ::pwrite(writer_, placeholder.constData(), kHeader, 0) == kHeader;
    for (qint64 at = kHeader; good && at < content_.size();) {
      // Steps of 256 KiB, the last one shorter.
      const qint64 n = std::min<qint64>(256 << 10, content_.size() - at);
      // Once a step would reach past failAt, the write fails and stays failed. For example, failAt
      // 5 << 19 stops at the step that crosses 2.5 MiB.
      if (failAt_ > 0 && at + n > failAt_) good = false;
      good = good && ::pwrite(writer_, content_.constData() + at, size_t(n), at) == n;
      at += n;
      std::lock_guard lock(mutex_);
      // written_ rises only on success, so a reader waiting past the failure wakes only when
      // ended_ is set.
      if (good) written_ = at;
      changed_.notify_all();
    }
    // The header's real bytes go last.
    good = good && ::pwrite(writer_, content_.constData(), kHeader, 0) == kHeader;
    // With a negative failAt the header is announced final, the reader gets time to take every
    // block, and the file then fails anyway.
    if (good && failAt_ < 0) {
      {
        std::lock_guard lock(mutex_);
        headerWritten_ = true;
      }
      changed_.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader takes every block meanwhile
      good = false;
    }
    std::lock_guard lock(mutex_);
    // A header already announced stays announced after the failure.
    headerWritten_ = good || headerWritten_;
    whole_ = good;
    ended_ = true;
    changed_.notify_all();
  }

  QByteArray content_;
  qint64 failAt_;
  int writer_ = -1, reader_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  qint64 written_ = 0;
  bool ended_ = false, whole_ = false, headerWritten_ = false;
  std::thread thread_;
};

// Archives a file that a thread is still writing, then checks that the archive comes out whole or
// that the old one is kept.
TEST_F(ZipArchiveTest, AFileStillBeingWrittenIsArchivedWholeOrTheArchiveIsNotWritten) {
  // Of less than a block, of several with a short last one; failing in its third mebibyte, and
  // failing once every byte is final.
  struct Case {
    const char* name;
    int size;
    qint64 failAt;
  } cases[] = {{"small", 5000, 0},
               {"several blocks", (3 << 20) + 4567, 0},
               {"failing", (4 << 20) + 1, 5 << 19},
               {"failing at the end", (2 << 20) + 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Using the size as the seed gives each case different content.
    const QByteArray content = sampleContent(c.size, c.size);
    writeFile(path("kopi.tpvb"), "gammel");
    QString error;
    try {
      archive::ZipArchive zip;
      zip.setFileName(path("kopi.tpvb"));
      zip.create();
      zip.addGrowingFile(std::make_shared<WrittenMeanwhile>(path("db.bak"), content, c.failAt), path("db.bak"),
                         "TLKalk2Base.mdf");
      zip.close();
    } catch (const archive::ArchiveError& e) {
      error = e.message();
    }
    if (c.failAt != 0) {
      // Both failing cases throw and keep the old archive, including the one whose bytes were all
      // read before the failure.
      EXPECT_TRUE(error.startsWith("Kan ikke lese filen")) << error.toStdString();
      EXPECT_EQ(readFile(path("kopi.tpvb")), "gammel");
    } else {
      EXPECT_EQ(error, QString());
      EXPECT_EQ(unzipContent(path("kopi.tpvb"), "TLKalk2Base.mdf"), content);
    }
    // Whatever the outcome, no temporary is left beside the archive.
    EXPECT_EQ(QDir(tmp.path()).entryList({"kopi.tpvb*"}, QDir::Files | QDir::Hidden), QStringList{"kopi.tpvb"});
  }
}

// A missing file, an archive cut in half, and a text file must each fail to open with a message
// that names the file.
TEST_F(ZipArchiveTest, UnreadableArchivesGiveClearMessages) {
  writeFile(path("src/big.bin"), QByteArray(100000, 'x') + QByteArray::number(12345));
  archiveFolder(path("whole.ttb"), path("src"));
  const QByteArray whole = readFile(path("whole.ttb"));
  // The first half keeps the start of the data but loses the central directory and end record.
  writeFile(path("cut.ttb"), whole.left(whole.size() / 2));
  writeFile(path("text.ttb"), "dette er ikke et arkiv");

  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"missing.ttb", "Finner ikke arkivet"},
      {"cut.ttb", "ufullstendig eller skadet"},
      {"text.ttb", "er ikke et ZIP-arkiv"},
  };
  for (const Case& c : cases) {
    ZipArchive zip;
    zip.setFileName(path(c.file));
    try {
      zip.open();
      ADD_FAILURE() << "opened " << c.file;
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.message().contains(c.message)) << e.what();
      // The message names the file it could not open.
      EXPECT_TRUE(e.message().contains(path(c.file))) << e.what();
    }
  }
}

// A ZIP file of count empty members with long names, as anyone can write one: its central directory
// grows with the number of members, whatever the size of the file's content.
void writeManyMembers(const QString& file, int count, const QByteArray& comment = {}) {
  // Builds the local headers and the central directory in two buffers, then an end record that
  // points at them.
  QByteArray local, central;
  // Little-endian writers, as the ZIP format stores its numbers.
  const auto u16 = [](QByteArray& out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
  const auto u32 = [&](QByteArray& out, quint32 v) { u16(out, quint16(v & 0xffff)), u16(out, quint16(v >> 16)); };
  for (int i = 0; i < count; ++i) {
    // Names of 191 to 194 bytes; for example, "mappe/" plus 180 m's plus "0" plus ".txt" gives
    // 191.
    const QByteArray name = "mappe/" + QByteArray(180, 'm') + QByteArray::number(i) + ".txt";
    const quint32 offset = quint32(local.size());
    // Local header: signature, version 20, no flags, method 0 (stored), a fixed time and date,
    // then zero CRC and sizes, the name length and no extra field.
    u32(local, 0x04034b50), u16(local, 20), u16(local, 0), u16(local, 0), u32(local, 0x21 << 16);
    u32(local, 0), u32(local, 0), u32(local, 0), u16(local, quint16(name.size())), u16(local, 0);
    local += name;
    // Central header: signature, version made by and needed, flags, method, time and date, CRC,
    // sizes, then name length with the extra, comment, disk and attribute fields zero, and the
    // local header's offset.
    u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0);
    u32(central, 0x21 << 16), u32(central, 0), u32(central, 0), u32(central, 0);
    u16(central, quint16(name.size())), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, 0), u32(central, offset);
    central += name;
  }
  QByteArray end;
  // End record: disk numbers 0, the member count twice, then the central directory's size and its
  // offset just after the local headers, and the comment length.
  u32(end, 0x06054b50), u16(end, 0), u16(end, 0), u16(end, quint16(count)), u16(end, quint16(count));
  u32(end, quint32(central.size())), u32(end, quint32(local.size())), u16(end, quint16(comment.size()));
  writeFile(file, local + central + end + comment);
}

TEST_F(ZipArchiveTest, AnArchiveWhoseListOfMembersExceedsTheBudgetIsRefusedBeforeItIsRead) {
  // A crafted archive of millions of members would take gigabytes only to be listed: how much its
  // list takes is known from its end before it is read.
  writeManyMembers(path("mange.ttb"), 3000);
  struct Case {
    quint64 budget;
    bool opens;
  } cases[] = {{quint64(4) << 20, false}, {quint64(64) << 20, true}};
  for (const Case& c : cases) {
    ZipArchive zip;
    zip.setFileName(path("mange.ttb"));
    zip.setMemberListBudget(c.budget);
    try {
      zip.open();
      EXPECT_TRUE(c.opens) << c.budget;
      EXPECT_EQ(zip.findMembers("*.*").size(), 3000u);
    } catch (const ArchiveError& e) {
      EXPECT_FALSE(c.opens) << e.what();
      // The message states the member count and the budget in MB.
      EXPECT_EQ(e.message(), "Arkivet \"" + path("mange.ttb") +
                                 "\" har for mange filer (3000) til å kunne leses: listen over dem ville tatt mer "
                                 "minne enn de 4 MB som kan brukes til den.");
    }
  }

  // What a comment holds is no end record, even where it looks like one (another program wrote it).
  writeManyMembers(path("kommentar.ttb"), 3, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\x7f'));
  // The comment holds an end record signature followed by 0x7f bytes. Read as an end record, its
  // counts and sizes would be far beyond a 4 MiB budget.
  ZipArchive zip;
  zip.setFileName(path("kommentar.ttb"));
  zip.setMemberListBudget(quint64(4) << 20);
  EXPECT_NO_THROW(zip.open());
  EXPECT_EQ(zip.findMembers("*.*").size(), 3u);
}

TEST_F(ZipArchiveTest, ADamagedMemberLeavesTheExistingFileAlone) {
  writeFile(path("src/doc.txt"), QByteArray(50000, 'z'));
  archiveFolder(path("d.zip"), path("src"));
  ZipArchive zip;
  zip.setFileName(path("d.zip"));
  QByteArray bytes = readFile(path("d.zip"));
  // The data starts after the 30-byte local header and the name; the test assumes the writer adds
  // no extra field.
  const int dataStart = 30 + int(QByteArray("doc.txt").size());
  // Changes one byte 20 bytes into the member's data.
  bytes[dataStart + 20] = char(bytes[dataStart + 20] ^ 0x55);
  writeFile(path("d.zip"), bytes);
  // An existing file at the target that must survive the failed extraction.
  writeFile(path("out/doc.txt"), "good old file");

  zip.open();
  zip.setBaseDir(path("out"));
  zip.setOverwriteMode(OverwriteMode::Always);
  EXPECT_THROW(zip.extractFiles("*.*"), ArchiveError);
  EXPECT_EQ(readFile(path("out/doc.txt")), "good old file");
  // No temporary is left in out.
  EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.txt"});
}

// Damages one stored member and one deflated member at two places, then checks the extraction
// message's wording.
TEST_F(ZipArchiveTest, ADamagedMemberIsReportedInNorwegian) {
  // A stored member fails its checksum; a deflated one with garbage in its stream fails to inflate.
  writeRawArchive(path("stored.zip"), {{"brev.txt", "kort"}});
  writeFile(path("src/doc.txt"), QByteArray(50000, 'z'));
  archiveFolder(path("deflated.zip"), path("src"));
  struct Case {
    const char* file;
    QByteArray name;
    int offset;
  } cases[] = {{"stored.zip", "brev.txt", 1}, {"deflated.zip", "doc.txt", 2}, {"deflated.zip", "doc.txt", 20}};
  for (const Case& c : cases) {
    QByteArray bytes = readFile(path(c.file));
    // The same 30-byte header plus name offset as above, plus each case's offset into the data.
    const int at = 30 + int(c.name.size()) + c.offset;
    bytes[at] = char(bytes[at] ^ 0x55);
    const QString damaged = path(QString("damaged-%1-%2").arg(c.offset).arg(c.file));
    writeFile(damaged, bytes);
    ZipArchive zip;
    zip.setFileName(damaged);
    zip.open();
    zip.setBaseDir(path("out"));
    try {
      zip.extractFiles("*.*");
      ADD_FAILURE() << "extracted " << damaged.toStdString();
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.message().contains("er skadet")) << e.what();
      // The message must not carry a library's untranslated English text.
      for (const char* english : {"error", "Error", "invalid", "inconsistent"})
        EXPECT_FALSE(e.message().contains(english)) << e.what();
    }
  }
}

// Removes a source file between adding it and writing the archive.
TEST_F(ZipArchiveTest, AFailedWriteLeavesTheOldFileAndNoHalfArchive) {
  writeFile(path("src/a.txt"), "a");
  writeFile(path("src/b.txt"), "b");
  writeFile(path("out/x.ttb"), "previous archive");
  ZipArchive zip;
  zip.setFileName(path("out/x.ttb"));
  zip.create();
  zip.setBaseDir(path("src"));
  zip.addFiles("*.*");
  // Removed after addFiles: the files are read only when close writes the archive.
  QFile::remove(path("src/b.txt"));  // gone before the archive is written
  try {
    zip.close();
    ADD_FAILURE() << "closed";
  } catch (const ArchiveError& e) {
    // The message names the file that was gone.
    EXPECT_TRUE(e.message().contains("b.txt")) << e.what();
  }
  EXPECT_EQ(readFile(path("out/x.ttb")), "previous archive");
  EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"x.ttb"});

  zip.setFileName(path("no/such/folder/x.ttb"));
  // create fails at once when the target folder does not exist.
  EXPECT_THROW(zip.create(), ArchiveError);
}

// Records every progress value while writing, then again while extracting.
TEST_F(ZipArchiveTest, ProgressRisesToOneHundredWhileWritingAndExtracting) {
  // Data that compresses as files do: a run of one letter goes into a few bytes, read at once.
  writeFile(path("src/a.bin"), sampleContent(3 << 20, 1));
  writeFile(path("src/b.bin"), sampleContent(1 << 20, 2));
  std::vector<double> seen;
  ZipArchive zip;
  zip.onOverallProgress = [&](double p) { seen.push_back(p); };
  zip.setFileName(path("p.zip"));
  zip.create();
  zip.setBaseDir(path("src"));
  zip.addFiles("*.*");
  // addFiles reports no progress; it arrives while close writes.
  EXPECT_TRUE(seen.empty());
  zip.close();
  // More than five reports, never falling, starting at 0 or above and ending exactly at 100.
  auto expectRisingTo100 = [&] {
    ASSERT_GT(seen.size(), 5u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 100.0);
    seen.clear();
  };
  expectRisingTo100();
  zip.open();
  zip.setBaseDir(path("out"));
  zip.extractFiles("*.*");
  zip.close();
  expectRisingTo100();
}

// Writes one 9 MiB file, an empty file and 24 files of 700 KiB, then checks the archive with
// Info-ZIP and extracts it.
TEST_F(ZipArchiveTest, LargeAndManyMembersMakeOneStandardArchiveAndComeBackWhole) {
  // Enough to cut a file into many deflate blocks and to extract members side by side.
  QMap<QString, QByteArray> files{{"stor.bin", sampleContent(9 << 20, 1)}, {"tom.txt", QByteArray()}};
  // Twenty-four members of 700 KiB each, in a subfolder.
  for (int i = 0; i < 24; ++i) files.insert(QString("del/m%1.bin").arg(i), sampleContent(700 << 10, i + 2));
  for (auto it = files.cbegin(); it != files.cend(); ++it) writeFile(path("src/" + it.key()), it.value());
  archiveFolder(path("a.zip"), path("src"));

  EXPECT_EQ(run("unzip", {"-tq", path("a.zip")}).exitCode, 0);
  const QByteArray verbose = run("zipinfo", {"-v", path("a.zip")}).out;
  // Every member is reported deflated with the "fast" sub-type, the empty one included.
  EXPECT_EQ(verbose.count("compression sub-type (deflation):               fast\n"), files.size());
  EXPECT_FALSE(verbose.contains("Zip64")) << "no Zip64 below 4 GB";
  EXPECT_EQ(unzipContent(path("a.zip"), "stor.bin"), files["stor.bin"]);
  // About 25.8 MiB of input must compress to less than 9 MiB.
  EXPECT_LT(QFileInfo(path("a.zip")).size(), 9 << 20) << "compressed";

  ZipArchive zip;
  zip.setFileName(path("a.zip"));
  zip.open();
  zip.setBaseDir(path("out"));
  EXPECT_EQ(zip.extractFiles("*.*"), files.size());
  for (auto it = files.cbegin(); it != files.cend(); ++it)
    EXPECT_EQ(readFile(path("out/" + it.key())), it.value()) << it.key().toStdString();

  // One damaged member among many: reported by name, and no temporary is left behind.
  QByteArray bytes = readFile(path("a.zip"));
  // The name's first occurrence is in its local header. Adding the name's length (11) and 5000
  // lands inside m17's data, assuming no extra field.
  const int at = int(bytes.indexOf("del/m17.bin")) + 11 + 5000;
  bytes[at] = char(bytes[at] ^ 0x55);
  writeFile(path("b.zip"), bytes);
  ZipArchive damaged;
  damaged.setFileName(path("b.zip"));
  damaged.open();
  damaged.setBaseDir(path("out2"));
  try {
    damaged.extractFiles("*.*");
    ADD_FAILURE() << "extracted";
  } catch (const ArchiveError& e) {
    EXPECT_TRUE(e.message().contains("\"del/m17.bin\" i arkivet er skadet")) << e.what();
  }
  // The damaged member is not left at its target.
  EXPECT_FALSE(QFileInfo::exists(path("out2/del/m17.bin")));
  // Nor is any temporary with the writer's prefix left anywhere below out2.
  EXPECT_EQ(filesStartingWith(path("out2"), ".tlzip-"), QStringList());
}

// A restore's recorded temporary sits in the tree beside user files named like temporaries; only
// the recorded file may be left out.
TEST_F(ZipArchiveTest, OnlyRecordedTemporariesAreLeftOutWhateverTheUsersFilesAreCalled) {
  // A restore at work in the folder: its temporary is recorded, so it is not the user's.
  machine::TemporaryFile restoring;
  // create reports ENOENT for a missing folder rather than creating it.
  ASSERT_EQ(restoring.create(path("src/sub"), ".tlzip-"), ENOENT);
  QDir().mkpath(path("src/sub"));
  // Now a recorded temporary with the ".tlzip-" prefix exists in src/sub.
  ASSERT_EQ(restoring.create(path("src/sub"), ".tlzip-"), 0);
  // User files whose names look like temporaries; every one of them must be stored.
  const QList<QByteArray> users{".tlzip-4711-Ab12Cd", "Kapittel.part-2.pdf",          "Regnskap.part-2023",
                                "brev.txt",           "kopi.ttb.part-1234567.Ab12Cd", "sub/tlzip-notat.txt"};
  for (const QByteArray& name : users) writeFile(path("src/") + QString::fromUtf8(name), "dokument");
  archiveFolder(path("kopi.zip"), path("src"));
  // Exactly the user's six names, in sorted order: the recorded temporary is the only file left
  // out.
  EXPECT_EQ(zipinfoNames(path("kopi.zip")), users);
}

// Shortens a source file between adding it and writing the archive.
TEST_F(ZipArchiveTest, AFileCutShortBeforeTheArchiveIsWrittenFailsInNorwegianAndKeepsTheOldArchive) {
  writeFile(path("src/logg.txt"), QByteArray(3 << 20, 'l'));
  writeFile(path("out/x.ttb"), "previous archive");
  ZipArchive zip;
  zip.setFileName(path("out/x.ttb"));
  zip.create();
  zip.setBaseDir(path("src"));
  zip.addFiles("*.*");
  // Cut to 1000 bytes after addFiles, before close reads it.
  QFile::resize(path("src/logg.txt"), 1000);  // cut short by its writer meanwhile
  try {
    zip.close();
    ADD_FAILURE() << "closed";
  } catch (const ArchiveError& e) {
    EXPECT_TRUE(e.message().contains("logg.txt")) << e.what();
    EXPECT_TRUE(e.message().contains("filen ble kortere mens den ble lest")) << e.what();
  }
  EXPECT_EQ(readFile(path("out/x.ttb")), "previous archive");
  // Besides the old archive, nothing is left in out.
  EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"x.ttb"});
}
