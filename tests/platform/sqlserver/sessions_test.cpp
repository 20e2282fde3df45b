/*
 * Tests sessions across processes and the backup and restore statements. A Holder runs the session
 * helper as a second process whose session shows in master.dbo.sysprocesses with its OS process ID
 * as hostprocess, and spidOf turns that ID into the session number KILL takes. The tests check
 * that KILL and SINGLE_USER break other sessions, that a restore is refused while a live process
 * uses the database but not after it died, and that a backup's header, which ends at the first
 * blank line, has its length and checksum verified before anything is replaced.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/data/sqlite_connection.h"
#include "platform/machine/run_record.h"
#include "tests/platform/sqlserver/server_fixture.h"

using sqlfix::Holder;
using sqlfix::kMaster;
using sqlfix::kTotal;
using sqlfix::scalar;

namespace {

// Runs a statement and yields "ok" or the DbError text, so refusals can be compared by message.
QString failure(data::Connection& c, const QString& sql) {
  try {
    c.exec(sql);
    return "ok";
  } catch (const data::DbError& e) {
    return QString::fromUtf8(e.what());
  }
}

QString backupFolder() { return mssql::instanceFolder("TAVLUND") + "/Backup"; }

// Finds the session whose hostprocess is the given OS process ID; with no such row the null value
// converts to 0.
int spidOf(data::Connection& master, qint64 pid) {
  return scalar(master, QStringLiteral("SELECT spid FROM master.dbo.sysprocesses WHERE hostprocess = %1").arg(pid))
      .toInt();
}

}  // namespace

TEST(SqlServerSessions, AnotherProcessShowsInSysprocessesAndKillBreaksItsNextStatement) {
  sqlfix::Server s;
  Holder h(kTotal);
  ASSERT_EQ(h.first(), "ready");
  auto m = mssql::openConnection(kMaster);
  // Only the helper's session is in tl2002 (dbid 5); this connection sits in master.
  const data::ResultSet rs = m->query("SELECT * from master.dbo.sysprocesses where dbid =5");
  ASSERT_EQ(rs.rows.size(), 1);
  const int spid = spidOf(*m, h.pid());
  EXPECT_GE(spid, 51);
  EXPECT_EQ(h.command("exec UPDATE kontakt SET postnr = '0151'"), "ok 1");

  // After KILL the helper's next statement fails with a network error, as does every later one,
  // and its sysprocesses row is gone; killing the same number again reports it as inactive.
  EXPECT_EQ(failure(*m, QStringLiteral("KILL %1").arg(spid)), "ok");
  EXPECT_TRUE(h.command("exec SELECT 1").contains("General network error"));
  EXPECT_TRUE(h.command("exec SELECT 1").startsWith("error:"));  // and stays broken
  EXPECT_EQ(scalar(*m, "SELECT COUNT(*) FROM master.dbo.sysprocesses where dbid =5").toInt(), 0);
  EXPECT_EQ(failure(*m, QStringLiteral("KILL %1").arg(spid)),
            QStringLiteral("Process ID %1 is not an active process ID.").arg(spid));
  // This process's own master session is found by this process's ID, and killing it is refused.
  EXPECT_EQ(failure(*m, QStringLiteral("KILL %1").arg(spidOf(*m, ::getpid()))),
            "Cannot use KILL to kill your own process.");
}

TEST(SqlServerSessions, RestoreIsRefusedWhileAnotherProcessUsesTheDatabaseAndWorksAfterItDied) {
  sqlfix::Server s;
  auto m = mssql::openConnection(kMaster);
  // The backup program joins the staging folder and the file name with a backslash.
  const QString file = backupFolder() + "\\TLTBase.mdf";
  // The backup holds the seed name; the update after it makes a restore visible in kontakt.
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + file + "'");
  mssql::execScript("TAVLUND", "tl2002", "UPDATE kontakt SET navn = 'Endret'");

  // The database's date is when it was last created or restored: a program tells by it whether a
  // restore it was killed around has run.
  const auto created = [&] { return scalar(*m, "SELECT crdate FROM master.dbo.sysdatabases WHERE name = 'tl2002'"); };
  const QVariant before = created();
  Holder h(kTotal);
  ASSERT_EQ(h.first(), "ready");
  const QString restore = "RESTORE DATABASE tl2002 FROM DISK = '" + file + "' WITH REPLACE";
  // The helper's open session in tl2002 makes the restore fail for want of exclusive access, the
  // helper keeps working, and crdate stays unchanged.
  EXPECT_TRUE(
      failure(*m, restore).startsWith("Exclusive access could not be obtained because the database is in use."));
  EXPECT_EQ(h.command("exec SELECT 1"), "ok 0");  // untouched by the refusal
  EXPECT_EQ(created(), before);

  h.crash();  // its session row stays behind, but its process is gone
  // With the holding process dead, its leftover session row no longer blocks the restore. A second
  // restore right after still gets a crdate of its own, so crdate tells each restore apart.
  EXPECT_EQ(failure(*m, restore), "ok");
  const QVariant restored = created();
  EXPECT_NE(restored, before);
  EXPECT_EQ(failure(*m, restore), "ok");
  EXPECT_NE(created(), restored);  // each restore anew, however soon after the last
  auto c = mssql::openConnection(kTotal);
  EXPECT_EQ(scalar(*c, "SELECT navn FROM kontakt").toString(), "Åse Ødegård");
}

TEST(SqlServerSessions, SingleUserKillsTheOthersAndAdmitsOneSessionUntilRestoreOrMultiUser) {
  sqlfix::Server s;
  Holder h(kTotal);
  ASSERT_EQ(h.first(), "ready");
  auto m = mssql::openConnection(kMaster);
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + backupFolder() + "/TLTBase.mdf'");

  // ROLLBACK IMMEDIATE ends the helper's session at once. While single-user, a first session opens
  // and a second is refused with the one-user message; the block closes the first so the restore
  // below has the database to itself.
  m->exec("ALTER DATABASE tl2002 SET SINGLE_USER WITH ROLLBACK IMMEDIATE ");
  EXPECT_TRUE(h.command("exec SELECT 1").contains("General network error"));
  {
    auto first = mssql::openConnection(kTotal);
    try {
      mssql::openConnection(kTotal);
      ADD_FAILURE() << "a second session opened";
    } catch (const data::DbError& e) {
      EXPECT_STREQ(e.what(), "Database 'tl2002' is already open and can only have one user at a time.");
    }
  }
  // The restore sequence of the backup program: restore, end the sessions left, multi-user.
  EXPECT_EQ(failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + backupFolder() + "/TLTBase.mdf' WITH REPLACE"), "ok");
  // Sessions are looked up by the dbid read after the restore; each one left is killed before
  // MULTI_USER, after which two sessions open side by side.
  const int dbid = scalar(*m, "SELECT dbid from master.dbo.sysdatabases where name ='tl2002'").toInt();
  for (const auto& row :
       m->query(QStringLiteral("SELECT spid from master.dbo.sysprocesses where dbid =%1").arg(dbid)).rows)
    m->exec("KILL " + row[0].toString());
  m->exec("ALTER DATABASE tl2002 SET MULTI_USER ");
  auto a = mssql::openConnection(kTotal);
  auto b = mssql::openConnection(kTotal);
  EXPECT_EQ(scalar(*b, "SELECT COUNT(*) FROM kontakt").toInt(), 1);

  // SINGLE_USER without ROLLBACK IMMEDIATE waits for no one: it fails while others are in.
  EXPECT_TRUE(failure(*m, "ALTER DATABASE tl2002 SET SINGLE_USER").startsWith("ALTER DATABASE failed"));
}

TEST(SqlServerSessions, BackupWhileAnotherProcessWritesIsAConsistentSnapshot) {
  sqlfix::Server s;
  Holder h(kTotal);
  ASSERT_EQ(h.first(), "ready");
  auto m = mssql::openConnection(kMaster);
  // The helper runs 1500 transactions of two rows each and answers only after the last, so the
  // five backups below run alongside its writes.
  h.send("pairs 1500");
  QStringList files;
  for (int i = 0; i < 5; ++i) {
    files << backupFolder() + QStringLiteral("/snapshot%1.bak").arg(i);
    m->exec("BACKUP DATABASE tl2002 TO DISK = '" + files.last() + "'");
  }
  EXPECT_EQ(h.readLine(60000), "ok");
  int total = 0;
  for (int i = 0; i < files.size(); ++i) {
    const QString copy = QStringLiteral("kopi%1").arg(i);
    // Each snapshot is restored as its own database kopiN. No grp may appear other than twice,
    // which a backup taken between a transaction's two inserts would break; total > 0 shows at
    // least one snapshot holds committed pairs.
    m->exec("RESTORE DATABASE " + copy + " FROM DISK = '" + files[i] + "' WITH REPLACE");
    auto c = mssql::openConnection(QString(kTotal).replace("tl2002", copy));
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM (SELECT grp FROM pairs GROUP BY grp HAVING COUNT(*) <> 2) x").toInt(),
              0);
    total += scalar(*c, "SELECT COUNT(*) FROM pairs").toInt();
  }
  EXPECT_GT(total, 0);
}

TEST(SqlServerSessions, BackupAndRestoreFailuresLeaveTheDatabaseAlone) {
  sqlfix::Server s;
  auto m = mssql::openConnection(kMaster);
  const QString missing = s.machine.path("finnes/ikke") + "\\TLTBase.mdf";
  // Backing up into a folder that does not exist fails with the backup-device message and
  // operating system error 3; backing up a database that does not exist names it as missing.
  const QString e = failure(*m, "BACKUP DATABASE tl2002 TO DISK = '" + missing + "'");
  EXPECT_TRUE(e.startsWith("Cannot open backup device '")) << e.toStdString();
  EXPECT_TRUE(e.contains("Operating system error 3")) << e.toStdString();
  EXPECT_TRUE(
      failure(*m, "BACKUP DATABASE tl2003 TO DISK = '" + backupFolder() + "/x.bak'").contains("does not exist"));

  // A plain database file is no backup: refused, nothing replaced.
  const QString plain = backupFolder() + "/plain.mdf";
  // A copy of the live data file has no backup header, so restoring it is refused as incorrectly
  // formed.
  QFile::copy(mssql::databaseFile("TAVLUND", "tl2002"), plain);
  EXPECT_TRUE(
      failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + plain + "' WITH REPLACE").contains("incorrectly formed"));
  EXPECT_TRUE(failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + missing + "' WITH REPLACE")
                  .startsWith("Cannot open backup device"));
  // A backup file cut short fails its check.
  const QString cut = backupFolder() + "/cut.bak";
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + cut + "'");
  {
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A backup begins with its header line; the file cut to half its size must fail the check.
    EXPECT_TRUE(f.readLine().startsWith("TLSQLSERVER-BACKUP 1"));
    f.resize(f.size() / 2);
  }
  EXPECT_TRUE(
      failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + cut + "' WITH REPLACE").contains("incorrectly formed"));
  // After all these refusals tl2002 still holds its seed row.
  auto c = mssql::openConnection(kTotal);
  EXPECT_EQ(scalar(*c, "SELECT info FROM tl_system WHERE beskrivelse='DokumentKatalog'").toString(),
            "/data/dokumenter");
}

TEST(SqlServerSessions, ABackupFileThatIsNotWholeIsRefusedAndTheDatabaseStays) {
  sqlfix::Server s;
  auto m = mssql::openConnection(kMaster);
  const QString good = backupFolder() + "/TLTBase.mdf";
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + good + "'");
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray whole = f.readAll();
  // The header ends at the first blank line; with none, indexOf gives -1, headerEnd becomes 1 and
  // the assertion fails.
  const qsizetype headerEnd = whole.indexOf("\n\n") + 2;
  ASSERT_GT(headerEnd, 2);
  auto flipped = [&](qsizetype at) {
    QByteArray b = whole;
    // XOR with 0x20 flips one bit of one byte, e.g. 'a' to 'A', keeping the length, so only the
    // checksum can catch it.
    b[at] = char(b[at] ^ 0x20);
    return b;
  };
  auto header = [&](const QByteArray& from, const QByteArray& to) {
    QByteArray b = whole;
    // replace changes every occurrence: "\nsha256" also matches the start of "\nsha256mib=", which
    // becomes "\nsha257mib=" and is no longer a checksum key.
    return b.replace(from, to);
  };
  const struct {
    const char* name;
    QByteArray content;
  } cases[] = {
      {"header only", whole.left(headerEnd)},
      {"header and one byte", whole.left(headerEnd + 1)},
      {"last byte missing", whole.chopped(1)},
      {"one byte too many", whole + 'x'},
      {"byte flipped in the first page", flipped(headerEnd + 100)},
      {"byte flipped in the last page", flipped(whole.size() - 10)},
      {"no checksum", header("\nsha256", "\nsha257")},
      {"no length", header("\nlength=", "\nlengde=")},
  };
  // This change after the backup shows whether a refused restore replaced anything.
  mssql::execScript("TAVLUND", "tl2002", "UPDATE kontakt SET navn = 'Etter sikkerhetskopien'");
  for (const auto& c : cases) {
    const QString bad = backupFolder() + "/bad.mdf";
    QFile::remove(bad);
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.content);
    out.close();
    EXPECT_TRUE(
        failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + bad + "' WITH REPLACE").contains("incorrectly formed"))
        << c.name;
    auto t = mssql::openConnection(kTotal);
    EXPECT_EQ(scalar(*t, "SELECT navn FROM kontakt").toString(), "Etter sikkerhetskopien") << c.name;
  }
  // Refused restores leave no *.restore-* files in the data folder, and the intact file still
  // restores the seed name.
  EXPECT_TRUE(QDir(mssql::instanceFolder("TAVLUND") + "/Data").entryList({"*.restore-*"}, QDir::Files).isEmpty());
  EXPECT_EQ(failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + good + "' WITH REPLACE"), "ok");
  auto t = mssql::openConnection(kTotal);
  EXPECT_EQ(scalar(*t, "SELECT navn FROM kontakt").toString(), "Åse Ødegård");
}

TEST(SqlServerSessions, ABackupIsCheckedByItsMebibytesAndAnEarlierBuildsBackupStillRestores) {
  sqlfix::Server s;
  auto m = mssql::openConnection(kMaster);
  // An image of several mebibytes, the last one partly filled.
  mssql::execScript("TAVLUND", "tl2002",
                    "CREATE TABLE fyll (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                    "WHERE i < 3500) INSERT INTO fyll SELECT randomblob(1000) FROM n");
  const QString good = backupFolder() + "/TLTBase.mdf";
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + good + "'");
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray whole = f.readAll();
  const qsizetype headerEnd = whole.indexOf("\n\n") + 2;
  const QByteArray image = whole.mid(headerEnd);
  ASSERT_GT(image.size(), 3 << 20);
  QByteArray perMebibyte;
  // sha256mib is the SHA-256 of the raw SHA-256 digests of each 1 MiB slice, concatenated in
  // order, written as hex; mid() gives the last slice only what is left.
  for (qsizetype at = 0; at < image.size(); at += 1 << 20)
    perMebibyte += QCryptographicHash::hash(image.mid(at, 1 << 20), QCryptographicHash::Sha256);
  const QByteArray mib = QCryptographicHash::hash(perMebibyte, QCryptographicHash::Sha256).toHex();
  const QByteArray plain = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
  ASSERT_TRUE(whole.left(headerEnd).contains("\nsha256mib=" + mib + "\n")) << whole.left(headerEnd).constData();

  // Swaps the checksum line: a whole-image sha256= line still restores, while either digest under
  // the other key is refused.
  const auto withChecksum = [&](const QByteArray& line) {
    QByteArray b = whole;
    return b.replace("sha256mib=" + mib, line);
  };
  const struct {
    const char* name;
    QByteArray content;
    bool restores;
  } cases[] = {
      {"this build's", whole, true},
      {"an earlier build's: the whole image's checksum", withChecksum("sha256=" + plain), true},
      {"the whole image's checksum given as the mebibytes'", withChecksum("sha256mib=" + plain), false},
      {"the mebibytes' checksum given as the whole image's", withChecksum("sha256=" + mib), false},
  };
  mssql::execScript("TAVLUND", "tl2002", "UPDATE kontakt SET navn = 'Etter sikkerhetskopien'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = backupFolder() + "/sjekk.mdf";
    QFile::remove(file);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.content);
    out.close();
    const QString e = failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + file + "' WITH REPLACE");
    auto t = mssql::openConnection(kTotal);
    if (c.restores) {
      EXPECT_EQ(e, "ok");
      EXPECT_EQ(scalar(*t, "SELECT navn FROM kontakt").toString(), "Åse Ødegård");
      EXPECT_EQ(scalar(*t, "SELECT count(*) FROM fyll").toInt(), 3500);
    } else {
      EXPECT_TRUE(e.contains("incorrectly formed")) << e.toStdString();
      EXPECT_EQ(scalar(*t, "SELECT navn FROM kontakt").toString(), "Etter sikkerhetskopien");
    }
    // The session is closed and the name reset so each case starts from the same post-backup
    // state.
    t->close();
    mssql::execScript("TAVLUND", "tl2002", "UPDATE kontakt SET navn = 'Etter sikkerhetskopien'");
  }
}

TEST(SqlServerSessions, AKilledSessionLetsGoAtOnceWhileItsProcessIsIdle) {
  sqlfix::Server s;
  auto m = mssql::openConnection(kMaster);
  const QString file = backupFolder() + "/TLTBase.mdf";
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + file + "'");

  // Killed inside an open transaction, then a restore: the lock must not outlive the kill.
  {
    Holder h(kTotal);
    ASSERT_EQ(h.first(), "ready");
    EXPECT_EQ(h.command("exec BEGIN TRANSACTION"), "ok 0");
    EXPECT_EQ(h.command("exec UPDATE kontakt SET navn = 'Uferdig'"), "ok 1");
    // KILL hits the helper while its transaction holds an uncommitted update; the restore then
    // finishes within 2 s, so the kill released the lock without waiting on the idle process.
    m->exec(QStringLiteral("KILL %1").arg(spidOf(*m, h.pid())));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(failure(*m, "RESTORE DATABASE tl2002 FROM DISK = '" + file + "' WITH REPLACE"), "ok");
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(h.command("exec SELECT 1").contains("General network error"));
  }
  // Killed inside an open transaction, then another writer: the change is rolled back at once.
  {
    Holder h(kTotal);
    ASSERT_EQ(h.first(), "ready");
    EXPECT_EQ(h.command("exec BEGIN TRANSACTION"), "ok 0");
    EXPECT_EQ(h.command("exec UPDATE kontakt SET navn = 'Uferdig'"), "ok 1");
    m->exec(QStringLiteral("KILL %1").arg(spidOf(*m, h.pid())));
    auto c = mssql::openConnection(kTotal);
    QElapsedTimer t;
    t.start();
    // Another writer is not held up by the killed transaction, and the seed name shows it was
    // rolled back; the helper's later COMMIT gets the network error and changes nothing.
    EXPECT_EQ(failure(*c, "UPDATE kontakt SET postnr = '0151'"), "ok");
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(scalar(*c, "SELECT navn FROM kontakt").toString(), "Åse Ødegård");
    EXPECT_TRUE(h.command("exec COMMIT").contains("General network error"));
    EXPECT_EQ(scalar(*c, "SELECT navn FROM kontakt").toString(), "Åse Ødegård");
  }
}

TEST(SqlServerSessions, BackupAndRestoreRemoveNoFileTheyDidNotMake) {
  sqlfix::Server s;
  // Starts a process and waits for it to end, to get the ID of a process that is gone for the file
  // names below.
  QProcess ended;
  ended.start("true", {});
  ended.waitForStarted();
  const QString dead = QString::number(ended.processId());
  ended.waitForFinished();
  const QString data = mssql::instanceFolder("TAVLUND") + "/Data";
  // The user's files, named as the server's temporaries once were named, by a process that is gone.
  const QStringList users{backupFolder() + "/Kapittel.part-55555.pdf", backupFolder() + "/TLTBase.mdf.part-" + dead,
                          backupFolder() + "/TLTBase.mdf.part-" + dead + ".image",
                          data + "/tl2002.sqlite.restore-" + dead};
  for (const QString& f : users) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f;
    file.write(QByteArray(4096, 'x'));
  }
  // Listings taken before any statement, hidden files included, so anything the statements leave
  // behind shows up.
  const QStringList backupBefore = QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden);
  const QStringList dataBefore = QDir(data).entryList(QDir::Files | QDir::Hidden);
  auto m = mssql::openConnection(kMaster);
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + backupFolder() + "/TLTBase.mdf'");
  m->exec("RESTORE DATABASE tl2002 FROM DISK = '" + backupFolder() + "/TLTBase.mdf' WITH REPLACE");
  for (const QString& f : users) EXPECT_TRUE(QFileInfo::exists(f)) << f;
  // Nothing of the statements' own stays behind, neither beside the files nor in the run's record.
  QStringList backupAfter = backupBefore + QStringList{"TLTBase.mdf"};
  backupAfter.sort();
  EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden), backupAfter);
  EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), dataBefore);
  EXPECT_TRUE(QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST(SqlServerSessions, BackupTakesCommittedRowsThatStillLieInAWriteAheadLog) {
  sqlfix::Server s;
  // A database someone switched to WAL keeps committed rows outside its file until a checkpoint.
  auto direct = data::SqliteConnection::open(mssql::databaseFile("TAVLUND", "tl2002"));
  direct->exec("PRAGMA journal_mode=WAL");
  direct->exec("PRAGMA wal_autocheckpoint=0");
  direct->exec("INSERT INTO pairs (grp) VALUES (7)");
  auto m = mssql::openConnection(kMaster);
  const QString file = backupFolder() + "/wal.bak";
  // Finding grp 7 in the copy restored from this backup shows the backup took the log's committed
  // row.
  m->exec("BACKUP DATABASE tl2002 TO DISK = '" + file + "'");
  m->exec("RESTORE DATABASE kopi FROM DISK = '" + file + "' WITH REPLACE");
  auto c = mssql::openConnection(QString(kTotal).replace("tl2002", "kopi"));
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM pairs WHERE grp = 7").toInt(), 1);
}
