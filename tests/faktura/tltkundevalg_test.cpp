/*
 * Tests the customer picker that lists contacts from Tavlund Total's register by category and, on
 * OK, copies one contact into the six customer fields of invoice voucher 1. Each test builds a
 * Kontakter fixture, adds categories and contacts, calls start() to connect the module, and then
 * opens the picker through picker(), which shares the fixture's voucher dataset and its editing
 * flag. The tests check what the grid and category box show, and compare the voucher's fields with
 * kForOk to show whether anything was written. They also check the voucher's edit state and which
 * messages the scripted dialog service collected.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "faktura/invoicing/okFaktura.h"
#include "faktura/links/DataBaseModul.h"
#include "faktura/links/formTLTKundevalg.h"
#include "platform/data/dataset.h"
#include "platform/machine/roots.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/okfaktura_fixture.h"
#include "tests/fixtures/shown_texts.h"
#include "tests/fixtures/tavlund_total.h"
#include "tests/fixtures/temp_machine.h"

using namespace devared_test;

namespace {

// Tavlund Total installed with its contact register, Devared's module connected to it, and an
// invoice database whose voucher 1 is the current voucher.
struct Kontakter {
  // Gives the fixture its own machine folder; the constructor points the program file into it
  // before Tavlund Total is installed there.
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  // Routes every message box raised while the fixture lives to `dialogs`, so tests can read the
  // texts instead of blocking on a real box.
  ui::ScopedDialogs scope{dialogs};
  fixtures::TavlundTotalDb total;
  FakturaDb faktura;
  // Declared after `faktura`, so the invoice database exists by the time the dataset is
  // constructed from its connection.
  data::Dataset bilag{faktura.db.get()};
  // Read through a lambda in mottak() each time the picker asks, so a test can change it between
  // pickers without building a new fixture.
  bool redigering = true;
  // Filled in by TDBModule's constructor, which takes it by reference; start() asserts it came
  // back true.
  bool tilkoblet = false;
  std::unique_ptr<TDBModule> module;

  // The default categories are added in this order, so the tests refer to Leverandører, kunder and
  // Andre by the ids 1, 2 and 3.
  explicit Kontakter(const QStringList& kategorier = {"Leverandører", "kunder", "Andre"}) {
    ::machine::setProgramFileForTesting(machine.path("devared/devared"));
    total.install(machine);
    for (const QString& k : kategorier) total.addKategori(k);
    // Limits the voucher dataset to the row with FakturaID 1, which felter() and the tests read.
    bilag.setTableName("Devared", "FakturaID");
    bilag.setFilter("FakturaID = 1");
    bilag.setFiltered(true);
    bilag.open();
  }
  ~Kontakter() {
    // Releases the module explicitly, before the program file is reset and before the members
    // declared above it are destroyed.
    module.reset();
    ::machine::setProgramFileForTesting({});
  }
  void start() {
    // start() must come before picker(), which dereferences `module`.
    module = std::make_unique<TDBModule>(tilkoblet);
    ASSERT_TRUE(tilkoblet);
  }
  Kundemottak mottak() {
    // The picker receives the voucher dataset and a callable that reports whether editing is
    // allowed. The third member is left empty.
    return Kundemottak{&bilag, [this] { return redigering; }, {}};
  }
  std::unique_ptr<TfrmTLTKundevalg> picker() {
    // The picker uses the module's own connection to the contact database and is shown at once,
    // which loads its lists.
    auto p = std::make_unique<TfrmTLTKundevalg>(nullptr, &module->Tilkobling, mottak());
    p->show();
    return p;
  }
  // Joins the voucher's six customer fields with '|' in a fixed order, so one string comparison
  // checks all of them.
  QString felter() const {
    QStringList v;
    for (const char* f : {"KundeNr", "Kunde", "Adresse1", "Adresse2", "PostNr", "Sted"})
      v << bilag.fieldByName(f).asString();
    return v.join('|');
  }
};

// Reads column 1 of every grid row. The column titles checked in the first test put the name in
// that column.
QStringList navn(TfrmTLTKundevalg& p) {
  QStringList out;
  auto* model = p.findChild<QTableView*>("DBAdvStringGrid1")->model();
  for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, 1).data().toString();
  return out;
}

QStringList kategorier(TfrmTLTKundevalg& p) {
  QStringList out;
  auto* box = p.findChild<QComboBox*>("cboKontaktyper");
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// Setting the index alone does not emit activated(), so the signal is emitted by hand, as a user's
// choice in the box would emit it.
void velgKategori(TfrmTLTKundevalg& p, const QString& text) {
  auto* box = p.findChild<QComboBox*>("cboKontaktyper");
  box->setCurrentIndex(box->findText(text));
  emit box->activated(box->currentIndex());
}

// The six fields as voucher 1 holds them before any pick. A test that still sees this string after
// OK has proved that nothing was written.
const QString kForOk = "100|Ola Nordmann|Storgata 1|Bakgården|0150|OSLO";

// kunder and andre are category ids. The first contact is linked to kunder twice, which gives it
// two grid rows.
TEST(TLTKundevalg, StartsOnKunderAndOkWritesTheSixFieldsWithoutPosting) {
  Kontakter k;
  const int kunder = 2, andre = 3;
  k.total.addKontakt(fixtures::kontakt("Ås Rør", "12", "Kaia 3", "5003", "BERGEN"), {kunder, kunder});
  k.total.addKontakt(fixtures::kontakt("Berg AS", "10", "Postboks 1", "0150", "OSLO"), {kunder, andre});
  k.total.addKontakt(fixtures::kontakt("Leverandøren", "20"), {1});
  k.start();
  auto p = k.picker();
  EXPECT_EQ(p->windowTitle(), "Kundevalg");
  EXPECT_EQ(p->findChild<QLabel*>("Label1")->text(), "Velg firma");
  EXPECT_EQ(kategorier(*p), (QStringList{"Leverandører", "kunder", "Andre"}));
  EXPECT_EQ(p->findChild<QComboBox*>("cboKontaktyper")->currentText(), "kunder");
  // By name; a contact linked twice to the category comes twice.
  EXPECT_EQ(navn(*p), (QStringList{"Berg AS", "Ås Rør", "Ås Rør"}));
  const QStringList titles = {"Kundenr", "Navn", "Adresse", "Postnr.", "Sted"};
  for (int i = 0; i < titles.size(); ++i)
    EXPECT_EQ(p->findChild<QTableView*>("DBAdvStringGrid1")->model()->headerData(i, Qt::Horizontal), titles[i]);

  // Berg AS sorts first by name, so the first row is the contact OK should copy.
  p->qryKunder->first();
  p->findChild<QPushButton*>("BitBtn2")->click();
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(p->result(), QDialog::Accepted);
  // Adresse2 is emptied rather than kept as "Bakgården", because all six fields are replaced from
  // the contact and this contact has no second address line.
  EXPECT_EQ(k.felter(), "10|Berg AS|Postboks 1||0150|OSLO");
  // Left in edit for the save command; nothing else of the voucher changes.
  EXPECT_TRUE(k.bilag.isEditing());
  // Reads the table directly: the stored row still has the old customer, so OK only edits the
  // dataset and does not post it.
  EXPECT_EQ(scalar(*k.faktura.db, "SELECT Kunde FROM Devared WHERE FakturaID = 1").toString(), "Ola Nordmann");
  EXPECT_EQ(k.bilag.fieldByName("BetalingsBet").asString(), "Netto pr. 14 dg");
  EXPECT_EQ(k.bilag.fieldByName("Forfall").asDate(), QDate(2024, 3, 15));
  EXPECT_TRUE(k.dialogs.texts().isEmpty()) << k.dialogs.texts().join('|').toStdString();
}

// Category 2 is kunder, so Andre has no contacts. OK on the empty list leaves the picker open,
// does not write, and does not put the voucher in edit.
TEST(TLTKundevalg, ACategoryWithoutContactsShowsNothingAndOkWritesNothing) {
  Kontakter k;
  k.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {2});
  k.start();
  auto p = k.picker();
  velgKategori(*p, "Andre");
  EXPECT_TRUE(navn(*p).isEmpty());
  p->findChild<QPushButton*>("BitBtn2")->click();
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(k.felter(), kForOk);
  EXPECT_FALSE(k.bilag.isEditing());
  velgKategori(*p, "kunder");
  EXPECT_EQ(navn(*p), QStringList{"Berg AS"});
}

// With no kunder category, the picker starts on the first category in the list. With no categories
// at all, it shows empty lists, and OK neither writes nor raises a message.
TEST(TLTKundevalg, WithoutKunderTheFirstCategoryWithoutAnyAnEmptyList) {
  {
    Kontakter k{QStringList{"Leverandører", "Andre"}};
    k.total.addKontakt(fixtures::kontakt("Leverandøren", "20"), {1});
    k.start();
    auto p = k.picker();
    EXPECT_EQ(p->findChild<QComboBox*>("cboKontaktyper")->currentText(), "Leverandører");
    EXPECT_EQ(navn(*p), QStringList{"Leverandøren"});
  }
  {
    Kontakter k{QStringList{}};
    k.start();
    auto p = k.picker();
    EXPECT_TRUE(kategorier(*p).isEmpty());
    EXPECT_TRUE(navn(*p).isEmpty());
    p->findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(k.felter(), kForOk);
    EXPECT_TRUE(k.dialogs.texts().isEmpty()) << k.dialogs.texts().join('|').toStdString();
  }
}

// One contact has a 41-character name. The picker is opened four times in turn to cover Esc, the
// Avbryt button, a read-only voucher, and the over-long name.
TEST(TLTKundevalg, CancelReadOnlyAndTooLongTextsWriteNothing) {
  Kontakter k;
  k.total.addKontakt(fixtures::kontakt("Berg AS", "10", "Postboks 1", "0150", "OSLO"), {2});
  k.total.addKontakt(fixtures::kontakt(QString(41, u'N'), "11"), {2});
  k.start();
  {
    auto p = k.picker();
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(p->result(), QDialog::Rejected);
    EXPECT_EQ(k.felter(), kForOk);
  }
  {
    auto p = k.picker();
    p->findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(k.felter(), kForOk);
  }
  {
    // Editing is refused here, so OK reports kBilagKanIkkeEndres, keeps the picker open and leaves
    // the fields as they were; the flag is set back for the next block.
    k.redigering = false;
    auto p = k.picker();
    p->qryKunder->first();
    p->findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(k.dialogs.texts(), QStringList{kBilagKanIkkeEndres});
    EXPECT_EQ(k.felter(), kForOk);
    k.redigering = true;
  }
  {
    // A name wider than the voucher's 40 characters: reported, and no field half written.
    k.dialogs.clear();
    auto p = k.picker();
    // Selects the contact whose name is too long. The report is prefixed with the method's name,
    // and the fields still equal kForOk.
    ASSERT_TRUE(p->qryKunder->locate("kundenr", "11"));
    p->findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_TRUE(p->isVisible());
    ASSERT_EQ(k.dialogs.texts().size(), 1);
    EXPECT_TRUE(k.dialogs.texts()[0].startsWith("TfrmTLTKundevalg::BitBtn2Click: "))
        << k.dialogs.texts()[0].toStdString();
    EXPECT_EQ(k.felter(), kForOk);
  }
}

TEST(TLTKundevalg, ALostConnectionIsReportedAndWritesNothing) {
  Kontakter k;
  k.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {2});
  k.start();
  // The module connected before the instance stopped, so the failure first shows when the picker
  // loads its lists in FormShow, and it is reported once.
  mssql::stopInstance("TAVLUND");
  auto p = k.picker();
  ASSERT_EQ(k.dialogs.texts().size(), 1);
  EXPECT_TRUE(k.dialogs.texts()[0].startsWith("TfrmTLTKundevalg::FormShow: ")) << k.dialogs.texts()[0].toStdString();
  EXPECT_TRUE(navn(*p).isEmpty());
  p->findChild<QPushButton*>("BitBtn2")->click();
  EXPECT_EQ(k.felter(), kForOk);
  mssql::startInstance("TAVLUND");
}

// "Hent kunde" in the invoice window of a company that takes its customers from Tavlund Total.
TEST(TLTKundevalg, HentKundeOpensItModalWhenTheContactDatabaseIsConnected) {
  Kontakter k;
  k.total.addKontakt(fixtures::kontakt("Berg AS", "10", "Postboks 1", "0150", "OSLO"), {2});
  k.start();
  // Marks company 1 as one that takes its customers from Tavlund Total; the invoice window reads
  // this through the opened company dataset.
  k.faktura.db->exec("UPDATE Bedrift SET TLTKunder = 1 WHERE BedriftID = 1");
  data::Dataset bedrift{k.faktura.db.get()};
  openCompany(bedrift);
  TfrmFaktura::Hoved h;
  h.connection = k.faktura.db.get();
  h.bedrift = &bedrift;
  h.avslutter = [] { return true; };
  h.kontaktDbTilkoblet = [&] { return k.tilkoblet; };
  TfrmFaktura w(nullptr, h);
  w.show();
  w.VisBilag(1);
  // The voucher has to be shown and in edit mode before "Hent kunde" can write into it.
  w.settRedigering(true);

  bool wasModal = false;
  // The picker runs modally, so the button click does not return until it closes. A zero-delay
  // timer fires inside the modal loop, checks that the active modal widget is the picker, and
  // presses OK.
  QTimer::singleShot(0, [&] {
    auto* p = qobject_cast<TfrmTLTKundevalg*>(QApplication::activeModalWidget());
    ASSERT_NE(p, nullptr);
    wasModal = true;
    p->findChild<QPushButton*>("BitBtn2")->click();
  });
  w.findChild<QPushButton*>("btnHentKunde")->click();
  EXPECT_TRUE(wasModal);
  // The picker is a child of the invoice window, and exactly one exists after it closes.
  EXPECT_EQ(w.findChildren<TfrmTLTKundevalg*>().size(), 1);  // kept by the invoice window
  EXPECT_EQ(w.adotFaktura->fieldByName("Kunde").asString(), "Berg AS");
  EXPECT_EQ(w.adotFaktura->fieldByName("Adresse2").asString(), "");
  EXPECT_TRUE(k.dialogs.texts().isEmpty()) << k.dialogs.texts().join('|').toStdString();
}

// For a look at the picker: TAVLUND_GRAB_DIR=<folder>.
TEST(TLTKundevalg, Renders) {
  Kontakter k;
  k.total.addKontakt(fixtures::kontakt("Berg AS", "10", "Postboks 1", "0150", "OSLO"), {2});
  k.total.addKontakt(fixtures::kontakt("Ås Rør", "12", "Kaia 3", "5003", "BERGEN"), {2});
  k.start();
  auto p = k.picker();
  const QString folder = qEnvironmentVariable("TAVLUND_GRAB_DIR");
  // Saves a picture only when the variable names a folder, so a normal run writes no file.
  if (!folder.isEmpty()) p->grab().save(folder + "/TLTKundevalg.png");
  // The heading, the category, the column titles, both contacts' columns and the buttons.
  const QStringList shown = fixtures::shownTexts(p.get());
  for (const char* text :
       {"Velg firma", "Vis:", "kunder", "Kundenr", "Navn",   "Adresse", "Postnr.", "Sted",   "10", "Berg AS",
        "Postboks 1", "0150", "OSLO",   "12",      "Ås Rør", "Kaia 3",  "5003",    "BERGEN", "OK", "Avbryt"})
    EXPECT_TRUE(shown.contains(text)) << text;
}

}  // namespace
