// Product backups (without a window), the archive format, the backup button and the unattended command line.
#include <signal.h>
#include <sys/resource.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "backup_fixture.h"
#include "platform/machine/paths.h"
#include "shared/Tavlundcommon.h"

using namespace backupfix;

namespace {

// The server instance's Backup folder, where the server writes its backup file by default; tests
// look here for the staged copy and for anything left behind.
QString backupDir() { return mssql::instanceFolder(kInstance) + "/Backup"; }

using tlbackup::Product;

// Total archives the database file and then every file below the documents folder, including
// hidden ones and files in subfolders, under names relative to that folder; the two Prisverk
// products archive only their database file.
TEST(BackupTest, ArchivesHoldTheProductsMembers) {
  Machine m;
  m.install(Total | Prisverk | Prisverk2 | Devared);
  m.machine.writeFile("docs/brev.txt", "brev");
  m.machine.writeFile("docs/prosjekt 1/tegning.dwg", "tegning");
  m.machine.writeFile("docs/.skjult", "skjult");
  QDir().mkpath(m.path("kopi"));
  Windowless r;
  const QString done = tlbackup::kBackupDone;

  EXPECT_EQ(r.backup(Product::Total, m.path("kopi/a.ttb")).text, done);
  // After a run the busy state has ended and the last progress reported was 100.
  EXPECT_FALSE(r.busy.busy);
  EXPECT_EQ(r.busy.lastProgress, 100);
  QStringList total = zipMembers(m.path("kopi/a.ttb"));
  ASSERT_FALSE(total.isEmpty());
  // The database file must be the first member, so it is taken off before sorting; the order of
  // the remaining documents is not checked.
  EXPECT_EQ(total.takeFirst(), "TLTBase.mdf");
  total.sort();
  EXPECT_EQ(total, (QStringList{".skjult", "brev.txt", "prosjekt 1/tegning.dwg"}));
  // Archiving leaves the server's backup file in place rather than moving it.
  EXPECT_TRUE(QFileInfo::exists(backupDir() + "/TLTBase.mdf"));  // the server's copy stays

  EXPECT_EQ(r.backup(Product::Prisverk, m.path("kopi/a.tkb")).text, done);
  EXPECT_EQ(zipMembers(m.path("kopi/a.tkb")), QStringList{"TLKalkBase.mdf"});
  EXPECT_EQ(r.backup(Product::Prisverk2, m.path("kopi/a.tpvb")).text, done);
  EXPECT_EQ(zipMembers(m.path("kopi/a.tpvb")), QStringList{"TLKalk2Base.mdf"});

  // Devared: absolute names, no programs, libraries or help files, and never the archive itself.
  const QString inside = m.path("devared/kopi.tfb");
  // The target lies inside the Devared folder, so the expected list also proves that the archive
  // being written is not added to itself.
  EXPECT_EQ(r.backup(Product::Devared, inside).text, done);
  QStringList faktura = zipMembers(inside);
  faktura.sort();
  const QString root = m.path("devared");
  // Devared members keep their absolute paths, and only data files appear: the installation's
  // other files are left out.
  EXPECT_EQ(faktura, (QStringList{root + "/Data2000.mdb", root + "/Devared.INI", root + "/Postnummer.txt",
                                  root + "/eksport/faktura 1.pdf"}));
}

// A file at the top of the documents folder with the database file's name is left out and
// reported, both in leftOut and after a blank line in text; a file with that name in a subfolder
// is archived as usual.
TEST(BackupTest, ADocumentNamedAsTheDatabaseFileNeverTakesItsPlace) {
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/brev.txt", "brev");
  m.machine.writeFile("docs/mappe/TLTBase.mdf", "i en undermappe");
  // Newer than any backup file the server writes: a clock set wrong, or a file from elsewhere.
  const QString sameName = m.machine.writeFile("docs/TLTBase.mdf", "brukerens egen fil");
  QFile file(sameName);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Setting the modification time five years ahead makes the user's file newer than anything the
  // server writes, so choosing the file to archive by its date would pick the wrong one.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addYears(5), QFileDevice::FileModificationTime));
  file.close();
  Windowless s;
  const tlbackup::BackupResult result = s.backup(Product::Total, m.path("kopi.ttb"));
  ASSERT_TRUE(result.succeeded) << result.text;
  const QString leftOut = "Dokumentet \"" + sameName +
                          "\" har samme navn som databasefilen og er ikke med i sikkerhetskopien: gi det et annet "
                          "navn for å ta det med.";
  EXPECT_EQ(result.leftOut, leftOut);
  EXPECT_EQ(result.text, tlbackup::kBackupDone + "\n\n" + leftOut);
  QStringList members = zipMembers(m.path("kopi.ttb"));
  EXPECT_EQ(members.takeFirst(), "TLTBase.mdf");
  members.sort();
  EXPECT_EQ(members, (QStringList{"brev.txt", "mappe/TLTBase.mdf"}));

  // The archive holds the database: a restore brings it back.
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Endret'");
  EXPECT_EQ(s.restore(Product::Total, m.path("kopi.ttb")), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
  EXPECT_EQ(readFile(m.path("docs/mappe/TLTBase.mdf")), "i en undermappe");
}

// Drives the window: a target whose extension is not the product's gets the product's extension
// appended on disk, while the edit keeps the text that was typed.
TEST(BackupTest, TargetExtensionAndShortTargets) {
  Machine m;
  m.installPrisverk(1);
  Session r;
  r.backup(m.path("x.zip"));
  EXPECT_TRUE(QFileInfo::exists(m.path("x.zip.tkb")));
  EXPECT_EQ(r.w->edtBackupTarget()->text(), m.path("x.zip"));  // the edit keeps its text
  // A matching extension in upper case is kept as it is, so the comparison ignores case.
  r.backup(m.path("y.TKB"));
  EXPECT_TRUE(QFileInfo::exists(m.path("y.TKB")));
  // A target without a full path is refused with a single message, and that message is shown in an
  // unattended run as well.
  EXPECT_EQ(r.backup("a.b"), QStringList{"Du må fylle ut feltet: 'Lagre sikkerhetskopi til' med et filnavn og en "
                                         "gyldig sti.\nF.eks C:\\Backup\\Tavlund_data.mdf"});
  r.w->Unattended = true;  // shown in an unattended run too
  EXPECT_EQ(r.backup("abc").size(), 1);
  // A product that is checked but not usable does nothing.
  r.w->checkRadio(r.w->rdoTLT());
  EXPECT_TRUE(r.backup(m.path("z.ttb")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(m.path("z.ttb")));
}

// Once the server's path is dropped, the backup file is staged in the product's Data folder; when
// that folder is also missing it is staged in a temporary folder, which is empty after the run.
TEST(BackupTest, StagingFallsBackToDataThenTemporaryFolder) {
  Machine m;
  m.installTotal();
  Windowless r;
  Machine::dropSqlPath();
  QDir().mkpath(m.path("tlt/Data"));
  r.backup(Product::Total, m.path("a.ttb"));
  EXPECT_EQ(zipMembers(m.path("a.ttb")).value(0), "TLTBase.mdf");
  EXPECT_TRUE(QFileInfo::exists(m.path("tlt/Data/TLTBase.mdf")));
  EXPECT_FALSE(QFileInfo::exists(backupDir() + "/TLTBase.mdf"));

  QDir(m.path("tlt/Data")).removeRecursively();
  r.backup(Product::Total, m.path("b.ttb"));
  EXPECT_EQ(zipMembers(m.path("b.ttb")).value(0), "TLTBase.mdf");
  EXPECT_TRUE(QDir(m.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Here every staging place fails. Total and Prisverk react differently: Total shows the error as
// an ordinary message, while Prisverk shows an error dialog and still restores the window's state.
TEST(BackupTest, StagingFolderThatCannotBeCreated) {
  Machine m;
  m.installTotal();
  m.installPrisverk(1);
  Session r;
  Machine::dropSqlPath();
  // No Backup or Data folder, and the temporary folder lies below a file.
  qputenv("TMPDIR", m.machine.writeFile("fil", "x").toUtf8());

  // Tavlund Total reports it as its result.
  QStringList texts = r.backup(m.path("a.ttb"));
  ASSERT_EQ(texts.size(), 1);
  // Only the start and the end of the text are checked, because the middle of the folder name
  // varies from run to run.
  EXPECT_TRUE(texts[0].startsWith("Cannot create " + m.path("fil") + "/{") && texts[0].endsWith("} directory."))
      << texts[0];
  EXPECT_EQ(r.dialogs.shown()[0].kind, ui::ShownDialog::Kind::Message);
  EXPECT_FALSE(QFileInfo::exists(m.path("a.ttb")));

  // The Prisverk backups let it reach the error dialog, without a result text, and end the busy state.
  r.w->checkRadio(r.w->rdoKalk());
  texts = r.backup(m.path("a.tkb"));
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith("Cannot create ")) << texts[0];
  EXPECT_EQ(r.dialogs.shown()[0].kind, ui::ShownDialog::Kind::Error);
  EXPECT_FALSE(QFileInfo::exists(m.path("a.tkb")));
  // After the failure the restore button is enabled again, the progress bar is hidden and the
  // window records that the last backup failed.
  EXPECT_TRUE(r.w->btnRestore()->isEnabled());
  EXPECT_TRUE(r.w->ProgressBar()->isHidden());
  EXPECT_FALSE(r.w->lastBackupSucceeded());
}

// The product's install folder is set to a name containing a single quote and the folder is
// renamed to match, so staging has to use that path in the statement sent to the server.
TEST(BackupTest, QuotesInFoldersReachTheServerIntact) {
  Machine m;
  m.installPrisverk(1);
  Windowless r;
  Machine::dropSqlPath();
  QDir().mkpath(m.path("pv1/Data"));
  // The product's Data folder is staged into; a folder name with a quote must not break the statement.
  m.family("TLPrisverk_InstallDir", m.path("O'Neil"));
  QDir().rename(m.path("pv1"), m.path("O'Neil"));
  EXPECT_EQ(r.backup(Product::Prisverk, m.path("kopi O'Neil.tkb")).text, tlbackup::kBackupDone);
  EXPECT_TRUE(QFileInfo::exists(m.path("O'Neil/Data/TLKalkBase.mdf")));
}

// Three runs against an existing archive. The first declines the overwrite question. The second
// overwrites without asking, but the server is down. The third is answered Yes.
TEST(BackupTest, OldArchiveSurvivesDeclinedOverwriteAndFailedBackup) {
  Machine m;
  m.installPrisverk(1);
  const QString target = m.machine.writeFile("a.tkb", "gammel");
  Windowless r;

  // The queued answer No is given to the overwrite question, which is shown with the title and no
  // icon; the result is the cancelled text and the file is untouched.
  r.dialogs.queueAnswer(ui::Answer::No);
  tlbackup::BackupResult result = r.backup(Product::Prisverk, target);
  EXPECT_EQ(r.dialogs.texts(), QStringList{"Filen eksisterer allerede. Ønsker du å overskrive?"});
  EXPECT_EQ(result.text, tlbackup::kBackupCancelled);
  EXPECT_EQ(r.dialogs.shown()[0].title, "Advarsel!");
  EXPECT_EQ(r.dialogs.shown()[0].icon, ui::Icon::None);
  EXPECT_EQ(readFile(target), "gammel");
  EXPECT_FALSE(result.succeeded);

  // The server fails: with OVERSKRIV the old archive must still be there.
  r.overwriteTarget = true;
  mssql::stopInstance(kInstance);
  result = r.backup(Product::Prisverk, target);
  EXPECT_TRUE(r.dialogs.shown().isEmpty());
  EXPECT_NE(result.text, tlbackup::kBackupDone);
  EXPECT_EQ(readFile(target), "gammel");
  EXPECT_FALSE(result.succeeded);
  EXPECT_FALSE(r.busy.busy);  // the busy state ended

  mssql::startInstance(kInstance);
  // Once the server is back and Yes is answered, the old content is replaced by an archive holding
  // the database file.
  r.dialogs.queueAnswer(ui::Answer::Yes);
  r.overwriteTarget = false;
  result = r.backup(Product::Prisverk, target);
  EXPECT_EQ(result.text, tlbackup::kBackupDone);
  EXPECT_EQ(zipMembers(target), QStringList{"TLKalkBase.mdf"});
  EXPECT_TRUE(result.succeeded);
}

// Rows of varied text, about a mebibyte of database for every 8,000, so that the server's backup
// file is archived in many blocks.
void addRows(const QString& database, int rows) {
  auto db = data::SqliteConnection::open(mssql::databaseFile(kInstance, database));
  db->exec("CREATE TABLE linje (tekst TEXT)");
  db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO linje SELECT 'Linje ' || i || ' ' || hex(randomblob(40)) FROM n")
               .arg(rows));
  db->close();
}

// Each case gets a fresh machine. The archive must hold exactly one member whose size and content
// equal the server's backup file. The lower bound rows * 100 is 4,500,000 bytes for the larger
// cases and 0 for the empty one.
TEST(BackupTest, TheArchiveHoldsTheServersBackupFileByteForByte) {
  // The archive deflates the file as the server writes it: of one block, of many with a short last
  // one, and of a database in WAL mode, which the server copies another way first.
  struct Case {
    const char* name;
    int rows;
    bool wal;
  } cases[] = {{"one block", 0, false}, {"many blocks", 45000, false}, {"WAL", 45000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.installPrisverk(2);
    if (c.rows > 0) addRows("TLKalk2", c.rows);
    // The returned connection is only used to switch the journal mode and is not kept.
    if (c.wal)
      data::SqliteConnection::open(mssql::databaseFile(kInstance, "TLKalk2"))->query("PRAGMA journal_mode = WAL");
    Windowless r;
    r.backedUp(Product::Prisverk2, m.path("a.tpvb"));
    archive::ZipArchive zip;
    zip.setFileName(m.path("a.tpvb"));
    zip.open();
    const std::vector<archive::Member> members = zip.findMembers("*");
    ASSERT_EQ(members.size(), 1u);
    const QString serverCopy = backupDir() + "/TLKalk2Base.mdf";
    EXPECT_EQ(members[0].size, QFileInfo(serverCopy).size());
    EXPECT_GT(members[0].size, c.rows * 100);
    EXPECT_TRUE(archive::holdsMember(serverCopy, members[0]));
  }
}

// The server's file grows to several mebibytes and a write limit stops it at 3 MiB. By then the
// archive has read part of it, so the test checks that the partial work is thrown away.
TEST(BackupTest, ABackupFailingWhileTheArchiveReadsItLeavesTheOldArchiveAndNothingBeside) {
  Machine m;
  m.installPrisverk(2);
  addRows("TLKalk2", 50000);
  const QString target = m.machine.writeFile("a.tpvb", "gammel");
  Windowless r;
  r.overwriteTarget = true;
  // The file system refuses the server's file past a few mebibytes: the archive has taken its first
  // blocks by then.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit lower = saved;
  // 3 << 20 is 3,145,728 bytes. The limit applies to this whole process, so it is set only around
  // the backup call and restored right after it.
  lower.rlim_cur = rlim_t(3) << 20;
  ::setrlimit(RLIMIT_FSIZE, &lower);
  const tlbackup::BackupResult result = r.backup(Product::Prisverk2, target);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(result.succeeded);
  // The failure text carries the server's own message about terminating abnormally.
  EXPECT_TRUE(result.text.contains("BACKUP DATABASE is terminating abnormally")) << result.text.toStdString();
  EXPECT_EQ(readFile(target), "gammel");
  // Hidden files are listed too, so no temporary archive beside the target, dotted or not, goes
  // unnoticed.
  EXPECT_EQ(QDir(m.path("")).entryList({"a.tpvb*"}, QDir::Files | QDir::Hidden), QStringList{"a.tpvb"});
  EXPECT_EQ(QDir(backupDir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
  EXPECT_FALSE(r.busy.busy);

  // A later run under normal limits succeeds, so the failed one left nothing that blocks it.
  r.backedUp(Product::Prisverk2, target);
  EXPECT_EQ(zipMembers(target), QStringList{"TLKalk2Base.mdf"});
}

// A directory sits where the staged backup file belongs, so removing the old file fails and the
// run stops before an archive is made.
TEST(BackupTest, StagingFileThatCannotBeReplacedIsAnError) {
  Machine m;
  m.installTotal();
  Windowless r;
  // A folder where the server's file belongs: the old file cannot be removed, so no archive is made.
  QDir().mkpath(backupDir() + "/TLTBase.mdf");
  const tlbackup::BackupResult result = r.backup(Product::Total, m.path("a.ttb"));
  EXPECT_TRUE(result.text.startsWith("Kan ikke slette")) << result.text;
  EXPECT_FALSE(result.succeeded);
  EXPECT_FALSE(QFileInfo::exists(m.path("a.ttb")));
}

// A 4 MiB file of 'g' bytes stands in the Backup folder from an earlier run. If the server writes
// a new file, that file is archived and replaces the old one; if the server is stopped, the run
// fails and the old file is removed rather than archived.
TEST(BackupTest, AnEarlierRunsBackupFileIsNeverArchivedAndNothingIsLeftBeside) {
  Machine m;
  m.installPrisverk(1);
  Windowless r;
  r.overwriteTarget = true;
  const QString earlier = backupDir() + "/TLKalkBase.mdf";
  const struct {
    const char* name;
    bool serverRuns;
  } cases[] = {{"the server writes a new one", true}, {"the server is stopped", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is removed at the start of each case, so the stopped-server case can check that
    // no archive was made.
    QFile::remove(m.path("a.tkb"));
    {
      QFile f(earlier);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(4 << 20, 'g'));
    }
    if (!c.serverRuns) mssql::stopInstance(kInstance);
    const tlbackup::BackupResult result = r.backup(Product::Prisverk, m.path("a.tkb"));
    if (!c.serverRuns) mssql::startInstance(kInstance);
    EXPECT_EQ(result.succeeded, c.serverRuns) << result.text;
    if (c.serverRuns) {
      // A file written by the server begins with this header, which the 'g' bytes of the earlier
      // file do not.
      EXPECT_TRUE(readFile(earlier).startsWith("TLSQLSERVER-BACKUP")) << "the server's new file, not the earlier one";
    } else {
      EXPECT_FALSE(QFileInfo::exists(earlier));
      EXPECT_FALSE(QFileInfo::exists(m.path("a.tkb")));
    }
    // Afterwards the Backup folder holds only the server's new file, or nothing at all, and never
    // a temporary beside it.
    EXPECT_EQ(QDir(backupDir()).entryList(QDir::Files), c.serverRuns ? QStringList{"TLKalkBase.mdf"} : QStringList())
        << "no temporary beside it";
  }
}

// With the install folder value emptied and the folder removed, the run ends with an error naming
// the missing folder, the busy state ends and no archive is written.
TEST(BackupTest, DevaredWithoutInstallationFolderIsAnError) {
  Machine m;
  m.installDevared();
  Windowless r;
  m.family("TLFaktura_InstallDir", "");
  QDir(m.path("devared")).removeRecursively();
  const tlbackup::BackupResult result = r.backup(Product::Devared, m.path("a.tfb"));
  EXPECT_TRUE(result.text.startsWith("Finner ikke installasjonsmappen til Tavlund Devared")) << result.text;
  EXPECT_FALSE(r.busy.busy);
  EXPECT_FALSE(QFileInfo::exists(m.path("a.tfb")));
}

// Devared's data folder and the database beside the program are both archived, each whole, while
// another connection holds an open write transaction.
TEST(BackupTest, DevaredBackupHoldsTheDataFolderWithWholeDatabases) {
  Machine m;
  m.installDevared();
  const QString data = GetFakturaDataDir();
  // The path relative to the emulated machine's root is the data folder with the root and one
  // separator stripped, as writeFile and sqliteDatabase expect.
  const QString dataRel = data.mid(m.machine.root().size() + 1);
  m.machine.writeFile(dataRel + "/Devared.INI", "[Firma]");
  const QString live = m.sqliteDatabase(dataRel + "/Data2000.mdb", "lagret");
  const QString local = m.sqliteDatabase("devared/Data2000.mdb", "lokal");  // beside the program
  // Devared is writing: a transaction is open and its journal lies beside the database.
  auto writer = data::SqliteConnection::open(live);
  // BEGIN IMMEDIATE takes the write lock. The uncommitted update and insert leave a rollback
  // journal beside the file until the transaction ends after the backup.
  writer->exec("BEGIN IMMEDIATE");
  writer->exec("UPDATE t SET navn = 'halvveis'");
  writer->exec("INSERT INTO t (navn) SELECT 'fyll ' || navn FROM t");
  ASSERT_TRUE(QFileInfo::exists(live + "-journal"));

  Windowless r;
  const QString archive = m.path("kopi.tfb");
  r.backedUp(Product::Devared, archive);
  writer->exec("ROLLBACK");
  writer.reset();

  const QStringList members = zipMembers(archive);
  for (const QString& file : {data + "/Devared.INI", live, local}) EXPECT_TRUE(members.contains(file)) << file;
  // The journal itself is never archived.
  EXPECT_FALSE(members.join('|').contains("-journal")) << members.join('|');
  // The database in the archive is the committed one, whole.
  QProcess unzip;
  // Members are stored under absolute paths, so the live database's path is the member name given
  // to Python's zipfile.
  unzip.start("python3",
              {"-c", "import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
               archive, live});
  ASSERT_TRUE(unzip.waitForFinished(20000));
  m.machine.writeFile("ut/Data2000.mdb", unzip.readAllStandardOutput());
  // The extracted copy holds the committed value and passes the integrity check, so the open
  // transaction's changes were not copied.
  EXPECT_EQ(Machine::sqliteValue(m.path("ut/Data2000.mdb")), "lagret");
  EXPECT_EQ(
      data::SqliteConnection::open(m.path("ut/Data2000.mdb"))->query("PRAGMA integrity_check").rows.value(0).value(0),
      "ok");

  // A restore puts the data folder back.
  QFile::remove(data + "/Devared.INI");
  m.sqliteDatabase(dataRel + "/Data2000.mdb", "senere");
  EXPECT_EQ(r.restore(Product::Devared, archive), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(readFile(data + "/Devared.INI"), "[Firma]");
  EXPECT_EQ(Machine::sqliteValue(live), "lagret");
  EXPECT_EQ(Machine::sqliteValue(local), "lokal");
}

// A hot journal left by a killed writer is rolled back by the backup, so afterwards the live
// database has no journal, holds the committed value and passes the integrity check; the archive
// restores it after the file is removed.
TEST(BackupTest, DevaredBackupAfterACrashRollsTheJournalBack) {
  Machine m;
  m.installDevared();
  const QString data = GetFakturaDataDir();
  const QString live = m.sqliteDatabase(data.mid(m.machine.root().size() + 1) + "/Data2000.mdb", "lagret");
  // The data folder database is chosen instead of the one beside the program.
  Machine::useLocalDatabase(false);
  // Devared was killed while writing: nobody holds the database, its hot journal lies beside it.
  ASSERT_TRUE(Machine::crashMidWrite(live));

  Windowless r;
  const QString archive = m.path("kopi.tfb");
  r.backedUp(Product::Devared, archive);
  EXPECT_FALSE(QFileInfo::exists(live + "-journal"));
  EXPECT_EQ(Machine::integrity(live), "ok");
  EXPECT_EQ(Machine::sqliteValue(live), "lagret");
  QFile::remove(live);
  EXPECT_EQ(r.restore(Product::Devared, archive), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(Machine::sqliteValue(live), "lagret");
  EXPECT_EQ(Machine::integrity(live), "ok");
}

// Devared's backup requires the database that the setting selects. If it is missing, the run fails
// with a message naming its path, the old archive stays and the busy state ends.
TEST(BackupTest, DevaredBackupNeedsTheDatabaseDevaredWouldOpen) {
  Machine m;
  m.installDevared();
  const QString target = m.machine.writeFile("kopi.tfb", "gammel");
  Windowless r;
  r.overwriteTarget = true;
  // The user never started Devared: the data folder holds no invoices.
  Machine::useLocalDatabase(false);
  const QString missing = GetFakturaDataDir() + "/Data2000.mdb";
  tlbackup::BackupResult result = r.backup(Product::Devared, target);
  EXPECT_FALSE(result.succeeded);
  EXPECT_TRUE(result.text.contains(missing)) << result.text;
  EXPECT_TRUE(result.text.contains("Sikkerhetskopien er ikke laget.")) << result.text;
  EXPECT_EQ(readFile(target), "gammel");
  EXPECT_FALSE(r.busy.busy);

  // The database beside the program, when the user's setting says so.
  Machine::useLocalDatabase(true);
  QFile::remove(m.path("devared/Data2000.mdb"));
  result = r.backup(Product::Devared, target);
  EXPECT_FALSE(result.succeeded);
  EXPECT_TRUE(result.text.contains(m.path("devared/Data2000.mdb"))) << result.text;
  m.sqliteDatabase("devared/Data2000.mdb", "faktura");
  EXPECT_TRUE(r.backup(Product::Devared, target).succeeded);
  EXPECT_TRUE(zipMembers(target).contains(m.path("devared/Data2000.mdb")));
}

// One command line case. exitCode is the window's expected exit code, and usage tells whether the
// last dialog shows the usage text.
struct CommandCase {
  const char* name;
  QStringList args;
  const char* target;   // the edit's text after parsing, "" when not checked
  const char* checked;  // the checked radio button
  int exitCode;
  bool usage;
};

// Each case builds a fresh window with scripted dialogs and its own argument list, the program
// name first. FormShow is called before FormActivate, and the terminate hook records the exit code
// instead of ending the process.
TEST(CommandLineTest, ParametersAreParsedInOrder) {
  Machine m;
  m.installPrisverk(1);
  m.installPrisverk(2);
  const QString dir = m.path("k");
  QDir().mkpath(dir);
  const CommandCase cases[] = {
      {"single parameter opens the window", {"MAAL=" + dir + "/x.tkb"}, "", "rdoKalk2", 0, false},
      {"no MAAL", {"PROG=TLT", "OVERSKRIV"}, "", "rdoTLT", 2, true},
      {"invalid PROG", {"MAAL=" + dir + "/x.tkb", "PROG=ukjent"}, "/x.tkb", "rdoKalk2", 2, true},
      {"MAAL before PROG replaces the extension",
       {"MAAL=" + dir + "/Kopi.zip", "PROG=Prisverk"},
       "/Kopi.tkb",
       "rdoKalk",
       0,
       false},
      {"PROG before MAAL appends it", {"prog=prisverk", "maal:" + dir + "/Kopi.zip"}, "/Kopi.zip", "rdoKalk", 0, false},
      {"already checked product", {"MAAL=" + dir + "/y.zip", "PROG=PRISVERK2"}, "/y.zip", "rdoKalk2", 0, false},
      {"last PROG decides", {"PROG=tlt", "PROG=prisverk", "MAAL=" + dir + "/z.tkb"}, "/z.tkb", "rdoKalk", 0, false},
      {"product not usable", {"MAAL=" + dir + "/t.ttb", "PROG=tlt"}, "/t.ttb", "rdoTLT", 1, false},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScriptedDialogService dialogs;
    ui::ScopedDialogs scope(dialogs);
    int terminated = -1;
    TfrmMain w;
    w.setArguments(QStringList{"tlbackup"} + c.args);
    w.setTerminate([&](int code) { terminated = code; });
    w.FormShow();
    w.FormActivate();
    // An empty target means the edit's text is not checked for that case.
    if (*c.target) {
      EXPECT_EQ(w.edtBackupTarget()->text(), dir + c.target);
    }
    EXPECT_EQ(w.findChild<QRadioButton*>(c.checked)->isChecked(), true);
    EXPECT_EQ(w.exitCode(), c.exitCode);
    // A single argument only fills in the window and never terminates it. Two or more make an
    // unattended run that terminates with the case's exit code.
    EXPECT_EQ(terminated, c.args.size() < 2 ? -1 : c.exitCode);
    EXPECT_EQ(dialogs.lastText().contains("Gyldige parametere:"), c.usage);
    // A complete unattended run with valid parameters shows no dialog at all.
    if (!c.usage && c.args.size() >= 2) {
      EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join("|");
    }
  }
  // Files left by the cases: MAAL before PROG replaced .zip, PROG before MAAL appended the
  // extension, and the product that cannot be used wrote nothing.
  EXPECT_TRUE(QFileInfo::exists(dir + "/Kopi.tkb"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/Kopi.zip.tkb"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/y.zip.tpvb"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/t.ttb"));
}

// The usage text begins with what is wrong, followed by the parameter list and an example; unknown
// parameters give a different first line before the same text.
TEST(CommandLineTest, UsageTextNamesWhatIsMissing) {
  Machine m;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  detectedWindow({"tlbackup", "PROG=TLT", "OVERSKRIV"});
  EXPECT_EQ(dialogs.lastText(),
            "\nMålfil for sikkerhetskopien må defineres.\n\nGyldige parametere:\n"
            "MAAL - Full sti med filnavn for sikkerhetskopien. F.eks C:\\Backup\\Sikkerhetskopi.ttb\n"
            "PROG - Hvilket program som skal sikkerhetskopieres. Må være: TLT, Prisverk, Prisverk2 eller Devared.\n"
            "OVERSKRIV - Overskriver eksisterende sikkerhetskopi om den finnes fra før.\n\n"
            "Eksempel: TLBackup.exe MAAL=C:\\backup\\Sikkerhetskopi.tkb PROG=Prisverk OVERSKRIV");
  dialogs.clear();
  detectedWindow({"tlbackup", "x", "y"});
  EXPECT_TRUE(dialogs.lastText().startsWith("Ikke gyldig parameter for program.\n\nMålfil"));
}

// The real program, unattended, against the fixture computer.
TEST(CommandLineTest, UnattendedRunsOfTheProgram) {
  const QStringList buildFolder = QDir(QFileInfo(TLBACKUP).path()).entryList(QDir::Files, QDir::Name);
  Machine m;
  m.installPrisverk(1);
  m.installDevared();
  const QString target = m.machine.writeFile("Backup/Sikkerhetskopi.tkb", "gammel");

  Result ok = runTlbackup({"MAAL=" + target, "PROG=Prisverk", "OVERSKRIV"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(zipMembers(target), QStringList{"TLKalkBase.mdf"});
  machine::RegistryKey reg(machine::RootKey::LocalMachine);
  reg.openKey(kTavlundFamilyKey, false);
  // A successful run stores the target's folder, not the file, in the registry value.
  EXPECT_EQ(reg.readString("TLBackupTargetPath"), m.path("Backup"));

  // A name part in the given path stays as the user wrote it; only the extension follows PROG.
  Result named = runTlbackup({"MAAL=" + m.path("Backup/Kopi_Prisverk.zip"), "PROG=devared"});
  EXPECT_EQ(named.code, 0) << named.err;
  EXPECT_TRUE(QFileInfo::exists(m.path("Backup/Kopi_Prisverk.tfb")));

  // PROG before MAAL with a target that has no extension gets the extension appended.
  Result devared = runTlbackup({"PROG=devared", "MAAL=" + m.path("Backup/f"), "OVERSKRIV"});
  EXPECT_EQ(devared.code, 0) << devared.err;
  EXPECT_TRUE(QFileInfo::exists(m.path("Backup/f.tfb")));

  Result noTarget = runTlbackup({"PROG=prisverk", "OVERSKRIV"});
  EXPECT_EQ(noTarget.code, 2);
  EXPECT_TRUE(noTarget.err.contains("Målfil for sikkerhetskopien må defineres.")) << noTarget.err;

  Result badProg = runTlbackup({"MAAL=" + m.path("Backup/x.tkb"), "PROG=regnskap"});
  EXPECT_EQ(badProg.code, 2);
  EXPECT_TRUE(badProg.err.contains("Ikke gyldig parameter for program.")) << badProg.err;
  EXPECT_FALSE(QFileInfo::exists(m.path("Backup/x.tkb")));

  // A scheduled task: no display at all, and nobody to answer the overwrite question.
  Result headless = runTlbackup({"MAAL=" + m.path("Backup/natt.tkb"), "PROG=prisverk"}, DisplayMode::None);
  EXPECT_EQ(headless.code, 0) << headless.err;
  EXPECT_EQ(zipMembers(m.path("Backup/natt.tkb")), QStringList{"TLKalkBase.mdf"});
  const QByteArray before = readFile(m.path("Backup/natt.tkb"));
  // This run gets a 30-second limit, which covers a question that nobody answers.
  Result declined = runTlbackup({"MAAL=" + m.path("Backup/natt.tkb"), "PROG=prisverk"}, DisplayMode::None, 30000);
  EXPECT_EQ(declined.code, 1) << declined.err;
  EXPECT_TRUE(declined.err.contains("Filen eksisterer allerede. Ønsker du å overskrive?")) << declined.err;
  // Nobody said No: the output says why the archive stays.
  EXPECT_TRUE(declined.err.contains("finnes fra før, og OVERSKRIV er ikke gitt")) << declined.err;
  EXPECT_FALSE(declined.err.contains(tlbackup::kBackupCancelled)) << declined.err;
  EXPECT_EQ(readFile(m.path("Backup/natt.tkb")), before);

  mssql::stopInstance(kInstance);
  // With the server stopped and OVERSKRIV given, the run fails with a reason and the archive from
  // the first run is still intact.
  Result failed = runTlbackup({"MAAL=" + target, "PROG=prisverk", "OVERSKRIV"});
  EXPECT_EQ(failed.code, 1) << failed.err;
  EXPECT_TRUE(failed.err.contains("Sikkerhetskopien er ikke laget.")) << failed.err;  // says why
  EXPECT_EQ(zipMembers(target), QStringList{"TLKalkBase.mdf"});                       // the earlier archive stays

  // A target folder that does not exist ends the run with code 1 and is named in the output.
  Result noFolder = runTlbackup({"MAAL=" + m.path("finnes/ikke/f.tfb"), "PROG=devared"}, DisplayMode::None);
  EXPECT_EQ(noFolder.code, 1) << noFolder.err;
  EXPECT_TRUE(noFolder.err.contains("finnes/ikke")) << noFolder.err;
  // A run that is not a whole unattended one opens the window: without a display it says how to
  // run a backup without one, instead of ending in Qt's abort.
  for (const QStringList& args : {QStringList{}, QStringList{"MAAL=" + m.path("Backup/g.tfb")}}) {
    Result window = runTlbackup(args, DisplayMode::None);
    EXPECT_EQ(window.code, 2) << window.err;
    EXPECT_TRUE(window.err.contains("Ingen skjerm")) << window.err;
    EXPECT_TRUE(window.err.contains("PROG=")) << window.err;
    EXPECT_FALSE(window.err.contains("Reinstalling")) << window.err;
  }

  // The runs leave the build's programs, Devared's installation there, as they were.
  EXPECT_EQ(QDir(QFileInfo(TLBACKUP).path()).entryList(QDir::Files, QDir::Name), buildFolder);
}

// Symbolic links, to a folder or to a file, are not followed in the documents folder or in
// Devared's folders. The closing message counts them and names one, using the singular or plural
// wording to match the count.
TEST(CommandLineTest, LinksAreNotFollowedButTheClosingMessageSaysWhatWasLeftOut) {
  Machine m;
  m.installTotal();
  m.installDevared();
  m.machine.writeFile("docs/brev.txt", "brev");
  m.machine.writeFile("utenfor/mappe/tegning.dwg", "tegning");
  m.machine.writeFile("utenfor/notat.txt", "notat");
  QDir().mkpath(m.path("docs/prosjekt"));
  ASSERT_TRUE(QFile::link(m.path("utenfor/mappe"), m.path("docs/prosjekt/lenket mappe")));
  ASSERT_TRUE(QFile::link(m.path("utenfor/notat.txt"), m.path("docs/notat.txt")));
  ASSERT_TRUE(QFile::link(m.path("utenfor/notat.txt"), m.path("devared/eksport/notat.txt")));
  const QString total =
      "2 symbolske lenker i dokumentmappen ble ikke fulgt, og det de peker på er ikke med i "
      "sikkerhetskopien. Den første var \"" +
      m.path("docs/notat.txt") + "\".";
  const QString devared =
      "1 symbolsk lenke i mappene til Tavlund Devared ble ikke fulgt, og det den peker på er ikke "
      "med i sikkerhetskopien: \"" +
      m.path("devared/eksport/notat.txt") + "\".";

  // In the window: the closing message counts them and names the first.
  {
    Session s;
    s.w->checkRadio(s.w->rdoTLT());
    // In the window the message follows the done text after a blank line, and neither the links
    // nor what they point to are archived.
    EXPECT_EQ(s.backup(m.path("kopi.ttb")), QStringList{tlbackup::kBackupDone + "\n\n" + total});
    QStringList members = zipMembers(m.path("kopi.ttb"));
    members.sort();
    EXPECT_EQ(members, (QStringList{"TLTBase.mdf", "brev.txt"}));
  }
  // Unattended: one line on the error output, and the run still ends well.
  const Result scheduled = runTlbackup({"MAAL=" + m.path("natt.ttb"), "PROG=TLT", "OVERSKRIV"});
  EXPECT_EQ(scheduled.code, 0) << scheduled.err;
  // Unattended, the error output is exactly that message plus a newline, and the exit code is
  // still 0.
  EXPECT_EQ(scheduled.err, total + "\n");
  const Result faktura = runTlbackup({"MAAL=" + m.path("natt.tfb"), "PROG=Devared", "OVERSKRIV"});
  EXPECT_EQ(faktura.code, 0) << faktura.err;
  EXPECT_EQ(faktura.err, devared + "\n");
  EXPECT_FALSE(zipMembers(m.path("natt.tfb")).contains(m.path("devared/eksport/notat.txt")));
}

// What cron gives a run: HOME and PATH, nothing else (the emulated computer's root aside).
Result runUnderCron(const QStringList& args) {
  QProcess p;
  p.setStandardInputFile(QProcess::nullDevice());
  p.start("env",
          QStringList{"-i", "HOME=" + qEnvironmentVariable("HOME"), "PATH=/usr/bin:/bin",
                      "TAVLUND_MACHINE_ROOT=" + qEnvironmentVariable("TAVLUND_MACHINE_ROOT"), installedTlbackup()} +
              args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return {-1, "timeout"};
  }
  return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

// Under that bare environment a successful run writes nothing to the error output; the first
// Prisverk run needs no OVERSKRIV because its target is new.
TEST(CommandLineTest, ScheduledRunsUnderCron) {
  Machine m;
  m.installPrisverk(1);
  m.installDevared();
  QDir().mkpath(m.path("Backup"));

  // A run that succeeds says nothing.
  for (const QStringList& args : {QStringList{"MAAL=" + m.path("Backup/natt.tkb"), "PROG=prisverk"},
                                  QStringList{"MAAL=" + m.path("Backup/natt.tfb"), "PROG=Devared", "OVERSKRIV"}}) {
    const Result ok = runUnderCron(args);
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.err, "") << args.join(' ');
  }
  EXPECT_EQ(zipMembers(m.path("Backup/natt.tkb")), QStringList{"TLKalkBase.mdf"});

  // The archive exists and OVERSKRIV was not given: nobody can answer, and the output says so.
  const QByteArray before = readFile(m.path("Backup/natt.tkb"));
  // The second Prisverk run finds its archive and has no OVERSKRIV. It exits with 1, quotes the
  // target's path in the reason and leaves the file's bytes untouched.
  const Result declined = runUnderCron({"MAAL=" + m.path("Backup/natt.tkb"), "PROG=prisverk"});
  EXPECT_EQ(declined.code, 1);
  EXPECT_TRUE(declined.err.contains("Sikkerhetskopien \"" + m.path("Backup/natt.tkb") +
                                    "\" finnes fra før, og OVERSKRIV er ikke gitt."))
      << declined.err;
  EXPECT_FALSE(declined.err.contains(tlbackup::kBackupCancelled)) << declined.err;
  EXPECT_EQ(readFile(m.path("Backup/natt.tkb")), before);

  // A user who has no invoices: no archive, the old one kept, and why.
  Machine::useLocalDatabase(false);
  const QByteArray devared = readFile(m.path("Backup/natt.tfb"));
  const Result noInvoices = runUnderCron({"MAAL=" + m.path("Backup/natt.tfb"), "PROG=Devared", "OVERSKRIV"});
  EXPECT_EQ(noInvoices.code, 1);
  EXPECT_TRUE(noInvoices.err.contains(GetFakturaDataDir() + "/Data2000.mdb")) << noInvoices.err;
  EXPECT_EQ(readFile(m.path("Backup/natt.tfb")), devared);
}

}  // namespace
