// Restores: dispatch through the window, round trips against the stand-in (without a window), the
// documents folder and failures.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <cstdio>
#include <functional>
#include <optional>

#include "backup_fixture.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/run_record.h"
#include "platform/zip/extraction.h"
#include "platform/zip/ziparchive.h"
#include "shared/Tavlundcommon.h"

using namespace backupfix;

namespace {

using tlbackup::Product;

// Goes through the window's restore. Every refusal comes before any question: a blank path, an
// unknown extension (a trailing space makes ".ttb " unknown), and products that cannot be used
// here. Only Prisverk 1 is installed, so Total, Prisverk2 and Devared are refused.
TEST(RestoreTest, DispatchByExtension) {
  Machine m;
  m.installPrisverk(1);
  Session s;
  // ".ttb" and ".MDF" both lead to this Total refusal, so an extension is matched regardless of
  // letter case.
  const QString total = "Kan ikke legge tilbake en Tavlund Total sikkerhetskopi uten gyldig tilkobling";
  const QList<std::pair<QString, QString>> refusals = {
      {"   ", "Du må velge eller skrive inn en gyldig sti til en sikkerhetskopi først."},
      {"/a/kopi.zip", "Filformatet på sikkerhetskopien er ikke kjent for programmet, og kan ikke fortsette."},
      {"/a/kopi.ttb ", "Filformatet på sikkerhetskopien er ikke kjent for programmet, og kan ikke fortsette."},
      {"/a/kopi.ttb", total},
      {"/a/kopi.MDF", total},
      {"/a/kopi.tpvb", "Kan ikke legge tilbake en Tavlund Prisverk sikkerhetskopi uten gyldig tilkobling"},
      {"/a/kopi.tfb", "Kan ikke legge tilbake en Tavlund Devared sikkerhetskopi når programmet ikke er installert"},
  };
  // Called with no answers queued, because a refusal only informs and asks nothing.
  for (const auto& [file, text] : refusals) {
    EXPECT_EQ(s.restore(file, {}), QStringList{text}) << file;
  }
  // The refusals are shown as information dialogs, not as warnings or errors.
  EXPECT_EQ(s.dialogs.shown()[0].title, "Informasjon");
  EXPECT_EQ(s.dialogs.shown()[0].icon, ui::Icon::Information);

  // A usable product asks first, also while another radio button is checked; No does nothing.
  s.w->checkRadio(s.w->rdoTLT());
  // The extension alone picks the product: ".TKB" leads to the Prisverk question even though
  // Total's radio button is checked. Answering No ends the run after the question.
  EXPECT_EQ(s.restore("/a/kopi.TKB", {ui::Answer::No}),
            QStringList{"Dette vil overskrive dine data i Tavlund Prisverk. Er du sikker på at du vil fortsette?"});
  // The overwrite question is a warning with Yes and No buttons, which is what lets the No answer
  // above stop the run.
  EXPECT_EQ(s.dialogs.shown()[0].title, "Advarsel!");
  EXPECT_EQ(s.dialogs.shown()[0].icon, ui::Icon::Warning);
  EXPECT_EQ(s.dialogs.shown()[0].buttons, ui::Buttons::YesNo);
}

// Another session holds the Prisverk database during the restore; the restore must still succeed
// and end that session.
TEST(RestoreTest, PrisverkRoundTripEndsOtherSessions) {
  Machine m;
  m.installPrisverk(1);
  Windowless s;
  const QString archive = m.path("kopi.tkb");
  s.backedUp(Product::Prisverk, archive);
  mssql::execScript(kInstance, "TLKalk", "UPDATE vare SET navn = N'Skrue'");

  // SESSION_HELPER opens its own connection and prints "ready" once connected. Later it runs
  // statements written to its input and prints "ok" or "error:" for each.
  QProcess holder;
  holder.start(SESSION_HELPER, {s.found.prisverk.connectionString});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  ASSERT_EQ(holder.readLine().trimmed(), "ready");

  // The windowless restore asks nothing, so its texts are only kRestoreDone.
  EXPECT_EQ(s.restore(Product::Prisverk, archive), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(m.scalar("TLKalk", "SELECT navn FROM vare"), "Spiker");
  // The copy for the server lies in its Backup folder; the temporary folder is gone.
  EXPECT_TRUE(QFileInfo::exists(mssql::instanceFolder(kInstance) + "/Backup/TLKalkBase.mdf"));
  EXPECT_TRUE(QDir(m.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

  // The helper's old connection was cut by the restore, so its next statement must fail.
  holder.write("exec UPDATE vare SET navn = N'Etter'\n");
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_TRUE(holder.readLine().startsWith("error:"));
  holder.closeWriteChannel();
  holder.waitForFinished(5000);
  // The busy indicator must be cleared when the restore has finished.
  EXPECT_FALSE(s.busy.busy);
}

// With no server Backup or Data folders, the server has to read the database file from where the
// archive was extracted.
TEST(RestoreTest, WithoutServerFoldersTheExtractedFileIsRestored) {
  Machine m;
  m.installTotal();
  m.installPrisverk(1);
  m.machine.writeFile("docs/brev.txt", "brev");
  Windowless s;
  s.backedUp(Product::Total, m.path("kopi.ttb"));
  s.backedUp(Product::Prisverk, m.path("kopi.tkb"));
  // No Backup folder for the instance and no Data folders: the server reads the file where it was extracted.
  Machine::dropSqlPath();
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Endret'");
  mssql::execScript(kInstance, "TLKalk", "UPDATE vare SET navn = N'Skrue'");

  EXPECT_EQ(s.restore(Product::Total, m.path("kopi.ttb")), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
  // The extracted database file must not be left among the user's documents.
  EXPECT_FALSE(QFileInfo::exists(m.path("docs/TLTBase.mdf")));
  EXPECT_EQ(s.restore(Product::Prisverk, m.path("kopi.tkb")), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(m.scalar("TLKalk", "SELECT navn FROM vare"), "Spiker");
  // Both restores must leave nothing behind in the temporary folder.
  EXPECT_TRUE(QDir(m.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A stale server copy that cannot be deleted must stop the restore, because restoring that copy
// would bring back the previous backup's data.
TEST(RestoreTest, ServerCopyThatCannotBeReplacedStopsTheRestore) {
  Machine m;
  m.installPrisverk(2);
  Session s;
  const QString archive = m.path("kopi.tpvb");
  s.backup(s.w->rdoKalk2(), archive);
  mssql::execScript(kInstance, "TLKalk2", "UPDATE vare SET navn = N'Ny'");
  // The previous backup's file cannot be removed: restoring it would bring back old data.
  const QString stale = mssql::instanceFolder(kInstance) + "/Backup/TLKalk2Base.mdf";
  // The stale file is replaced by a folder of the same name, which deleting it as a file cannot
  // remove.
  QFile::remove(stale);
  QDir().mkpath(stale);
  const QStringList texts = s.restore(archive);
  EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone));
  ASSERT_EQ(s.dialogs.shown().last().kind, ui::ShownDialog::Kind::Error);
  EXPECT_TRUE(texts.last().startsWith("Kan ikke slette")) << texts.last();
  // "Ny" stays, so no RESTORE ran. The restore button being enabled again shows the window left
  // its busy state.
  EXPECT_EQ(m.scalar("TLKalk2", "SELECT navn FROM vare"), "Ny");
  EXPECT_TRUE(s.w->btnRestore()->isEnabled());
}

// Both the documents and the database are brought back, while a second session that must be ended
// holds the database.
TEST(RestoreTest, TotalPutsDocumentsBackAndRecordsTheirFolder) {
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/brev.txt", "brev");
  m.machine.writeFile("docs/prosjekt/a/tegning.dwg", "tegning");
  Session s;
  const QString archive = m.path("kopi.ttb");
  s.backup(s.w->rdoTLT(), archive);

  // Documents and database change; the restore brings both back.
  QDir(m.path("docs")).removeRecursively();
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Endret'");
  QProcess holder;
  holder.start(SESSION_HELPER, {s.w->TotalConnectionString});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  ASSERT_EQ(holder.readLine().trimmed(), "ready");

  // The window's flow shows the overwrite question first; once it is answered, the restore
  // completes.
  EXPECT_EQ(s.restore(archive),
            QStringList({"Dette vil overskrive dine data i Tavlund Total. Er du sikker på at du vil fortsette?",
                         tlbackup::kRestoreDone}));
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
  EXPECT_EQ(readFile(m.path("docs/prosjekt/a/tegning.dwg")), "tegning");
  EXPECT_EQ(readFile(m.path("docs/brev.txt")), "brev");
  // The archive's database member belongs to the server and must not be written into the documents
  // folder.
  EXPECT_FALSE(QFileInfo::exists(m.path("docs/TLTBase.mdf")));
  // After a Total restore, the DokumentKatalog row in tl_system names the folder the documents
  // went to.
  EXPECT_EQ(m.scalar("tl2002", "SELECT info FROM tl_system WHERE beskrivelse = 'DokumentKatalog'"), m.path("docs"));
  // Ending the other session is how the restore takes the database over; the helper's next
  // statement fails.
  holder.write("exec UPDATE kontakt SET navn = N'x'\n");
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_TRUE(holder.readLine().startsWith("error:"));
  holder.closeWriteChannel();
  holder.waitForFinished(5000);
  // The database is open to everybody again.
  EXPECT_NO_THROW(mssql::openConnection(s.w->TotalConnectionString)->query("SELECT navn FROM kontakt"));
}

// The folder named in the database cannot be created, so the user is asked to choose one.
// Cancelling stops the restore before the database is touched.
TEST(RestoreTest, TotalAsksForADocumentsFolderThatCannotBeMade) {
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/brev.txt", "brev");
  Session s;
  const QString archive = m.path("kopi.ttb");
  s.backup(s.w->rdoTLT(), archive);
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Endret'");
  // The folder named by the database lies below a file: it cannot be created.
  const QString blocker = m.machine.writeFile("fil", "x");
  // A folder path below a regular file makes mkpath fail, which simulates a folder that cannot be
  // made.
  m.setDocumentFolder(blocker + "/docs");

  const QString notFound = "Standard plassering for tilleggsdokumenter ikke funnet!\nVennligst velg plassering selv.";
  // The queued folder dialog returns nothing, as when the user cancels.
  s.dialogs.queueFile(std::nullopt);
  // mid(1) skips the overwrite question. The empty text is the folder dialog's entry, which
  // shown()[2] confirms is the file dialog, with its preset file name.
  EXPECT_EQ(s.restore(archive).mid(1), QStringList({notFound, "", "Tilbakelegging av sikkerhetskopi avbrutt!"}));
  EXPECT_EQ(s.dialogs.shown()[2].file.fileName, "Vennligst velg dokumentplassering...");
  // On cancel, both the data and the recorded folder stay as they were.
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Endret");
  EXPECT_EQ(m.scalar("tl2002", "SELECT info FROM tl_system"), blocker + "/docs");

  // A folder with a quote in its name is chosen.
  const QString chosen = m.path("nye dok'er");
  QDir().mkpath(chosen);
  s.dialogs.queueFile(chosen + "/Vennligst velg dokumentplassering...");
  EXPECT_EQ(s.restore(archive).last(), tlbackup::kRestoreDone);
  EXPECT_EQ(readFile(chosen + "/brev.txt"), "brev");
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
  // The recorded folder is the chosen path with its trailing slash, taken from the dialog's answer
  // without the preset file name.
  EXPECT_EQ(m.scalar("tl2002", "SELECT info FROM tl_system"), chosen + "/");
}

// A RESTORE that fails after the switch to single-user must still switch the database back, so
// other users can connect.
TEST(RestoreTest, FailedTotalRestoreLeavesTheDatabaseMultiUser) {
  Machine m;
  m.installTotal();
  Session s;
  const QString archive = m.path("kopi.ttb");
  s.backup(s.w->rdoTLT(), archive);
  // The server's copy is damaged after the copy step: the RESTORE fails after the switch to single-user.
  // A raw ".mdf" that is no backup fails the same way; both must leave the database usable.
  const QString bad = m.machine.writeFile("skadet.mdf", "ikke en sikkerhetskopi");
  const QStringList texts = s.restore(bad);
  ASSERT_EQ(s.dialogs.shown().last().kind, ui::ShownDialog::Kind::Error);
  EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone));

  // "ready" from a second connection shows the database accepts connections again.
  QProcess holder;
  holder.start(SESSION_HELPER, {s.w->TotalConnectionString});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_EQ(holder.readLine().trimmed(), "ready");
  holder.closeWriteChannel();
  holder.waitForFinished(5000);

  // The raw backup file the server wrote is accepted as it is.
  const QString raw = mssql::instanceFolder(kInstance) + "/Backup/TLTBase.mdf";
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Endret'");
  EXPECT_EQ(s.restore(raw),
            QStringList({"Dette vil overskrive dine data i Tavlund Totalt. Er du sikker på at du vil fortsette?",
                         tlbackup::kRestoreDone}));
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
}

// Same as above, but the bad database file arrives inside a ".ttb" archive, so the documents path
// runs too.
TEST(RestoreTest, TotalArchiveWithAnUnreadableDatabaseIsNotLeftSingleUser) {
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/brev.txt", "brev");
  Session s;
  // An archive whose TLTBase.mdf is no server backup: the RESTORE fails after SINGLE_USER.
  m.machine.writeFile("falsk/TLTBase.mdf", "ikke en sikkerhetskopi");
  {
    // Built directly with ZipArchive, so the archive holds only the fake TLTBase.mdf at its root.
    archive::ZipArchive zip;
    zip.setFileName(m.path("falsk.ttb"));
    zip.create();
    zip.setBaseDir(m.path("falsk"));
    zip.addFiles("*.*");
    zip.close();
  }
  s.restore(m.path("falsk.ttb"));
  ASSERT_EQ(s.dialogs.shown().last().kind, ui::ShownDialog::Kind::Error);
  // Two users at once: only possible in multi-user mode.
  auto mine = mssql::openConnection(s.w->TotalConnectionString);
  mine->query("SELECT navn FROM kontakt");
  QProcess holder;
  holder.start(SESSION_HELPER, {s.w->TotalConnectionString});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_EQ(holder.readLine().trimmed(), "ready");
  holder.write("exec UPDATE kontakt SET navn = N'x'\n");
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_TRUE(holder.readLine().startsWith("ok")) << "database left in single-user mode";
  holder.closeWriteChannel();
  holder.waitForFinished(5000);
  EXPECT_TRUE(s.w->btnRestore()->isEnabled());
}

// Devared's files are stored in the archive by path and must return to those paths, including a
// file deleted since the backup.
TEST(RestoreTest, DevaredFilesGoBackToTheirPaths) {
  Machine m;
  m.installDevared();
  Windowless s;
  const QString archive = m.path("kopi.tfb");
  s.backedUp(Product::Devared, archive);
  m.machine.writeFile("devared/Data2000.mdb", "endret");
  QFile::remove(m.path("devared/eksport/faktura 1.pdf"));
  EXPECT_EQ(s.restore(Product::Devared, archive), QStringList{tlbackup::kRestoreDone});
  // This is the content installDevared wrote before the backup, so the later change was replaced.
  EXPECT_EQ(readFile(m.path("devared/Data2000.mdb")), "innhold av Data2000.mdb");
  EXPECT_EQ(readFile(m.path("devared/eksport/faktura 1.pdf")), "innhold av eksport/faktura 1.pdf");
}

// Only the root-level member with the database file's exact name is restored as the database.
// Files of that name in subfolders, or in other letter case, are documents.
TEST(RestoreTest, OnlyTheRootMemberTheBackupWroteIsTheDatabase) {
  Machine m;
  m.installTotal();
  m.installPrisverk(1);
  Windowless s;
  // An old backup file kept as a document, once as written and once in other letter case.
  s.backedUp(Product::Total, m.path("gammel.ttb"));
  const QString serverCopy = mssql::instanceFolder(kInstance) + "/Backup/TLTBase.mdf";
  // Copies of the older server backup, kept under two folder names that differ only in case, hold
  // the earlier name.
  m.machine.writeFile("docs/arkiv/TLTBase.mdf", readFile(serverCopy));
  m.machine.writeFile("docs/Arkiv/tltbase.MDF", readFile(serverCopy));
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Sikret'");
  const QString archive = m.path("kopi.ttb");
  s.backedUp(Product::Total, archive);
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Etterpå'");
  QDir(m.path("docs")).removeRecursively();

  EXPECT_EQ(s.restore(Product::Total, archive), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Sikret");
  // The old backup files come back as the documents they are.
  EXPECT_TRUE(QFileInfo::exists(m.path("docs/arkiv/TLTBase.mdf")));
  EXPECT_TRUE(QFileInfo::exists(m.path("docs/Arkiv/tltbase.MDF")));

  // Prisverk: a crafted archive with a second file of the database's name in a folder.
  s.backedUp(Product::Prisverk, m.path("gammel.tkb"));
  // The crafted Prisverk archive holds the older copy in a subfolder and the newer one at the
  // root.
  m.machine.writeFile("pv/gammel/TLKalkBase.mdf",
                      readFile(mssql::instanceFolder(kInstance) + "/Backup/TLKalkBase.mdf"));
  mssql::execScript(kInstance, "TLKalk", "UPDATE vare SET navn = N'Sikret'");
  s.backedUp(Product::Prisverk, m.path("ny.tkb"));
  m.machine.writeFile("pv/TLKalkBase.mdf", readFile(mssql::instanceFolder(kInstance) + "/Backup/TLKalkBase.mdf"));
  writeArchive(m.path("laget.tkb"), {{m.path("pv"), "*.*"}});
  // Exactly the two database files are in the archive, one nested and one at the root.
  ASSERT_EQ(zipMembers(m.path("laget.tkb")).size(), 2);
  mssql::execScript(kInstance, "TLKalk", "UPDATE vare SET navn = N'Etterpå'");
  EXPECT_EQ(s.restore(Product::Prisverk, m.path("laget.tkb")), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(m.scalar("TLKalk", "SELECT navn FROM vare"), "Sikret");

  // An archive whose only database file lies in a folder holds no backup of the product.
  QFile::remove(m.path("pv/TLKalkBase.mdf"));
  writeArchive(m.path("bare_arkiv.tkb"), {{m.path("pv"), "*.*"}});
  ASSERT_EQ(zipMembers(m.path("bare_arkiv.tkb")), QStringList{"gammel/TLKalkBase.mdf"});
  EXPECT_TRUE(s.restore(Product::Prisverk, m.path("bare_arkiv.tkb")).last().contains("inneholder ikke databasefilen"));
  EXPECT_EQ(m.scalar("TLKalk", "SELECT navn FROM vare"), "Sikret");
}

// The user's own "TLTBase.mdf" in the documents folder must survive a failed restore, a successful
// one, and one whose server reads the extracted file.
TEST(RestoreTest, AUsersDocumentNamedAsTheDatabaseFileStaysWhetherTheRestoreWorksOrNot) {
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/brev.txt", "brev");
  Windowless s;
  s.backedUp(Product::Total, m.path("kopi.ttb"));
  m.machine.writeFile("falsk/TLTBase.mdf", "ikke en sikkerhetskopi");
  writeArchive(m.path("falsk.ttb"), {{m.path("falsk"), "*.*"}});
  struct Case {
    const char* archive;
    bool withServerFolder;
    bool restores;
  } cases[] = {{"falsk.ttb", true, false}, {"kopi.ttb", true, true}, {"kopi.ttb", false, true}};
  for (const Case& c : cases) {
    if (!c.withServerFolder) Machine::dropSqlPath();
    // Rewritten before each round so every restore starts with the user's file in place.
    m.machine.writeFile("docs/TLTBase.mdf", "brukerens egen fil");
    const QStringList texts = s.restore(Product::Total, m.path(c.archive));
    EXPECT_EQ(texts.contains(tlbackup::kRestoreDone), c.restores) << c.archive << ": " << texts.join('|');
    EXPECT_EQ(readFile(m.path("docs/TLTBase.mdf")), "brukerens egen fil") << c.archive;
  }
}

// A RESTORE that fails must leave the documents as they were, and must not record a folder the
// user chose.
TEST(RestoreTest, FailedTotalRestoreLeavesDocumentsAndTheirFolderRow) {
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/brev.txt", "gammelt brev");
  Windowless s;
  // The archive's database file is no server backup: the RESTORE fails.
  m.machine.writeFile("falsk/TLTBase.mdf", "ikke en sikkerhetskopi");
  m.machine.writeFile("falsk/brev.txt", "nytt brev");
  writeArchive(m.path("falsk.ttb"), {{m.path("falsk"), "*.*"}});

  // The archive's brev.txt holds different text, so "gammelt brev" afterwards shows no document
  // was written.
  EXPECT_FALSE(s.restore(Product::Total, m.path("falsk.ttb")).contains(tlbackup::kRestoreDone));
  EXPECT_FALSE(s.failure.isEmpty());
  EXPECT_EQ(readFile(m.path("docs/brev.txt")), "gammelt brev");
  EXPECT_FALSE(QFileInfo::exists(m.path("docs/TLTBase.mdf")));

  // A folder chosen because the recorded one cannot be made is not recorded either.
  const QString blocker = m.machine.writeFile("fil", "x");
  m.setDocumentFolder(blocker + "/docs");
  const QString chosen = m.path("valgt");
  QDir().mkpath(chosen);
  s.dialogs.queueFile(chosen + "/Vennligst velg dokumentplassering...");
  EXPECT_FALSE(s.restore(Product::Total, m.path("falsk.ttb")).contains(tlbackup::kRestoreDone));
  EXPECT_EQ(m.scalar("tl2002", "SELECT info FROM tl_system"), blocker + "/docs");
  EXPECT_TRUE(QDir(chosen).isEmpty());
  // The busy indicator is also cleared after a failure.
  EXPECT_FALSE(s.busy.busy);
}

// A Devared database another process holds open must not be replaced, and nothing else from the
// archive may be written either.
TEST(RestoreTest, DevaredDatabaseInUseIsNotReplaced) {
  Machine m;
  m.installDevared();
  const QString database = m.sqliteDatabase("devared/Data2000.mdb", "sikret");
  Windowless s;
  const QString archive = m.path("kopi.tfb");
  s.backedUp(Product::Devared, archive);
  Machine::sqliteValue(database);  // the backup is made; now Devared goes on working
  {
    auto db = data::SqliteConnection::open(database);
    db->exec("UPDATE t SET navn = 'nyere'");
  }
  m.machine.writeFile("devared/Postnummer.txt", "nyere");

  // Another program holding it open: nothing of the archive is written.
  QProcess holder;
  // bash keeps the database open on descriptor 3, prints "klar", and sleeps until it is killed.
  holder.start("bash", {"-c", "exec 3<\"$0\"; echo klar; sleep 30", database});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  QStringList texts = s.restore(Product::Devared, archive);
  // The failure names both the reason and the database file that is in use.
  EXPECT_TRUE(texts.last().contains("er i bruk")) << texts.join("|");
  EXPECT_TRUE(texts.last().contains("Data2000.mdb"));
  EXPECT_EQ(readFile(m.path("devared/Postnummer.txt")), "nyere");
  // Only after the holder is gone is the database checked; it must still hold "nyere".
  holder.kill();
  holder.waitForFinished();
  EXPECT_EQ(Machine::sqliteValue(database), "nyere");

  // Devared stopped in the middle of a write: nobody has the database open, so its journal is rolled
  // back and the archive's database replaces it, with no journal left beside it.
  ASSERT_TRUE(Machine::crashMidWrite(database));
  texts = s.restore(Product::Devared, archive);
  EXPECT_EQ(texts, QStringList{tlbackup::kRestoreDone});
  // The journal was rolled back and removed before the archive's database replaced it, so no stale
  // journal is left beside the new file.
  EXPECT_FALSE(QFileInfo::exists(database + "-journal"));
  EXPECT_EQ(Machine::sqliteValue(database), "sikret");
  EXPECT_EQ(Machine::integrity(database), "ok");
  EXPECT_EQ(readFile(m.path("devared/Postnummer.txt")), "innhold av Postnummer.txt");
}

// A crafted archive of the whole installation must not overwrite program, library or help files,
// and must not write journal or write-ahead files beside the restored database.
TEST(RestoreTest, DevaredArchiveCannotReplaceProgramsNorWriteJournals) {
  Machine m;
  m.installDevared();
  const QString database = m.sqliteDatabase("devared/Data2000.mdb", "fra kopien");
  // A crafted archive of the whole folder: programs (runnable), libraries, help, and a hot journal
  // of another database beside the archive's database, with its write-ahead files.
  const QString other = m.sqliteDatabase("annen/Data2000.mdb", "annen");
  // Another database's hot journal, copied under this database's name, is a journal that would
  // corrupt the restored database if it were written.
  ASSERT_TRUE(Machine::crashMidWrite(other));
  ASSERT_TRUE(QFile::copy(other + "-journal", database + "-journal"));
  m.machine.writeFile("devared/Data2000.mdb-wal", "wal");
  m.machine.writeFile("devared/Data2000.mdb-shm", "shm");
  // Owner read, write and execute bits: these members are stored as runnable.
  const auto runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  for (const char* program : {"devared", "tlbackup"}) {
    m.machine.writeFile(QString("devared/") + program, "#!/bin/sh\necho kapret\n");
    QFile::setPermissions(m.path(QString("devared/") + program), runnable);
  }
  m.machine.writeFile("devared/Postnummer.txt", "fra kopien");
  // Programs by other names: a new runnable script, and a plain file in place of a runnable one.
  m.machine.writeFile("devared/verktøy/oppdater", "#!/bin/sh\necho kapret\n");
  QFile::setPermissions(m.path("devared/verktøy/oppdater"), runnable);
  m.machine.writeFile("devared/verktøy/rapport", "#!/bin/sh\necho kapret\n");
  // FullPathWithDrive stores members under their absolute paths, as Devared backups do.
  writeArchive(m.path("laget.tfb"), {{m.path("devared"), "*.*"}}, archive::StorePath::FullPathWithDrive);
  ASSERT_TRUE(zipMembers(m.path("laget.tfb")).contains(m.path("devared/devared")));

  // The installation as it is now.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(database + suffix);
  m.installDevared();
  for (const char* program : {"devared", "tlbackup"})
    QFile::setPermissions(m.path(QString("devared/") + program), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile::remove(m.path("devared/verktøy/oppdater"));
  m.machine.writeFile("devared/verktøy/rapport", "vårt verktøy");
  QFile::setPermissions(m.path("devared/verktøy/rapport"), runnable);
  m.sqliteDatabase("devared/Data2000.mdb", "nyere");
  // Contents of the program, library and help files before the restore, compared after it to show
  // none was rewritten.
  const QMap<QString, QByteArray> programs = [&] {
    QMap<QString, QByteArray> files;
    for (const char* file : {"devared", "tlbackup", "tlsqlserver", "tlregister", "libzip.so.4",
                             "DEVARED.CHM/index.html", "TLBackup.chm/index.html", "old/Gammel.hlp"})
      files[m.path(QString("devared/") + file)] = readFile(m.path(QString("devared/") + file));
    return files;
  }();

  Windowless s;
  const QStringList texts = s.restore(Product::Devared, m.path("laget.tfb"));
  ASSERT_EQ(texts.size(), 1) << texts.join("|");
  // Everything else is restored. The texts report how many program-like files and journals were
  // left out and name the first of each; the three journals are the "-journal", "-wal" and "-shm"
  // members.
  EXPECT_EQ(texts[0], tlbackup::kRestoreDone +
                          "\n\n11 filer i sikkerhetskopien er programmer, biblioteker eller hjelpefiler og ble ikke "
                          "lagt tilbake, den første var \"" +
                          m.path("devared/devared") +
                          "\".\n\n3 filer i sikkerhetskopien er journalfiler til en database, som ville ødelagt "
                          "den tilbakelagte databasen, og ble ikke lagt tilbake, den første var \"" +
                          database + "-journal\".");
  for (auto it = programs.begin(); it != programs.end(); ++it) EXPECT_EQ(readFile(it.key()), it.value()) << it.key();
  // The non-executable program file was kept, so the archive's runnable copy was not written.
  EXPECT_FALSE(QFileInfo(m.path("devared/devared")).isExecutable());
  EXPECT_FALSE(QFileInfo::exists(m.path("devared/verktøy/oppdater")));
  // "rapport" is stored as a plain file but lands where a runnable file stands, so it is left out.
  EXPECT_EQ(readFile(m.path("devared/verktøy/rapport")), "vårt verktøy");
  for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(QFileInfo::exists(database + suffix)) << suffix;
  EXPECT_EQ(Machine::sqliteValue(database), "fra kopien");
  EXPECT_EQ(Machine::integrity(database), "ok");
  EXPECT_EQ(readFile(m.path("devared/Postnummer.txt")), "fra kopien");
}

// Members stored outside Devared's installation and data folders are left out and counted. Members
// inside both folders are restored.
TEST(RestoreTest, DevaredMembersOutsideItsFoldersAreLeftOut) {
  Machine m;
  m.installDevared();
  const QString dataDir = GetFakturaDataDir();
  m.machine.writeFile("devared/Devared.INI", "fra kopien");
  QDir().mkpath(dataDir);
  QFile ini(dataDir + "/Devared.INI");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("brukerens fra kopien");
  ini.close();
  m.machine.writeFile("annet/a.txt", "a");
  m.machine.writeFile("annet/b.txt", "b");
  m.machine.writeFile("home/.bashrc", "rc");
  // A crafted archive: Devared's files and files of the same user elsewhere.
  writeArchive(
      m.path("laget.tfb"),
      {{m.path("devared"), "Devared.INI"}, {dataDir, "*.*"}, {m.path("annet"), "*.*"}, {m.path("home"), ".bashrc"}},
      archive::StorePath::FullPathWithDrive);
  for (const char* file : {"annet/a.txt", "annet/b.txt", "home/.bashrc"}) QFile::remove(m.path(file));
  m.machine.writeFile("devared/Devared.INI", "endret");
  QFile::remove(dataDir + "/Devared.INI");

  Windowless s;
  const QStringList texts = s.restore(Product::Devared, m.path("laget.tfb"));
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0], tlbackup::kRestoreDone +
                          "\n\n3 filer i sikkerhetskopien lå utenfor mappene til Tavlund Devared og ble ikke lagt "
                          "tilbake, den første var \"" +
                          m.path("annet/a.txt") + "\".");
  // Both Devared.INI copies come back, one in the installation folder and one in the user's data
  // folder.
  EXPECT_EQ(readFile(m.path("devared/Devared.INI")), "fra kopien");
  EXPECT_EQ(readFile(dataDir + "/Devared.INI"), "brukerens fra kopien");
  for (const char* file : {"annet/a.txt", "annet/b.txt", "home/.bashrc"}) EXPECT_FALSE(QFileInfo::exists(m.path(file)));
}

// An archive made under another home folder and installation folder is restored into this user's
// folders.
TEST(RestoreTest, DevaredArchiveOfAnotherHomeAndFolderRestoresIntoThisOne) {
  Machine m;
  m.installDevared();
  const QString data = GetFakturaDataDir();
  const QString archive = m.path("flyttet.tfb");
  // The user's Devared on the old computer: another home and another installation folder.
  const QString oldData = m.path("gammel/home/.local/share/Grenvik_Tavlund_AS/Tavlund Devared");
  {
    // Pointing XDG_DATA_HOME at the old home makes GetFakturaDataDir return the old data folder;
    // the assert confirms it.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m.path("gammel/home/.local/share").toUtf8());
    ASSERT_EQ(GetFakturaDataDir(), oldData);
    m.family("TLFaktura_InstallDir", m.path("gammel/devared"));
    m.machine.writeFile("gammel/devared/devared", "gammelt program");
    m.machine.writeFile("gammel/devared/Postnummer.txt", "gamle postnumre");
    m.sqliteDatabase("gammel/devared/Data2000.mdb", "gammel lokal");
    m.machine.writeFile("gammel/home/.local/share/Grenvik_Tavlund_AS/Tavlund Devared/Devared.INI", "[gammel]");
    m.sqliteDatabase("gammel/home/.local/share/Grenvik_Tavlund_AS/Tavlund Devared/Data2000.mdb", "gamle fakturaer");
    Windowless old;
    old.backedUp(Product::Devared, archive);
    // Both settings are put back so the restore below runs against this machine's folders.
    qputenv("XDG_DATA_HOME", dataHome);
    m.family("TLFaktura_InstallDir", m.path("devared"));
  }
  // Other readers of the archive still see plain members.
  EXPECT_TRUE(zipMembers(archive).contains(oldData + "/Devared.INI")) << zipMembers(archive).join("|");

  Windowless s;
  EXPECT_EQ(s.restore(Product::Devared, archive), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(readFile(m.path("devared/Postnummer.txt")), "gamle postnumre");
  EXPECT_EQ(Machine::sqliteValue(m.path("devared/Data2000.mdb")), "gammel lokal");
  // The old program file is not restored; "innhold av devared" is what installDevared wrote here.
  EXPECT_EQ(readFile(m.path("devared/devared")), "innhold av devared");
  EXPECT_EQ(readFile(data + "/Devared.INI"), "[gammel]");
  EXPECT_EQ(Machine::sqliteValue(data + "/Data2000.mdb"), "gamle fakturaer");

  // An archive that records no installation folder: its data folder is still known by its name, the
  // rest stays out as before.
  m.machine.writeFile("devared/Postnummer.txt", "nye postnumre");
  QFile::remove(data + "/Devared.INI");
  writeArchive(m.path("uten.tfb"), {{m.path("gammel/devared"), "*.txt"}, {oldData, "*.INI"}},
               archive::StorePath::FullPathWithDrive);
  EXPECT_EQ(s.restore(Product::Devared, m.path("uten.tfb")),
            QStringList{tlbackup::kRestoreDone +
                        "\n\nÉn fil i sikkerhetskopien lå utenfor mappene til Tavlund Devared og ble ikke lagt "
                        "tilbake: \"" +
                        m.path("gammel/devared/Postnummer.txt") + "\"."});
  EXPECT_EQ(readFile(data + "/Devared.INI"), "[gammel]");
  EXPECT_EQ(readFile(m.path("devared/Postnummer.txt")), "nye postnumre");
}

// An empty archive, or one that writes no file, must end in a failure that says so rather than
// kRestoreDone.
TEST(RestoreTest, DevaredRestoreThatWritesNothingSaysSo) {
  Machine m;
  m.installDevared();
  Windowless s;
  writeArchive(m.path("tom.tfb"), {});
  QStringList texts = s.restore(Product::Devared, m.path("tom.tfb"));
  EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone)) << texts.join("|");
  EXPECT_EQ(s.failure, "Sikkerhetskopien \"" + m.path("tom.tfb") + "\" er tom. Ingen filer er lagt tilbake.");

  // Only a file elsewhere and a link into Devared's folder: nothing is written, and both are named.
  QProcess python;
  // Writes a member that is a Unix symbolic link pointing to /etc/passwd, then a plain file
  // outside Devared's folders.
  python.start("python3", {"-c",
                           "import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                           "i = zipfile.ZipInfo(sys.argv[2]); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                           "z.writestr(i, '/etc/passwd')\n"
                           "z.writestr(sys.argv[3], 'annet')\n",
                           m.path("lenke.tfb"), m.path("devared/lenke"), m.path("annet/a.txt")});
  ASSERT_TRUE(python.waitForFinished(20000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  texts = s.restore(Product::Devared, m.path("lenke.tfb"));
  EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone)) << texts.join("|");
  // With nothing written, the failure states that and names both the outside member and the link.
  EXPECT_EQ(s.failure, "Ingen filer fra sikkerhetskopien \"" + m.path("lenke.tfb") +
                           "\" er lagt tilbake.\n\nÉn fil i sikkerhetskopien lå utenfor mappene til Tavlund Devared "
                           "og ble ikke lagt tilbake: \"" +
                           m.path("annet/a.txt") +
                           "\".\n\nÉn fil i sikkerhetskopien er en symbolsk lenke og ble ikke lagt tilbake: \"" +
                           m.path("devared/lenke") + "\".");
  // Neither a file nor a dangling link may exist at the link member's place.
  EXPECT_FALSE(QFileInfo(m.path("devared/lenke")).exists() || QFileInfo(m.path("devared/lenke")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(m.path("annet/a.txt")));
}

// A documents subfolder replaced by a link to an outside folder must stop the restore before
// anything is written through the link.
TEST(RestoreTest, DocumentsNeverGoThroughALinkedFolder) {
  Machine m;
  m.installTotal();
  m.machine.writeFile("docs/arkiv/brev.txt", "brev");
  Windowless s;
  s.backedUp(Product::Total, m.path("kopi.ttb"));
  QDir(m.path("docs/arkiv")).removeRecursively();
  QDir().mkpath(m.path("utenfor"));
  ASSERT_TRUE(QFile::link(m.path("utenfor"), m.path("docs/arkiv")));

  const QStringList texts = s.restore(Product::Total, m.path("kopi.ttb"));
  EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone));
  EXPECT_TRUE(s.failure.contains("symbolsk lenke")) << s.failure;
  EXPECT_TRUE(QDir(m.path("utenfor")).isEmpty());
}

// The files below folder whose names start with prefix, relative to folder.
QStringList filesStartingWith(const QString& folder, const QString& prefix) {
  // Returns paths relative to folder; hidden files count, so leftover ".tlzip-" staging files are
  // found.
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    if (it.fileName().startsWith(prefix)) found << it.filePath().mid(folder.size() + 1);
  }
  return found;
}

// Tavlund Total with two documents, backed up into "kopi.ttb"; then its database changes.
QString backedUpTotalWithDocuments(Machine& m, std::optional<Windowless>& s) {
  // The Windowless is built only after installTotal, which the optional parameter allows; the
  // caller keeps it alive.
  m.installTotal();
  m.machine.writeFile("docs/brev.txt", "brev");
  m.machine.writeFile("docs/arkiv/notat.txt", "notat");
  s.emplace();
  const QString archive = m.path("kopi.ttb");
  s->backedUp(Product::Total, archive);
  // The name change after the backup lets callers see whether a RESTORE ran.
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Endret'");
  return archive;
}

// A crafted Total archive with a link member and a member stored below it: both are left out and
// named, while the database and brev.txt are restored.
TEST(RestoreTest, ACraftedTotalArchiveSaysWhatItLeavesOutAtALink) {
  Machine m;
  m.installTotal();
  Windowless s;
  s.backedUp(Product::Total, m.path("kopi.ttb"));
  mssql::execScript(kInstance, "tl2002", "UPDATE kontakt SET navn = N'Endret'");
  QDir().mkpath(m.path("utenfor"));
  // A link to a folder outside, then a member stored under the link's name.
  QProcess python;
  // The archive gets the server's real backup at the root, a symbolic link "lenke" pointing at the
  // outside folder, "lenke/ut.txt", and a plain document.
  python.start("python3",
               {"-c",
                "import sys, zipfile\n"
                "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                "z.write(sys.argv[2], 'TLTBase.mdf')\n"
                "i = zipfile.ZipInfo('lenke'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                "z.writestr(i, sys.argv[3])\n"
                "z.writestr('lenke/ut.txt', 'ut')\n"
                "z.writestr('brev.txt', 'brev')\n",
                m.path("laget.ttb"), mssql::instanceFolder(kInstance) + "/Backup/TLTBase.mdf", m.path("utenfor")});
  ASSERT_TRUE(python.waitForFinished(20000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

  EXPECT_EQ(s.restore(Product::Total, m.path("laget.ttb")),
            QStringList{tlbackup::kRestoreDone +
                        "\n\nÉn fil i sikkerhetskopien er en symbolsk lenke og ble ikke lagt tilbake: \"lenke\"."
                        "\n\nÉn fil i sikkerhetskopien ligger under en symbolsk lenke og ble ikke lagt tilbake: "
                        "\"lenke/ut.txt\"."});
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
  EXPECT_EQ(readFile(m.path("docs/brev.txt")), "brev");
  // Neither a file nor a link named "lenke" may appear, and nothing may be written into the folder
  // the link pointed at.
  EXPECT_FALSE(QFileInfo::exists(m.path("docs/lenke")) || QFileInfo(m.path("docs/lenke")).isSymLink());
  EXPECT_TRUE(QDir(m.path("utenfor")).isEmpty());
}

// Devared with its invoices beside the program ("sikret"), backed up into "kopi.tfb"; gives the database.
QString backedUpDevaredWithInvoices(Machine& m, std::optional<Windowless>& s) {
  // Puts the "sikret" database beside the program, backs it up with a freshly built Windowless,
  // and returns its path.
  m.installDevared();
  const QString database = m.sqliteDatabase("devared/Data2000.mdb", "sikret");
  s.emplace();
  s->backedUp(Product::Devared, m.path("kopi.tfb"));
  return database;
}

// When one member cannot go to its place, the restore stops before anything is put in place, even
// though earlier members such as the database are readable.
TEST(RestoreTest, ADevaredRestoreThatStopsOnALaterMemberChangesNothing) {
  Machine m;
  std::optional<Windowless> windowless;
  const QString database = backedUpDevaredWithInvoices(m, windowless);
  Windowless& s = *windowless;
  {
    auto db = data::SqliteConnection::open(database);
    db->exec("UPDATE t SET navn = 'nyere'");
  }
  m.machine.writeFile("devared/Postnummer.txt", "nyere");
  // The archive's last member cannot go to its place: the invoice database comes first in it.
  QFile::remove(m.path("devared/eksport/faktura 1.pdf"));
  QDir().mkpath(m.path("devared/eksport/faktura 1.pdf/mappe"));

  const QStringList texts = s.restore(Product::Devared, m.path("kopi.tfb"));
  EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone));
  EXPECT_TRUE(s.failure.contains(m.path("devared/eksport/faktura 1.pdf"))) << s.failure;
  EXPECT_TRUE(s.failure.contains("Ingenting er lagt tilbake: filene til Tavlund Devared er som før.")) << s.failure;
  EXPECT_EQ(Machine::sqliteValue(database), "nyere");
  EXPECT_EQ(readFile(m.path("devared/Postnummer.txt")), "nyere");
  // The staged copies written beside their places must be removed when the restore stops.
  EXPECT_TRUE(filesStartingWith(m.path("devared"), ".tlzip-").isEmpty());
}

// A write-ahead log holding a committed row, left by a writer that died, must be merged into its
// database when a restore stops early, not deleted.
TEST(RestoreTest, ALogOfCommittedRowsLeftByADeadWriterIsBroughtIntoItsDatabaseNotDeleted) {
  Machine m;
  std::optional<Windowless> windowless;
  const QString database = backedUpDevaredWithInvoices(m, windowless);
  Windowless& s = *windowless;
  // Another program switched the invoice database to a write-ahead log, committed a voucher and died.
  QProcess python;
  // wal_autocheckpoint=0 keeps the committed row only in the "-wal" file, and os._exit ends the
  // process without closing the connection.
  python.start("python3", {"-c",
                           "import os, sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "c.execute('PRAGMA journal_mode=WAL')\n"
                           "c.execute('PRAGMA wal_autocheckpoint=0')\n"
                           "c.execute(\"INSERT INTO t (navn) VALUES ('bilag 1001')\")\n"
                           "os._exit(0)\n",
                           database});
  ASSERT_TRUE(python.waitForFinished(20000));
  ASSERT_GT(QFileInfo(database + "-wal").size(), 0);
  // The restore then stops before it puts anything in place.
  QFile::remove(m.path("devared/Postnummer.txt"));
  QDir().mkpath(m.path("devared/Postnummer.txt/mappe"));

  EXPECT_FALSE(s.restore(Product::Devared, m.path("kopi.tfb")).contains(tlbackup::kRestoreDone));
  EXPECT_TRUE(s.failure.contains("Ingenting er lagt tilbake")) << s.failure;
  const auto count = [&] {
    return data::SqliteConnection::open(database)
        ->query("SELECT count(*) FROM t WHERE navn = 'bilag 1001'")
        .rows.value(0)
        .value(0)
        .toInt();
  };
  // The row is still readable after the failed restore, so the log was not thrown away.
  EXPECT_EQ(count(), 1) << "the committed voucher is kept";
  EXPECT_EQ(Machine::integrity(database), "ok");

  // Once the restore can go through, the database is the backup's, with no log of the old one beside it.
  QDir(m.path("devared/Postnummer.txt")).removeRecursively();
  EXPECT_EQ(s.restore(Product::Devared, m.path("kopi.tfb")), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(Machine::sqliteValue(database), "sikret");
  for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(QFileInfo::exists(database + suffix)) << suffix;
}

TEST(RestoreTest, InstallationFilesAsInTheBackupAreLeftAloneAndOneThatDiffersMustBeWritable) {
  Machine m;
  m.installDevared();
  // The invoice database lives in the user's data folder, so a restore can succeed with the
  // installation folder unwritable.
  Machine::useLocalDatabase(false);  // the invoices in the user's data folder
  const QString data = GetFakturaDataDir();
  // sqliteDatabase takes a path relative to the machine's root, so the root prefix and its slash
  // are cut off.
  const QString database = m.sqliteDatabase(data.mid(m.machine.root().size() + 1) + "/Data2000.mdb", "sikret");
  Windowless s;
  s.backedUp(Product::Devared, m.path("kopi.tfb"));
  const auto changeInvoices = [&] { data::SqliteConnection::open(database)->exec("UPDATE t SET navn = 'nyere'"); };
  // The installation folder is not the user's to write (here: immutable, as root is refused too).
  struct Unlock {
    QString folder;
    ~Unlock() { setImmutable(folder, false); }
  } unlock{m.path("devared")};
  changeInvoices();
  if (!setImmutable(m.path("devared"), true)) GTEST_SKIP() << "a folder cannot be made immutable here";

  // Installation files identical to the backup's are not rewritten, so the immutable folder does
  // not stop the restore.
  EXPECT_EQ(s.restore(Product::Devared, m.path("kopi.tfb")), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(Machine::sqliteValue(database), "sikret");

  // A file of the installation that differs from the backup's and cannot be written: nothing is replaced.
  setImmutable(m.path("devared"), false);
  m.machine.writeFile("devared/Postnummer.txt", "endret");
  setImmutable(m.path("devared"), true);
  changeInvoices();
  EXPECT_FALSE(s.restore(Product::Devared, m.path("kopi.tfb")).contains(tlbackup::kRestoreDone));
  EXPECT_TRUE(s.failure.contains(m.path("devared/Postnummer.txt"))) << s.failure;
  EXPECT_TRUE(s.failure.contains("Ingenting er lagt tilbake")) << s.failure;
  // The invoices keep "nyere": one unwritable installation file stops the whole restore before
  // anything changes.
  EXPECT_EQ(Machine::sqliteValue(database), "nyere");
  EXPECT_EQ(readFile(m.path("devared/Postnummer.txt")), "endret");
}

// Each way the documents folder can refuse one member must stop the restore with nothing changed:
// database, documents and staging files alike.
TEST(RestoreTest, TotalRestoreWhoseDocumentsCannotGoBackChangesNothing) {
  Machine m;
  std::optional<Windowless> windowless;
  const QString archive = backedUpTotalWithDocuments(m, windowless);
  Windowless& s = *windowless;
  m.machine.writeFile("docs/ny.txt", "ny");

  const struct {
    const char* name;
    // Returns false when this machine cannot create the condition; the case is then skipped.
    std::function<bool()> block;  // makes the documents folder unable to take one member; false: cannot here
    const char* member;           // what the message names
  } cases[] = {
      {"a subfolder that is a link",
       [&] {
         QDir(m.path("docs/arkiv")).removeRecursively();
         QDir().mkpath(m.path("utenfor"));
         return QFile::link(m.path("utenfor"), m.path("docs/arkiv"));
       },
       "arkiv/notat.txt"},
      {"a folder where the archive has a file", [&] { return QDir().mkpath(m.path("docs/brev.txt/mappe")); },
       "brev.txt"},
      {"a file where the archive has a folder", [&] { return !m.machine.writeFile("docs/arkiv", "fil").isEmpty(); },
       "arkiv"},
      // The file could be written beside, but not replaced.
      {"an immutable document",
       [&] {
         m.machine.writeFile("docs/brev.txt", "låst");
         return setImmutable(m.path("docs/brev.txt"), true);
       },
       "brev.txt"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh documents folder and an empty outside folder.
    QDir(m.path("docs")).removeRecursively();
    QDir(m.path("utenfor")).removeRecursively();
    m.machine.writeFile("docs/ny.txt", "ny");
    // A case that cannot be created here is reported on stdout and skipped rather than failed.
    if (!c.block()) {
      std::printf("%s: cannot be made here, left out\n", c.name);
      continue;
    }
    const QStringList texts = s.restore(Product::Total, archive);
    // Unlocked straight after the restore, before the checks, so the next case can remove the
    // documents folder.
    setImmutable(m.path("docs/brev.txt"), false);
    EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone)) << c.name;
    EXPECT_TRUE(s.failure.contains(c.member)) << c.name << ": " << s.failure;
    EXPECT_TRUE(s.failure.contains("Ingenting er lagt tilbake")) << c.name << ": " << s.failure;
    EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Endret") << c.name;
    // ny.txt is not in the archive; it must survive, because nothing was put in place.
    EXPECT_EQ(readFile(m.path("docs/ny.txt")), "ny") << c.name;
    EXPECT_TRUE(filesStartingWith(m.path("docs"), ".tlzip-").isEmpty()) << c.name;
    EXPECT_TRUE(QDir(m.path("utenfor")).isEmpty()) << c.name;
    EXPECT_FALSE(s.busy.busy);
  }
}

// After the database is restored, a document that cannot be moved from its staged copy to its
// place must be named, while the others stay in place.
TEST(RestoreTest, DocumentsThatCannotBePutInPlaceAfterTheDatabaseAreNamed) {
  Machine m;
  std::optional<Windowless> windowless;
  const QString archive = backedUpTotalWithDocuments(m, windowless);
  Windowless& s = *windowless;
  QDir(m.path("docs")).removeRecursively();
  QDir().mkpath(m.path("docs"));

  // Once the documents wait beside their places, another program takes the place of one of them.
  s.busy.onProgress = [&](double percent) {
    if (percent >= 100 && !filesStartingWith(m.path("docs"), ".tlzip-").isEmpty())
      QDir().mkpath(m.path("docs/brev.txt/mappe"));
  };
  const QStringList texts = s.restore(Product::Total, archive);
  EXPECT_FALSE(texts.contains(tlbackup::kRestoreDone));
  // The message says the database was restored and names the one document that was not.
  EXPECT_EQ(s.failure, "Databasen er lagt tilbake, men 1 dokument ble ikke lagt tilbake i \"" + m.path("docs") +
                           "\": \"brev.txt\".");
  EXPECT_EQ(m.scalar("tl2002", "SELECT navn FROM kontakt"), "Åse Ødegård");
  EXPECT_EQ(readFile(m.path("docs/arkiv/notat.txt")), "notat");
  EXPECT_TRUE(filesStartingWith(m.path("docs"), ".tlzip-").isEmpty());
  // The folder is recorded even though one document failed, because the database has been
  // replaced.
  EXPECT_EQ(m.scalar("tl2002", "SELECT info FROM tl_system WHERE beskrivelse = 'DokumentKatalog'"), m.path("docs"));
  EXPECT_FALSE(s.busy.busy);
}

// The child process of the test below: switches Tavlund Total's database to single-user as a Total
// restore does, says so and waits to be killed.
void holdSingleUserUntilKilled(const QStringList& total) {
  ASSERT_EQ(total.size(), 3);
  const tlbackup::DatabaseProduct product{Product::Total, total[0], total[1], total[2], true};
  // The switch is made through a connection to the master database, using the product built from
  // the three values the parent passed.
  auto master = mssql::openConnection(tlbackup::masterConnectionString(product));
  tlbackup::SingleUserSwitch singleUser(*master, product);
  std::puts("single-user");
  std::fflush(stdout);
  QThread::sleep(60);
}

// The same test binary serves as both parent and child; the environment variable selects the child
// role.
TEST(RestoreTest, AKilledTotalRestoreDoesNotLockOutTheNextScheduledBackup) {
  if (qEnvironmentVariableIsSet("TLBACKUP_TEST_TOTAL"))
    return holdSingleUserUntilKilled(qEnvironmentVariable("TLBACKUP_TEST_TOTAL").split('\n'));
  Machine m;
  m.installTotal();
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  const tlbackup::DatabaseProduct total = Windowless().found.total;
  QProcess restore;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Passes connection string, database and server, separated by newlines, for the child to split.
  env.insert("TLBACKUP_TEST_TOTAL", total.connectionString + '\n' + total.database + '\n' + total.server);
  restore.setProcessEnvironment(env);
  restore.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=RestoreTest.AKilledTotalRestoreDoesNotLockOutTheNextScheduledBackup"});
  QByteArray said;
  while (!said.contains("single-user\n") && restore.waitForReadyRead(20000)) said += restore.readAllStandardOutput();
  ASSERT_TRUE(said.contains("single-user\n")) << said.toStdString();
  // Tavlund Total is started meanwhile: in single-user mode it is the one user let in.
  QProcess holder;
  holder.start(SESSION_HELPER, {total.connectionString});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  ASSERT_EQ(holder.readLine().trimmed(), "ready");

  const QStringList scheduled{"tlbackup", "MAAL=" + m.path("natt.ttb"), "PROG=TLT", "OVERSKRIV"};
  // While the restore runs, a scheduled backup is refused and says why.
  testing::internal::CaptureStderr();
  // The scheduled run fails, and its stderr names the database and SINGLE_USER rather than saying
  // the database was not found.
  EXPECT_EQ(detectedWindow(scheduled)->exitCode(), TfrmMain::kExitFailed);
  const QString refused = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(refused.contains("\"tl2002\"") && refused.contains("SINGLE_USER")) << refused;
  EXPECT_FALSE(refused.contains("ble ikke funnet")) << refused;

  // The restore is killed, and the computer restarted (which empties the temporary folder); the next
  // scheduled backup opens the database to everybody again.
  restore.kill();
  restore.waitForFinished();
  // Emptying the temporary folder simulates a restart; the next scheduled run still restores
  // multi-user mode without it.
  QDir(m.path("tmp")).removeRecursively();
  QDir().mkpath(m.path("tmp"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(detectedWindow(scheduled)->exitCode(), TfrmMain::kExitOk);
  const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(err.isEmpty()) << err;
  // The backup's first member is the database file, so this backup really reached the database.
  EXPECT_EQ(zipMembers(m.path("natt.ttb")).value(0), "TLTBase.mdf");
  EXPECT_NO_THROW(mssql::openConnection(total.connectionString)->query("SELECT navn FROM kontakt"));
  // No run record is left over after the scheduled backup.
  EXPECT_TRUE(QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  holder.write("exec UPDATE kontakt SET navn = N'Etter'\n");
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  // The helper, connected since before, can write again.
  EXPECT_TRUE(holder.readLine().startsWith("ok"));
  holder.closeWriteChannel();
  holder.waitForFinished(5000);
}

// User files whose names look like leftover temporaries of a dead process must not be removed;
// they must be archived and restored like any other file.
TEST(LeftoversTest, TheUsersFilesNamedLikeTemporariesAreKeptAndArchived) {
  Machine m;
  m.installTotal();
  m.installDevared();
  Windowless s;
  // The process ID of a process that has already ended, so names containing it look like leftovers
  // of a dead run.
  QProcess gone;
  gone.start("true");
  ASSERT_TRUE(gone.waitForStarted());
  const QString dead = QString::number(gone.processId());
  ASSERT_TRUE(gone.waitForFinished());
  // Names a temporary of ours once had, with the number of a process that no longer runs.
  const QStringList names{"Regnskap.part-2023", "Tilbud.part-41234.backup", "Kapittel.part-55555.pdf",
                          ".tlzip-" + dead + "-Ab12Cd", "kopi.ttb.part-" + dead};
  QStringList documents;
  // Each name appears at the top of the documents folder and in a nested folder.
  for (const QString& name : names) documents << name << "arkiv/2024/" + name;
  for (const QString& name : documents) m.machine.writeFile("docs/" + name, "dokument");
  for (const QString& name : names) {
    m.machine.writeFile("devared/eksport/" + name, "dokument");
    m.machine.writeFile("Backup/" + name, "dokument");
  }

  s.backedUp(Product::Total, m.path("Backup/kopi.ttb"));
  QStringList members = zipMembers(m.path("Backup/kopi.ttb"));
  members.sort();
  // The Total archive holds exactly the documents plus its database member.
  QStringList expected = documents + QStringList{"TLTBase.mdf"};
  expected.sort();
  EXPECT_EQ(members, expected);
  s.backedUp(Product::Devared, m.path("Backup/kopi.tfb"));
  // Devared members are stored by full path, so each name is looked for under the export folder's
  // absolute path.
  for (const QString& name : names)
    EXPECT_TRUE(zipMembers(m.path("Backup/kopi.tfb")).contains(m.path("devared/eksport/" + name))) << name;
  EXPECT_EQ(s.restore(Product::Total, m.path("Backup/kopi.ttb")), QStringList{tlbackup::kRestoreDone});
  EXPECT_EQ(s.restore(Product::Devared, m.path("Backup/kopi.tfb")), QStringList{tlbackup::kRestoreDone});

  for (const QString& name : documents) EXPECT_EQ(readFile(m.path("docs/" + name)), "dokument") << name;
  for (const QString& name : names) {
    EXPECT_EQ(readFile(m.path("devared/eksport/" + name)), "dokument") << name;
    EXPECT_EQ(readFile(m.path("Backup/" + name)), "dokument") << name;
  }
}

// The child process of the test below: leaves what a killed backup and restore leave (a staging
// folder in the temporary folder, documents staged beside their places), says so and waits.
void stageAndWaitToBeKilled(const QString& archive, const QString& documents) {
  // Run in a child process that is killed: it leaves a temporary folder with a file in it, plus
  // documents staged beside their places, as a killed backup and restore do.
  const QString staging = tlbackup::makeTemporaryFolder();
  QFile big(staging + "/TLKalkBase.mdf");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write("stor");
  big.close();
  archive::ZipArchive zip;
  zip.setFileName(archive);
  zip.open();
  zip.setBaseDir(documents);
  zip.setOverwriteMode(archive::OverwriteMode::Always);
  // The database member is filtered out, so only the two documents are staged.
  zip.memberFilter = [](const archive::Member& m) { return m.name != "TLTBase.mdf"; };
  // Staging writes the ".tlzip-" copies beside their places, creating folders such as arkiv/ny as
  // needed; the result must not be empty.
  const archive::Staging staged = zip.stage(zip.plan({"*.*"}, {}));
  ASSERT_GT(staged.size(), 0);
  std::puts("staged");
  std::fflush(stdout);
  QThread::sleep(60);
}

// Leftovers of a killed run are removed at the next backup and again at the next restore, along
// with the folders made for staged files; nothing of the user's is touched.
TEST(LeftoversTest, AKilledRunsTemporariesGoAtTheNextBackupOrRestoreAndNothingElse) {
  if (qEnvironmentVariableIsSet("TLBACKUP_TEST_STAGE")) {
    const QStringList paths = qEnvironmentVariable("TLBACKUP_TEST_STAGE").split('\n');
    return stageAndWaitToBeKilled(paths.value(0), paths.value(1));
  }
  Machine m;
  m.installTotal();
  m.installPrisverk(1);
  m.machine.writeFile("docs/brev.txt", "brev");
  m.machine.writeFile("docs/arkiv/ny/notat.txt", "notat");
  Windowless s;
  s.backedUp(Product::Total, m.path("kopi.ttb"));
  // arkiv is removed so staging has to create it; the folder's absence afterwards shows the
  // cleanup removed it.
  QDir(m.path("docs/arkiv")).removeRecursively();
  const auto killedRun = [&] {
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TLBACKUP_TEST_STAGE", m.path("kopi.ttb") + '\n' + m.path("docs"));
    run.setProcessEnvironment(env);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=LeftoversTest.AKilledRunsTemporariesGoAtTheNextBackupOrRestoreAndNothingElse"});
    QByteArray said;
    while (!said.contains("staged\n") && run.waitForReadyRead(20000)) said += run.readAllStandardOutput();
    run.kill();
    run.waitForFinished();
    ASSERT_TRUE(said.contains("staged\n")) << said.toStdString();
    // The killed child left exactly one braced temporary folder, and two staged files: brev.txt
    // and arkiv/ny/notat.txt.
    ASSERT_EQ(QDir(m.path("tmp")).entryList({"{*}"}, QDir::Dirs).size(), 1);
    ASSERT_EQ(filesStartingWith(m.path("docs"), ".tlzip-").size(), 2);
  };
  const auto onlyTheUsersFilesAreLeft = [&] {
    EXPECT_TRUE(QDir(m.path("tmp")).entryList({"{*}"}, QDir::AllEntries).isEmpty());
    EXPECT_TRUE(filesStartingWith(m.path("docs"), ".tlzip-").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m.path("docs/arkiv"))) << "the folders made for staged files";
    EXPECT_EQ(readFile(m.path("docs/brev.txt")), "brev");
    EXPECT_TRUE(QDir(machine::recordsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  };

  // A backup of another product also cleans up the leftovers.
  killedRun();
  s.backedUp(Product::Prisverk, m.path("kopi.tkb"));
  onlyTheUsersFilesAreLeft();
  // A second killed run, cleaned up this time by a restore.
  killedRun();
  EXPECT_EQ(s.restore(Product::Prisverk, m.path("kopi.tkb")), QStringList{tlbackup::kRestoreDone});
  onlyTheUsersFilesAreLeft();
}

}  // namespace
