/*
 * Drives the customer register, product register, about box and voucher-administration windows as
 * a user would, with mouse clicks and typed keys on named widgets. Registerdata gives each test a
 * template database whose company has a name and 25% VAT, an open company dataset, and scripted
 * answers for every message box. Tests queue answers before the click that asks and read the shown
 * texts afterwards. withModal runs an action that opens a modal window, lets a callback act in it
 * and closes it if it is still open. The last test checks that the main window's menu opens these
 * windows and keeps them as its children.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "faktura/invoicing/AboutBox.h"
#include "faktura/invoicing/AdminFakturaliste.h"
#include "faktura/invoicing/KundeRegister.h"
#include "faktura/invoicing/VareRegister.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/roots.h"
#include "platform/ui/shell.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;

namespace {

// An invoice database, its company row and scripted dialogs.
struct Registerdata {
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  ui::ScriptedDialogService dialogs;
  // Installs the scripted dialogs for the fixture's lifetime. It is declared after `dialogs`, so
  // it is built after them and removed before them.
  ui::ScopedDialogs scope{dialogs};
  data::Dataset bedrift;
  explicit Registerdata(const QString& sql = {}) {
    db = data::SqliteConnection::open(
        templateCopy(dir.filePath("Data2000.mdb"), "UPDATE Bedrift SET Navn = 'Firma', MvaProsent = 25;" + sql));
    bedrift.setConnection(db.get());
    bedrift.setTableName("Bedrift");
    bedrift.open();
  }
  QString column(const QString& sql) { return scalar(*db, sql).toString(); }
  // The customer register's start values: the connection, company 1 and no ledger callback. Tests
  // may set the callback on a copy.
  TfrmKunderegister::Hoved kundeHoved() { return {db.get(), 1, {}}; }
  // The product register gets the company dataset, from which a new product's VAT rate is taken.
  TfrmVareRegister::Hoved vareHoved() { return {db.get(), &bedrift}; }
};

template <class W>
void click(W& w, const char* button) {
  auto* b = w.template findChild<QAbstractButton*>(button);
  // ASSERT ends only this helper, so a missing button reports a failure and the test goes on.
  ASSERT_TRUE(b) << button;
  // A real mouse click, so the button's own handlers run as they would for a user.
  QTest::mouseClick(b, Qt::LeftButton);
}

template <class W>
QLineEdit* edit(W& w, const char* name) {
  return w.template findChild<QLineEdit*>(name);
}

template <class W>
void type(W& w, const char* name, const QString& text) {
  QLineEdit* e = edit(w, name);
  // Selecting all first makes the typed text replace the old one.
  e->selectAll();
  QTest::keyClicks(e, text);
}

template <class W>
QString label(W& w, const char* name) {
  return w.template findChild<QLabel*>(name)->text();
}

int gridRow(QWidget& w) { return w.findChild<QTableView*>("DBAdvStringGrid1")->currentIndex().row(); }

void clickTitle(QWidget& w, int column) {
  auto* header = w.findChild<QTableView*>("DBAdvStringGrid1")->horizontalHeader();
  // Clicks 5 pixels into the column's title, half-way down the header.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

// Runs `act`, which opens a modal window; `inside` sees the window and closes it.
void withModal(const std::function<void()>& act, const std::function<void(QDialog*)>& inside) {
  const QString seen = onModal(act, [&](QDialog* dialog) {
    inside(dialog);
    // Accepted is used only when `inside` left the window open, so that the action's call returns.
    if (dialog->isVisible()) dialog->done(QDialog::Accepted);
  });
  // onModal returns an empty class name when no modal window appeared.
  EXPECT_FALSE(seen.isEmpty()) << "no modal window";
}

}  // namespace

TEST(Kunderegister, CompanyWithoutCustomersStartsWithARowToTypeAndTheTerms) {
  // The only customer belongs to company 2.
  Registerdata t("INSERT INTO Kunde (BedriftID, KundeNr, Kunde) VALUES (2, 'A1', 'Annet firma');");
  TfrmKunderegister w(nullptr, t.kundeHoved());
  w.show();
  EXPECT_EQ(w.windowTitle(), "Kunderegister");
  // The empty list starts in insert mode, with a row ready to type.
  EXPECT_EQ(w.adoqKunder()->state(), data::DatasetState::Insert);  // the other company's customer is not shown
  auto* terms = w.findChild<QComboBox*>("cboBetalingsBet");
  // One payment term per row of the betalingsbet table.
  ASSERT_EQ(terms->count(), t.column("SELECT count(*) FROM betalingsbet").toInt());
  EXPECT_EQ(terms->itemText(1), "Netto pr. 10 dg");
  auto* grid = w.findChild<QTableView*>("DBAdvStringGrid1");
  EXPECT_EQ(grid->columnWidth(0), 68);
  EXPECT_EQ(grid->columnWidth(1), 247);
  // The name column holds a name of 40 characters.
  const int navn = static_cast<data::DatasetTableModel*>(grid->model())->columnOf("Kunde");
  ASSERT_GE(navn, 2);
  // The name column fits 40 average characters, and every column from the third on is at least as
  // wide as its title needs.
  EXPECT_GE(grid->columnWidth(navn), grid->fontMetrics().averageCharWidth() * 40);
  for (int c = 2; c < grid->model()->columnCount(); ++c)
    EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c)) << c;
  // Nothing typed: "Lukk" closes without a question and stores nothing.
  click(w, "btnLukk");
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(t.dialogs.shown().isEmpty());
  EXPECT_EQ(t.column("SELECT count(*) FROM Kunde"), "1");
  // Closing also closes the customer dataset.
  EXPECT_FALSE(w.adoqKunder()->isActive());
}

TEST(Kunderegister, TheFirstCustomerTypedStaysWithTheCompanyWhicheverWayItIsPosted) {
  // Whichever button posts the typed row, it must be stored under company 1. The queued Yes
  // answers a save question if one is asked.
  for (const char* button : {"btnNy", "btnLukk"}) {
    Registerdata t;
    TfrmKunderegister w(nullptr, t.kundeHoved());
    w.show();
    type(w, "DBEdit1", "N1");
    t.dialogs.queueAnswer(ui::Answer::Yes);
    click(w, button);
    EXPECT_EQ(t.column("SELECT BedriftID FROM Kunde WHERE KundeNr = 'N1'"), "1") << button;
  }
}

TEST(Kunderegister, NewTwiceThenADuplicateNumberIsSavedWithAWarning) {
  Registerdata t("INSERT INTO Kunde (BedriftID, KundeNr, Kunde) VALUES (1, 'K1001', 'Berg');");
  TfrmKunderegister w(nullptr, t.kundeHoved());
  w.show();
  click(w, "btnNy");
  // After the first "Ny", the label shows the number of the row created last.
  EXPECT_EQ(label(w, "lblForrigeKundenummer"), "Forrige kundenummer: K1001");
  EXPECT_EQ(t.column("SELECT count(*) FROM Kunde WHERE KundeNr IS NULL AND BedriftID = 1"), "1");  // stored at once
  click(w, "btnNy");
  // The second "Ny" finds the numberless row as the last one, so the label shows no number.
  EXPECT_EQ(label(w, "lblForrigeKundenummer"), "Forrige kundenummer: ");
  EXPECT_EQ(t.column("SELECT count(*) FROM Kunde"), "3");

  type(w, "DBEdit1", "k1001");
  type(w, "DBEdit2", "Dahl");
  click(w, "btnLagre");
  // A number matching another only in case draws a warning but is saved, and the label is cleared.
  EXPECT_EQ(t.dialogs.texts(), QStringList{"OBS! Kundenummer eksisterer fra før. Du bør velge et annet kundenummer."});
  EXPECT_EQ(label(w, "lblForrigeKundenummer"), "");
  EXPECT_EQ(t.column("SELECT group_concat(KundeNr || '=' || Kunde, ',') FROM Kunde WHERE KundeNr IS NOT NULL "
                     "ORDER BY KundeID"),
            "K1001=Berg,k1001=Dahl");
  t.dialogs.clear();
  type(w, "DBEdit1", "K1002");
  // A unique number saves without a message.
  click(w, "btnLagre");
  EXPECT_TRUE(t.dialogs.shown().isEmpty());
}

TEST(Kunderegister, DeleteAsksAndAnEmptyListCannotBeDeletedFrom) {
  Registerdata t("INSERT INTO Kunde (BedriftID, KundeNr, Kunde) VALUES (1, 'K1', 'Berg');");
  TfrmKunderegister w(nullptr, t.kundeHoved());
  w.show();
  t.dialogs.queueAnswer(ui::Answer::No);
  // Answering No keeps the customer.
  click(w, "btnSlett");
  ASSERT_EQ(t.dialogs.shown().size(), 1);
  EXPECT_EQ(t.dialogs.shown()[0].text, "Er du sikker på at du vil slette den valgte kunden?");
  EXPECT_EQ(t.dialogs.shown()[0].title, "Slette?");
  EXPECT_EQ(t.dialogs.shown()[0].icon, ui::Icon::None);
  EXPECT_EQ(t.column("SELECT count(*) FROM Kunde"), "1");
  t.dialogs.queueAnswer(ui::Answer::Yes);
  click(w, "btnSlett");
  EXPECT_EQ(t.column("SELECT count(*) FROM Kunde"), "0");
  t.dialogs.clear();
  // With the list empty, the button only says there is nothing to delete and asks no question.
  click(w, "btnSlett");
  EXPECT_EQ(t.dialogs.texts(), QStringList{"Du kan ikke slette en kunde som ikke eksisterer."});
}

TEST(Kunderegister, ClosingWithChangesAsksWhetherToSave) {
  for (const ui::Answer answer : {ui::Answer::Yes, ui::Answer::No}) {
    Registerdata t("INSERT INTO Kunde (BedriftID, KundeNr, Kunde) VALUES (1, 'K1', 'Berg');");
    TfrmKunderegister w(nullptr, t.kundeHoved());
    w.show();
    // Changing the name makes Lukk ask. Yes stores the change, No drops it, and the window closes
    // either way.
    type(w, "DBEdit2", "Berg AS");
    t.dialogs.queueAnswer(answer);
    click(w, "btnLukk");
    ASSERT_EQ(t.dialogs.shown().size(), 1);
    EXPECT_EQ(t.dialogs.shown()[0].text, "Lagre endringer?");
    EXPECT_EQ(t.dialogs.shown()[0].title, "Lagre");
    EXPECT_EQ(t.column("SELECT Kunde FROM Kunde"), answer == ui::Answer::Yes ? "Berg AS" : "Berg");
    EXPECT_FALSE(w.isVisible());
  }
}

TEST(Kunderegister, PostalCodeFillsThePlaceOnlyWhenFound) {
  Registerdata t(
      "DELETE FROM Poststed; INSERT INTO Poststed (Postnr, Poststed) VALUES (150, 'OSLO');"
      "INSERT INTO Kunde (BedriftID, KundeNr, Kunde, Sted) VALUES (1, 'K1', 'Berg', 'Før');");
  TfrmKunderegister w(nullptr, t.kundeHoved());
  w.show();
  // Codes missing from the table, codes with a letter and codes with quotes all leave the place
  // untouched.
  for (const char* code : {"9999", "01x0", "1' OR '1'='1"}) {
    type(w, "edtPostNr", code);
    w.edtPostNrExit();
    EXPECT_EQ(edit(w, "edtSted")->text(), "Før") << code;
  }
  // "0150" finds the postal row stored as 150, and the saved PostNr keeps the leading zero.
  type(w, "edtPostNr", "0150");
  w.edtPostNrExit();
  EXPECT_EQ(edit(w, "edtSted")->text(), "OSLO");
  click(w, "btnLagre");
  EXPECT_EQ(t.column("SELECT PostNr || ' ' || Sted FROM Kunde"), "0150 OSLO");
  EXPECT_TRUE(t.dialogs.shown().isEmpty());
}

TEST(Kunderegister, SearchSortAndHistory) {
  Registerdata t(
      "INSERT INTO Kunde (BedriftID, KundeNr, Kunde) VALUES (1, 'K3', 'ØSTBY AS'), (1, 'K1', 'Berg'),"
      "(1, 'X-77', 'Aas');");
  TfrmKunderegister w(nullptr, t.kundeHoved());
  w.show();
  EXPECT_EQ(gridRow(w), 0);  // by name: Aas, Berg, ØSTBY AS
  type(w, "edtSok", "østby");
  // The small ø does not match the capital Ø in "ØSTBY AS", so a message names the text and the
  // row stays.
  click(w, "btnSok");
  EXPECT_EQ(gridRow(w), 0);
  EXPECT_EQ(t.dialogs.texts(), QStringList{"'østby' ikke funnet."});
  type(w, "edtSok", "x-7");
  click(w, "btnSok");  // from the first row on: the number of Aas is not looked at again
  EXPECT_EQ(t.dialogs.texts().size(), 2);
  type(w, "edtSok", "berg");
  click(w, "btnSok");
  EXPECT_EQ(gridRow(w), 1);
  EXPECT_EQ(w.adoqKunder()->fieldByName("KundeNr").asString(), "K1");

  clickTitle(w, 0);  // the number, descending first
  EXPECT_EQ(w.SortRetning(), "DESC");
  EXPECT_EQ(w.adoqKunder()->fieldByName("KundeNr").asString(), "X-77");
  clickTitle(w, 4);  // any other column: the name
  EXPECT_EQ(w.SortRetning(), "ASC");
  w.adoqKunder()->last();
  EXPECT_EQ(w.adoqKunder()->fieldByName("Kunde").asString(), "ØSTBY AS");

  // Without the ledger the user is told so; with it, the number and name go to it.
  t.dialogs.clear();
  // With no ledger callback, a single message tells the user.
  click(w, "btnReskontro");
  EXPECT_EQ(t.dialogs.shown().size(), 1);
  auto hoved = t.kundeHoved();
  QStringList asked;
  hoved.visKundereskontro = [&](QWidget* owner, const QString& nr, const QString& navn) {
    asked << nr + "|" + navn + (owner ? "|eid" : "");
  };
  // A new window starts on the first row by name, so the callback gets X-77 and Aas, with the
  // window as owner.
  TfrmKunderegister medReskontro(nullptr, hoved);
  medReskontro.show();
  click(medReskontro, "btnReskontro");
  EXPECT_EQ(asked, QStringList{"X-77|Aas|eid"});
}

TEST(Vareregister, NewProductCarriesTheCompanysVatRateAndExistsAtOnce) {
  Registerdata t("INSERT INTO Vare (VareNr, Beskrivelse, MvaProsent) VALUES ('V1', 'Bolt', 15);");
  TfrmVareRegister w(nullptr, t.vareHoved());
  w.show();
  EXPECT_EQ(w.windowTitle(), "Vareregister");
  EXPECT_EQ(w.findChild<QPushButton*>("btnHjelp")->text(), "&Help");
  // DBEdit6 stays hidden in this window.
  EXPECT_FALSE(edit(w, "DBEdit6")->isVisible());
  click(w, "btnNy");
  EXPECT_EQ(label(w, "lblForrgeVareNr"), "Forrige varenummer: V1");
  // The new product takes the company's 25% VAT rate, shown with two decimals and a comma, and
  // stores it in both MvaProsent and Mva.
  EXPECT_EQ(edit(w, "DBAdvEdit1")->text(), "25,00");
  EXPECT_EQ(t.column("SELECT MvaProsent || '/' || Mva FROM Vare WHERE VareNr IS NULL"), "25.0/25.0");
  click(w, "btnNy");
  EXPECT_EQ(label(w, "lblForrgeVareNr"), "Forrige varenummer: ");
  EXPECT_EQ(t.column("SELECT count(*) FROM Vare"), "3");
  EXPECT_EQ(t.column("SELECT count(*) FROM Vare WHERE BedriftID IS NOT NULL"), "0");  // not per company

  type(w, "DBEdit1", "v1");
  click(w, "btnLagre");
  // "v1" differs from "V1" only in case, yet draws a warning and is saved.
  EXPECT_EQ(t.dialogs.texts(), QStringList{"OBS! Varenummer eksisterer fra før. Du bør belge et annet varenummer."});
  EXPECT_EQ(t.column("SELECT count(*) FROM Vare WHERE VareNr IN ('V1', 'v1')"), "2");
  type(w, "DBAdvEdit1", "15,5");
  click(w, "btnLagre");
  // COLLATE BINARY picks only the lower-case row. The typed "15,5" is stored as 15.5 and shown
  // back as "15,50".
  EXPECT_EQ(t.column("SELECT MvaProsent FROM Vare WHERE VareNr = 'v1' COLLATE BINARY"), "15.5");
  EXPECT_EQ(edit(w, "DBAdvEdit1")->text(), "15,50");
}

TEST(Vareregister, SearchFindsEachOccurrenceThenNoneThenFromTheTop) {
  Registerdata t(
      "INSERT INTO Vare (VareNr, Beskrivelse) VALUES ('A1', 'Bolt M8'), ('B2', 'Mutter'),"
      "('BOLT-3', 'Skive'), ('C4', 'Bolt M10');");
  TfrmVareRegister w(nullptr, t.vareHoved());
  w.show();
  auto* grid = w.findChild<QTableView*>("DBAdvStringGrid1");
  auto product = [&] { return w.adoqVarer()->fieldByName("VareNr").asString(); };
  type(w, "edtFinn", "bolt");
  // By description: Bolt M10, Bolt M8, Mutter, Skive.
  const char* hits[] = {"C4", "A1", "BOLT-3"};
  for (const char* hit : hits) {
    click(w, "btnSok");
    EXPECT_EQ(product(), hit);
    // The grid's current row follows the dataset's record.
    EXPECT_EQ(grid->currentIndex().row(), w.adoqVarer()->recNo());
  }
  click(w, "btnSok");  // after the last: the selection stays
  EXPECT_EQ(product(), "BOLT-3");
  // After the last hit the search position is empty.
  EXPECT_TRUE(w.SokPosisjon().ingen());
  click(w, "btnSok");  // and then from the top
  EXPECT_EQ(product(), "C4");
  click(w, "btnSok");
  EXPECT_EQ(product(), "A1");
  type(w, "edtFinn", "bolt");  // typing starts over
  click(w, "btnSok");
  EXPECT_EQ(product(), "C4");
  EXPECT_TRUE(t.dialogs.shown().isEmpty());
}

TEST(Vareregister, DeleteAsksAndAnEmptyListDoesNothing) {
  Registerdata t("INSERT INTO Vare (VareNr, Beskrivelse) VALUES ('A1', 'Bolt');");
  TfrmVareRegister w(nullptr, t.vareHoved());
  w.show();
  t.dialogs.queueAnswer(ui::Answer::Yes);
  click(w, "btnSlett");
  ASSERT_EQ(t.dialogs.shown().size(), 1);
  EXPECT_EQ(t.dialogs.shown()[0].text, "Er du sikker på at du vil slette den valgte varen?");
  EXPECT_EQ(t.dialogs.shown()[0].title, "Slette");
  EXPECT_EQ(t.column("SELECT count(*) FROM Vare"), "0");
  t.dialogs.clear();
  // Deleting from an empty list asks nothing and keeps the window open.
  click(w, "btnSlett");
  EXPECT_TRUE(t.dialogs.shown().isEmpty());
  EXPECT_TRUE(w.isVisible());
}

TEST(AboutBox, ShowsTheVersionAndOpensTheLinks) {
  Registerdata t;
  // The program file decides which version the box reads. It is reset at the end, together with
  // the shell handler.
  machine::setProgramFileForTesting(QStringLiteral(TAVLUND_BIN_DIR "/devared"));
  QStringList opened;
  bool opens = true;
  // Records each link opened and reports success as `opens` says.
  ui::setShellOpenHandlerForTesting([&](const QString& what) {
    opened << what;
    return opens;
  });
  {
    // The first two values are the build and version texts shown in the labels.
    TfrmAboutBox w(nullptr, {"3.7.0.63", "3.7", t.db.get(), {}});
    w.show();
    EXPECT_EQ(w.windowTitle(), "Om");
    EXPECT_EQ(label(w, "lblBuild"), "3.7.0.63");
    EXPECT_EQ(label(w, "ProductName"), "Tavlund Devared 3.7");
    EXPECT_FALSE(w.findChild<QLabel*>("ProgramIcon")->pixmap().isNull());
    for (const char* link : {"lblMail", "lblInternett", "lblSupportMail"})
      QTest::mouseClick(w.findChild<QLabel*>(link), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({"mailto:" + TfrmAboutBox::kEpost, "https://" + TfrmAboutBox::kInternett,
                                   "mailto:" + TfrmAboutBox::kSupportEpost}));
    opens = false;
    // A failed open shows a message starting with the click handler's name.
    QTest::mouseClick(w.findChild<QLabel*>("lblMail"), Qt::LeftButton);
    EXPECT_TRUE(t.dialogs.lastText().startsWith("TfrmAboutBox::lblMailClick: ")) << t.dialogs.lastText().toStdString();
  }
  // A program file without a version keeps the design text.
  machine::setProgramFileForTesting(t.dir.filePath("devared"));
  {
    // Empty build and version texts leave the label's design text "Build" and a product name
    // ending in a blank.
    TfrmAboutBox w(nullptr, {"", "", t.db.get(), {}});
    w.show();
    EXPECT_EQ(label(w, "lblBuild"), "Build");
    EXPECT_EQ(label(w, "ProductName"), "Tavlund Devared ");
  }
  // Both test hooks are cleared so later tests use the normal ones.
  ui::setShellOpenHandlerForTesting({});
  machine::setProgramFileForTesting({});
}

TEST(AboutBox, CtrlAltAOpensTheVoucherAdministration) {
  Registerdata t;
  TfrmAboutBox w(nullptr, {"1.0.0.1", "1.0", t.db.get(), {}});
  w.show();
  w.activateWindow();
  // The key press reaches only an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // The box has no button other than OKButton.
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) EXPECT_EQ(b->objectName(), "OKButton");
  QString title;
  QObject* owner = nullptr;
  // Ctrl+Alt+A opens the voucher list as a modal child of the about box.
  withModal([&] { QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier); },
            [&](QDialog* d) {
              title = d->windowTitle();
              owner = d->parent();
            });
  EXPECT_EQ(title, "Bilagsliste");
  EXPECT_EQ(owner, &w);
  EXPECT_TRUE(w.findChildren<TfrmAdminFakturaliste*>().isEmpty());  // freed when it closed
}

TEST(AdminFakturaliste, RunsOnlyWithValidStartValuesAndThenEndsTheProgram) {
  // One voucher with a line and one customer, all ticked for deletion below.
  Registerdata t(
      "INSERT INTO Devared (FakturaNr) VALUES (1); INSERT INTO Post (FakturaID) VALUES (1);"
      "INSERT INTO Kunde (KundeNr) VALUES ('K1');");
  int ended = 0;
  // The second value is called when the program should end; here it counts the calls.
  TfrmAdminFakturaliste w(nullptr, {t.db.get(), [&] { ++ended; }});
  w.show();
  EXPECT_EQ(w.windowTitle(), "Bilagsliste");
  for (const char* box : {"cboBilag", "cboVareregisteret", "cboKunderegisteret"})
    EXPECT_FALSE(w.findChild<QCheckBox*>(box)->isChecked());
  EXPECT_EQ(edit(w, "edtFakturanummer")->text(), "10000");
  EXPECT_EQ(edit(w, "edtPurrenr")->text(), "100000");
  EXPECT_EQ(edit(w, "edtKredStart")->text(), "900000");

  w.findChild<QCheckBox*>("cboBilag")->setChecked(true);
  w.findChild<QCheckBox*>("cboKunderegisteret")->setChecked(true);
  // The letter O in "1O0000" makes the reminder start invalid.
  type(w, "edtPurrenr", "1O0000");
  click(w, "btnSlettAlleBilag");
  ASSERT_EQ(t.dialogs.shown().size(), 1);
  // The result is an error naming the field, nothing deleted, no end requested, and the list still
  // open.
  EXPECT_EQ(t.dialogs.shown()[0].kind, ui::ShownDialog::Kind::Error);
  EXPECT_TRUE(t.dialogs.shown()[0].text.contains("Start på purrenr:"));
  EXPECT_EQ(t.column("SELECT (SELECT count(*) FROM Devared) || (SELECT count(*) FROM Post) || "
                     "(SELECT count(*) FROM Kunde)"),
            "111");
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(w.tblFakturaliste()->isActive());

  t.dialogs.clear();
  type(w, "edtPurrenr", "100000");
  click(w, "btnSlettAlleBilag");
  // Valid starts delete what is ticked, set the three series, tell the user the program will end,
  // and call the end callback once.
  EXPECT_EQ(t.dialogs.texts(), QStringList{"Programmet vil nå avsluttes for å gjøre de siste oppdateringene.\n"
                                           "Du kan stare det på nytt igjen med en gang."});
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(t.column("SELECT (SELECT count(*) FROM Devared) || (SELECT count(*) FROM Post) || "
                     "(SELECT count(*) FROM Kunde) || '|' || FakturaStart || '|' || PurringStart || '|' || "
                     "KreditnotaStart FROM Bedrift"),
            "000|10000|100000|900000");
}

TEST(AdminFakturaliste, OnlyTheNumbersAreEditedAndTheNavigatorDeletesWithLines) {
  // Voucher 10 has a date and 11 has none; two lines belong to the first and one to the second.
  Registerdata t(
      "INSERT INTO Devared (FakturaNr, Kunde, Dato) VALUES (10, 'Berg', '2024-01-02'), (11, 'Dahl', NULL);"
      "INSERT INTO Post (FakturaID) VALUES (1), (1), (2);");
  TfrmAdminFakturaliste w(nullptr, {t.db.get(), {}});
  w.show();
  auto* grid = w.findChild<QTableView*>("DBGrid1");
  QAbstractItemModel* model = grid->model();
  QStringList titles;
  for (int c = 0; c < model->columnCount(); ++c) {
    titles << model->headerData(c, Qt::Horizontal).toString();
    // Only columns 1 to 3, the three numbers, can be edited.
    EXPECT_EQ(bool(model->flags(model->index(0, c)) & Qt::ItemIsEditable), c >= 1 && c <= 3) << c;
  }
  EXPECT_EQ(titles.join(','), "Dato,Fakturanr.,Purrenr.,Kreditnotanr.,Type,Kunde,Adresse");

  // Row 1 is Dahl's voucher, and column 1 holds its invoice number.
  EXPECT_TRUE(model->setData(model->index(1, 1), "12"));
  // The navigator's save button stores the changed number in the database.
  click(w, "btnNavLagre");
  EXPECT_EQ(t.column("SELECT group_concat(FakturaNr || Kunde, ',') FROM Devared"), "10Berg,12Dahl");

  w.tblFakturaliste()->first();
  // The navigator's delete removes the current voucher and its lines without asking.
  click(w, "btnNavSlett");
  EXPECT_EQ(t.column("SELECT group_concat(FakturaID) FROM Devared"), "2");
  EXPECT_EQ(t.column("SELECT group_concat(FakturaID) FROM Post"), "2");
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_TRUE(t.dialogs.shown().isEmpty());
}

TEST(HovedRegistre, MenuItemsOpenTheRegistersAndTheAboutBoxKeptByTheMainWindow) {
  DevaredWindow d;
  ASSERT_TRUE(d.start());
  const std::pair<const char*, const char*> cases[] = {
      {"Kunderegister1", "TfrmKunderegister"},
      {"Vareregister1", "TfrmVareRegister"},
      {"Om1", "TfrmAboutBox"},
  };
  for (const auto& [item, window] : cases) {
    QString seen;
    // `item` is copied into the lambda because structured bindings cannot be captured before
    // C++20.
    withModal([&, item = item] { d.action(item)->trigger(); },
              [&](QDialog* dlg) { seen = QString::fromLatin1(dlg->metaObject()->className()); });
    EXPECT_EQ(seen, window);
  }
  // After closing, the main window still keeps one of each window.
  EXPECT_EQ(d.frmHoved->findChildren<TfrmKunderegister*>().size(), 1);
  EXPECT_EQ(d.frmHoved->findChildren<TfrmVareRegister*>().size(), 1);
  EXPECT_EQ(d.frmHoved->findChildren<TfrmAboutBox*>().size(), 1);

  // "Historikk" in the register the main window opens shows the customer's ledger.
  QString ledger;
  // The register opened from the main window gets the ledger callback, so its "Historikk" button
  // opens the ledger as a nested modal window.
  withModal([&] { d.action("Kunderegister1")->trigger(); },
            [&](QDialog* register_) {
              withModal([&] { QTest::mouseClick(register_->findChild<QPushButton*>("btnReskontro"), Qt::LeftButton); },
                        [&](QDialog* dlg) { ledger = QString::fromLatin1(dlg->metaObject()->className()); });
            });
  EXPECT_EQ(ledger, "TfrmKundereskontro");
}
