/*
 * Tests the product picker dialog TfrmVareliste against a SQLite copy of the template database
 * seeded with four products. The grid lists them by description, which puts Bolt, Mutter, Skive
 * and Ørepropp on rows 0 to 3. Each picker is given an Editor, a Varemottaker whose VareLinje the
 * picker fills and whose FokuserAntall it calls on OK. The tests also cover searching from the
 * edit box, sorting by clicking a column title, and cancelling. Messages go to a scripted dialog
 * service, so the tests can read them back.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "faktura/invoicing/Vareliste.h"
#include "platform/data/dataset.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;

namespace {

// Member order matters: members are destroyed in reverse order, so db closes before the temporary
// dir is removed, and scope is built after dialogs, which it takes by reference.
struct Produkter {
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  Produkter() {
    // The rows are inserted out of order, so a grid that shows Bolt first proves the list is
    // sorted and not in insertion order.
    db = data::SqliteConnection::open(
        templateCopy(dir.filePath("Data2000.mdb"),
                     "INSERT INTO Vare (VareNr, Beskrivelse, Pris, Enhet, MvaProsent) VALUES "
                     "('Z9', 'Ørepropp', 12.5, 'par', 25), ('B7', 'Mutter', 1, 'stk', 25),"
                     "('x-100', 'Skive', 0.5, 'stk', 15), ('A1', 'Bolt', 2, 'stk', 25);"));
  }
};

// An editor as the picker sees it: its own new line and a quantity edit.
struct Editor : Varemottaker {
  data::Dataset linje;
  int fokus = 0;
  explicit Editor(data::Connection* db) : linje(db) {
    linje.setSql("SELECT * FROM Post");
    linje.open();
    // The appended line gets Antall 5, so the tests can tell a picked line (reset to 1) from an
    // untouched one.
    linje.append();
    linje.fieldByName("Antall").setAsFloat(5);
  }
  data::Dataset& VareLinje() override { return linje; }
  // Counts calls; one pick must focus the quantity exactly once.
  void FokuserAntall() override { ++fokus; }
};

// The grid's current row, which follows the selected record of the list.
int gridRow(TfrmVareliste& p) { return p.findChild<QTableView*>("DBAdvStringGrid1")->currentIndex().row(); }
QString gridText(TfrmVareliste& p, int row, int col) {
  auto* view = p.findChild<QTableView*>("DBAdvStringGrid1");
  return view->model()->index(row, col).data().toString();
}

}  // namespace

// Two pickers are open at once and are confirmed in reverse order, so a picker that wrote to the
// wrong editor or to a shared line would fail here.
TEST(Vareliste, EachPickerFillsTheEditorThatOpenedIt) {
  Produkter t;
  Editor forste(t.db.get()), andre(t.db.get());
  TfrmVareliste a(nullptr, t.db.get(), &forste), b(nullptr, t.db.get(), &andre);
  a.show();
  b.show();
  a.adoqVareliste()->setRecNo(3);  // Ørepropp
  b.adoqVareliste()->setRecNo(0);  // Bolt
  QTest::mouseClick(b.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  QTest::mouseClick(a.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  EXPECT_EQ(a.result(), QDialog::Accepted);
  EXPECT_EQ(b.result(), QDialog::Accepted);
  auto linje = [](Editor& e) {
    QStringList v;
    for (const char* f : {"VareNr", "Beskrivelse", "Enhet", "Pris", "Mva", "Antall"})
      v << e.linje.fieldByName(f).asString();
    return v.join('|');
  };
  // The price appears as "12,5", with a decimal comma. Mva is taken from MvaProsent 25, and Antall
  // is reset from 5 to 1.
  EXPECT_EQ(linje(forste), "Z9|Ørepropp|par|12,5|25|1");
  EXPECT_EQ(linje(andre), "A1|Bolt|stk|2|25|1");
  EXPECT_EQ(forste.fokus, 1);
  EXPECT_EQ(andre.fokus, 1);
  EXPECT_FALSE(a.adoqVareliste()->isActive());  // closing closes the list
  EXPECT_TRUE(t.dialogs.shown().isEmpty());
}

TEST(Vareliste, SearchTitleSortAndCancel) {
  Produkter t;
  Editor e(t.db.get());
  TfrmVareliste p(nullptr, t.db.get(), &e);
  p.show();
  EXPECT_EQ(p.windowTitle(), "Vareliste");
  auto* finn = p.findChild<QLineEdit*>("edtFinn");
  auto* sok = p.findChild<QPushButton*>("btnSok");

  finn->setText("skive");
  QTest::mouseClick(sok, Qt::LeftButton);
  // Searching from row 0, the lower-case "skive" finds "Skive" on row 2.
  EXPECT_EQ(gridRow(p), 2);
  // The search starts after row 2 and finds nothing. The selection goes back to row 0, and the one
  // message that follows is checked below.
  QTest::mouseClick(sok, Qt::LeftButton);  // nothing after it: back to the first row
  EXPECT_EQ(gridRow(p), 0);
  EXPECT_EQ(t.dialogs.texts(), QStringList{"'skive' ikke funnet."});

  // Enter in the search edit searches; elsewhere it chooses.
  p.activateWindow();
  // The window must be active, or the key press would not reach the focused edit.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  finn->setFocus();
  finn->setText("mutter");
  QTest::keyClick(finn, Qt::Key_Return);
  EXPECT_EQ(gridRow(p), 1);
  // Return in the edit only searches (row 1, Mutter); the dialog stays open.
  EXPECT_TRUE(p.isVisible());

  auto* header = p.findChild<QTableView*>("DBAdvStringGrid1")->horizontalHeader();
  const int beskrivelse = 1;
  auto clickTitle = [&] {
    // Clicks 5 pixels inside the left edge of the Beskrivelse section, at half the header height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(beskrivelse) + 5, header->height() / 2));
  };
  clickTitle();
  EXPECT_EQ(p.SortRetning(), "DESC");
  // The first title click sorts descending, and Ørepropp comes first because Ø sorts after Z.
  EXPECT_EQ(gridText(p, 0, beskrivelse), "Ørepropp");
  clickTitle();
  EXPECT_EQ(p.SortRetning(), "ASC");
  EXPECT_EQ(gridText(p, 0, beskrivelse), "Bolt");

  QTest::mouseClick(p.findChild<QPushButton*>("btnAvbryt"), Qt::LeftButton);
  EXPECT_EQ(p.result(), QDialog::Rejected);
  // Cancel rejects and leaves the editor's line and focus count as they were.
  EXPECT_EQ(e.linje.fieldByName("Antall").asString(), "5");  // the line is not touched
  EXPECT_EQ(e.fokus, 0);
}
