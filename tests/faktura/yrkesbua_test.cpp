/*
 * Tests importing customers and products from Yrkesbua Devared's database into the invoice
 * database. It covers three routes: calling yrkesbua::Kilde with ImporterKunder/ImporterVarer
 * directly, the TfrmImportFraYrkFakt window, and the main window's menu command. The window looks
 * for the source under the ProgramFilesDir value recorded in the machine registry. SQLite sources
 * are built with yrkesbuaDb, and Jet files are read through a separate reader. The tests check the
 * field mapping, what happens when a row or a whole file fails, and that the wait cursor is
 * cleared and the window stays usable after a failure.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>

#include "faktura/links/ImportFraYrkFakt.h"
#include "faktura/links/YrkesbuaImport.h"
#include "platform/machine/registry.h"
#include "tests/faktura/okfaktura_fixture.h"
#include "tests/fixtures/jet_files.h"
#include "tests/fixtures/qt_printers.h"

using namespace devared_test;

namespace {

// Yrkesbua Devared's database as a SQLite file with its two tables.
QString yrkesbuaDb(const QString& file, const QString& rows) {
  // Makes the parent folders, such as "Yrkesbua Devared" under the temporary dir, before the file
  // is created in them.
  QDir().mkpath(QFileInfo(file).absolutePath());
  // One script creates both tables and then runs the given INSERTs. MVA has no declared type, so
  // it can hold numbers, '' and text such as '15'.
  data::SqliteConnection::create(file)->execScript(
      "CREATE TABLE Kunderegister (Kundenr TEXT, Navn TEXT, Adresse TEXT, postnr TEXT, poststed TEXT, Telefon TEXT,"
      " Mobil TEXT, Telefax TEXT, Ref TEXT, epost TEXT, Notat TEXT, Annet TEXT);"
      "CREATE TABLE vareregister (Produktnr TEXT, Beskrivelse TEXT, Pris REAL, MVA, Lager INTEGER);" +
      rows);
  return file;
}

// The rows cover awkward input: a quote in a name, a customer number given as the integer 17, a
// row of NULLs, a row of empty strings, a NULL price, an empty MVA and a price written as text
// with a decimal comma.
const char* kRader =
    "INSERT INTO Kunderegister VALUES ('K1', 'O''Brien AS', 'Kaia 2', '5003', 'Bergen', '55 00 00 00', '',"
    " '55 00 00 01', 'Per', 'post@obrien.no', 'Betaler sent', 'x'),"
    " (17, 'Ola', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
    " ('K3', 'Kari', '', '', '', '', '900 00 000', '', '', '', '', '');"
    "INSERT INTO vareregister VALUES ('V1', 'Rør', 12.5, 25, 3), ('V2', 'Uten pris', NULL, '', 0),"
    " ('V3', 'Tekstpris', '7,5', '15', 0);";

QStringList rows(data::Connection& db, const QString& sql) { return rader(db, sql); }

// Mobil is wrapped in brackets so a stored blank is visible. An empty or NULL Mobil comes out as
// "[ ]", as the expectations below show.
const char* kKunder =
    "SELECT BedriftID, KundeNr, Kunde, Adresse1, PostNr, Sted, Telefon, Faks, '[' || Mobil || ']', Email, Referanse,"
    " Betalingsbet, Merknad FROM Kunde ORDER BY KundeID";
// Ordered by VareID, so the rows come back in import order.
const char* kVarer = "SELECT BedriftID, VareNr, Beskrivelse, Pris, Mva FROM Vare ORDER BY VareID";

}  // namespace

TEST(Yrkesbua, CustomersAndProductsFromASqliteSource) {
  FakturaDb db{QString()};
  const QString file = yrkesbuaDb(db.dir.filePath("Yrkesbua Devared/data.mdb"), kRader);
  yrkesbua::Kilde kilde(file);
  yrkesbua::ImporterKunder(kilde, *db.db);
  yrkesbua::ImporterVarer(kilde, *db.db);
  // Customers get BedriftID 1 and the payment term "Netto pr. 10dg.". Ref goes to Referanse, Notat
  // to Merknad and Telefax to Faks, and Annet ('x') is not carried over.
  EXPECT_EQ(
      rows(*db.db, kKunder),
      (QStringList{"1|K1|O'Brien AS|Kaia 2|5003|Bergen|55 00 00 00|55 00 00 01|[ ]|post@obrien.no|Per|Netto pr. 10dg.|"
                   "Betaler sent",
                   "1|17|Ola||||||[ ]|||Netto pr. 10dg.|", "1|K3|Kari||||||[900 00 000]|||Netto pr. 10dg.|"}));
  // Products get BedriftID 0. The NULL price and the empty MVA become NULL, and the text price
  // '7,5' becomes 7.5.
  EXPECT_EQ(rows(*db.db, kVarer),
            (QStringList{"0|V1|Rør|12.5|25", "0|V2|Uten pris|NULL|NULL", "0|V3|Tekstpris|7.5|15"}));

  // Importing twice stores everything twice.
  yrkesbua::ImporterVarer(kilde, *db.db);
  // The second import does not check for existing rows, so three products become six.
  EXPECT_EQ(rows(*db.db, kVarer).size(), 6);
}

TEST(Yrkesbua, AJetSourceIsReadThroughTheJetReader) {
  DevaredMachine m;  // the reader beside the program
  FakturaDb db{QString()};
  const QString file = db.dir.filePath("data.mdb");
  QFile::copy(fixtures::kJetTestFile, file);
  yrkesbua::Kilde kilde(file);
  // Row 0, column 5 of the fixture's DateTest table reads back "Hello", which shows the Jet reader
  // opened the file.
  EXPECT_EQ(kilde.tabell("DateTest").rows.value(0).value(5).toString(), "Hello");
  // That file has none of Yrkesbua Devared's tables: the import says so and stores nothing.
  EXPECT_THROW(yrkesbua::ImporterKunder(kilde, *db.db), data::DbError);
  EXPECT_EQ(rows(*db.db, kKunder).size(), 0);
  // A file that does not exist fails already when the Kilde is constructed.
  EXPECT_THROW(yrkesbua::Kilde(db.dir.filePath("mangler.mdb")), data::DbError);
}

TEST(Yrkesbua, WindowFindsTheSourceImportsWhatIsTickedAndReportsFailures) {
  DevaredMachine m;
  FakturaDb db{QString()};
  TfrmImportFraYrkFakt window(nullptr, db.db.get());
  // Both boxes start unticked, so a bare OK imports nothing.
  EXPECT_EQ(window.windowTitle(), "Import");
  EXPECT_FALSE(window.chkKunder()->isChecked());
  EXPECT_FALSE(window.chkVarer()->isChecked());
  auto* ok = window.findChild<QPushButton*>("btnOk");

  ok->click();  // no program-files folder recorded
  EXPECT_EQ(m.dialogs.lastText(), "Kan ikke importere.\nFinner ikke Yrkesbua Devared på maskinen.");

  machine::RegistryKey reg(machine::RootKey::LocalMachine);
  reg.openKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", true);
  reg.writeString("ProgramFilesDir", m.machine.path("Program Files"));
  // ProgramFilesDir now points at a folder that has no Yrkesbua Devared inside it, so the same
  // message comes back.
  EXPECT_EQ(TfrmImportFraYrkFakt::GetProgramFilesFolder(), m.machine.path("Program Files"));
  ok->click();
  EXPECT_EQ(m.dialogs.lastText(), "Kan ikke importere.\nFinner ikke Yrkesbua Devared på maskinen.");

  // The folder and file names differ in case from the ones used above. V4 has the text price
  // 'tolv', and V5 comes after it.
  yrkesbuaDb(m.machine.path("Program Files/yrkesbua devared/DATA.MDB"),
             QString::fromUtf8(kRader) +
                 "INSERT INTO vareregister VALUES ('V4', 'Feil', 'tolv', 25, 0), ('V5', 'Etter', 1, 25, 0);");
  m.dialogs.clear();
  ok->click();  // nothing ticked
  EXPECT_EQ(m.dialogs.texts(), QStringList{"Importen er ferdig."});
  EXPECT_EQ(rows(*db.db, kKunder).size() + rows(*db.db, kVarer).size(), 0);

  window.chkKunder()->setChecked(true);
  window.chkVarer()->setChecked(true);
  m.dialogs.clear();
  ok->click();
  // The first message is the failure from the product step and the second is the closing notice;
  // the customer step produced no message.
  ASSERT_EQ(m.dialogs.texts().size(), 2);
  EXPECT_TRUE(m.dialogs.texts()[0].startsWith("TfrmImportFraYrkFakt::btnOkClick: "))
      << m.dialogs.texts()[0].toStdString();
  EXPECT_TRUE(m.dialogs.texts()[0].endsWith("('tolv'). ")) << m.dialogs.texts()[0].toStdString();
  EXPECT_EQ(m.dialogs.texts()[1], "Importen er ferdig.");
  // All three customers are stored. Only V1 to V3 of the products are kept: the import stops at
  // V4, so V5 is never stored, and the rows before V4 stay.
  EXPECT_EQ(rows(*db.db, kKunder).size(), 3);
  EXPECT_EQ(rows(*db.db, kVarer),
            (QStringList{"0|V1|Rør|12.5|25", "0|V2|Uten pris|NULL|NULL", "0|V3|Tekstpris|7.5|15"}));
  // The override cursor is cleared even though a step failed.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Yrkesbua, MenuCommandOpensTheWindowModalAndFreesIt) {
  DevaredWindow w;
  ASSERT_TRUE(w.start());
  // Triggers the menu action, then closes the modal dialog with its btnLukk from inside the modal
  // loop. The return value is the dialog's class name.
  const QString seen = onModal([&] { w.action("mnuImportFraYrkesbuaFaktura")->trigger(); },
                               [](QDialog* dialog) { dialog->findChild<QPushButton*>("btnLukk")->click(); });
  EXPECT_EQ(seen, "TfrmImportFraYrkFakt");
  // After closing, no dialog is left as a child of the main window.
  EXPECT_TRUE(w.frmHoved->findChildren<QDialog*>().isEmpty());
}

TEST(Yrkesbua, AJetFileTheReaderCannotReadOrOpenIsReportedAsThatStepsFailure) {
  DevaredMachine m;
  FakturaDb db{QString()};
  machine::RegistryKey reg(machine::RootKey::LocalMachine);
  reg.openKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", true);
  reg.writeString("ProgramFilesDir", m.machine.path("Program Files"));
  const QString source =
      fixtures::jetFileCopy(m.machine.path("Program Files/Yrkesbua Devared/data.mdb"), /*damaged=*/false);
  TfrmImportFraYrkFakt window(nullptr, db.db.get());
  window.chkKunder()->setChecked(true);
  auto* ok = window.findChild<QPushButton*>("btnOk");

  // An intact file opens; reading a table it lacks fails in the reader: the import's report.
  ok->click();
  ASSERT_EQ(m.dialogs.texts().size(), 2);
  // The intact file opens, but it has no Kunderegister table. The reader's message carries the
  // file path, the import reports it under the step's name, and the closing notice still follows.
  EXPECT_EQ(m.dialogs.texts()[0],
            "TfrmImportFraYrkFakt::btnOkClick: " + source + ": Finner ikke tabellen Kunderegister. ");
  EXPECT_EQ(m.dialogs.texts()[1], "Importen er ferdig.");

  // One byte that makes the library loop while it opens the file: the reader is stopped, and the
  // standard error dialog shows its message; nothing is imported and Devared lives on.
  fixtures::jetFileCopy(source, /*damaged=*/true);
  fixtures::PlainMemoryForTheReader plain;
  m.dialogs.clear();
  ok->click();
  // Exactly one dialog, an error, appears this time; unlike the case above, no "Importen er
  // ferdig." follows.
  ASSERT_EQ(m.dialogs.shown().size(), 1);
  EXPECT_EQ(m.dialogs.shown()[0].kind, ui::ShownDialog::Kind::Error);
  EXPECT_TRUE(m.dialogs.texts()[0].startsWith(source + ": ")) << m.dialogs.texts()[0].toStdString();
  // Either message is accepted, depending on whether the time limit or the reader's stop is
  // reached first.
  EXPECT_TRUE(m.dialogs.texts()[0].contains("Lesingen ble stoppet etter 10 sekunder.") ||
              m.dialogs.texts()[0].contains("Leseren av Access-filer stoppet uventet"))
      << m.dialogs.texts()[0].toStdString();
  EXPECT_EQ(rows(*db.db, kKunder).size(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // Nothing is stored, the cursor is cleared and the window can still be used.
  EXPECT_TRUE(window.isEnabled());
}
