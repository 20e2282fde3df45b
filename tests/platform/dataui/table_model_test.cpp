#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "platform/data/sqlite_connection.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/scripted_dialogs.h"

using data::Dataset;
using data::DatasetTableModel;
using data::GridColumn;

namespace {

class TableModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = data::SqliteConnection::create(dir.path() + "/d.mdb");
    db->execScript(R"(
      CREATE TABLE Devared (FakturaID INTEGER PRIMARY KEY AUTOINCREMENT, Kunde VARCHAR(40) COLLATE NORWEGIAN,
        Dato DATE, SkrevetUt BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0);
      CREATE TABLE Post (PostID INTEGER PRIMARY KEY AUTOINCREMENT, FakturaID INTEGER,
        VareNr VARCHAR(10) COLLATE NORWEGIAN, Beskrivelse VARCHAR(250) COLLATE NORWEGIAN, SumUMva DOUBLE);
      INSERT INTO Devared (Kunde, Dato, SkrevetUt) VALUES ('Berg', '2026-01-05', 1), ('Ås Bygg', '2026-02-10', 0),
        ('aker', NULL, 0), ('Øst', '2026-03-01', 0), ('Zeta', '2026-03-02', 0);
      INSERT INTO Post (FakturaID, VareNr, Beskrivelse, SumUMva) VALUES
        (1, 'A1', 'Spiker', 1234.5), (1, '-1', 'En lang tekstlinje som går over hele raden', 0),
        (1, 'B2', 'Planker', 20), (2, 'C3', 'Arbeid', 500);
    )");
    faktura.setConnection(db.get());
    faktura.setTableName("Devared", "FakturaID");
    poster.setConnection(db.get());
    poster.setSql("select * from Post where (FakturaID = :FakturaID) ORDER BY PostID");
    poster.setMaster(&faktura, "FakturaID");
  }
  QStringList column(const DatasetTableModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, c).data().toString();
    return out;
  }

  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  Dataset faktura, poster;
};

}  // namespace

TEST_F(TableModelTest, ColumnTableShapesTheCells) {
  DatasetTableModel model(&faktura);
  model.setColumns({{"FakturaID", "Nr.", 40, Qt::AlignRight | Qt::AlignVCenter},
                    {"Kunde"},
                    {"Dato", "Dato", 0, Qt::AlignLeft, "dd.mm.yyyy"},
                    {"SkrevetUt", "Skrevet ut", 0, Qt::AlignCenter, {}, true}});
  EXPECT_EQ(model.rowCount(), 0);  // closed
  faktura.open();
  ASSERT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Nr.");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Kunde");
  EXPECT_EQ(column(model, 1), QStringList({"Berg", "Ås Bygg", "aker", "Øst", "Zeta"}));
  // A Delphi-style pattern writes months with m; a date without pattern is the short date.
  EXPECT_EQ(column(model, 2), QStringList({"05.01.2026", "10.02.2026", "", "01.03.2026", "02.03.2026"}));
  faktura.setDisplayFormat("Dato", {});
  model.setColumns({{"Dato"}, {"SkrevetUt", {}, 0, Qt::AlignCenter, {}, true}});
  EXPECT_EQ(model.index(1, 0).data().toString(), "10.02.2026");
  EXPECT_EQ(model.index(0, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(model.index(1, 1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_FALSE(model.index(0, 1).data().isValid());
  EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
}

TEST_F(TableModelTest, CurrentRowFollowsBothWaysAndLinesFollowTheVoucher) {
  DatasetTableModel vouchers(&faktura), lines(&poster);
  vouchers.setColumns({{"Kunde"}});
  lines.setColumns({{"Beskrivelse"}, {"SumUMva", "Sum", 0, Qt::AlignRight, "### ### ##0.00"}});
  QTableView vView, lView;
  data::setUpGrid(&vView, &vouchers);
  data::setUpGrid(&lView, &lines);
  poster.open();
  faktura.open();
  EXPECT_EQ(vView.currentIndex().row(), 0);
  ASSERT_EQ(lines.rowCount(), 3);
  EXPECT_EQ(lines.index(0, 1).data().toString(), "1 234,50");

  faktura.next();
  EXPECT_EQ(vView.currentIndex().row(), 1);
  EXPECT_EQ(column(lines, 0), QStringList({"Arbeid"}));
  EXPECT_EQ(lView.currentIndex().row(), 0);

  vView.setCurrentIndex(vouchers.index(3, 0));
  EXPECT_EQ(faktura.recNo(), 3);
  EXPECT_EQ(lines.rowCount(), 0);
  EXPECT_FALSE(lView.currentIndex().isValid());

  // A filter to one voucher, as the windows select one.
  faktura.setFilter("FakturaID = 1");
  faktura.setFiltered(true);
  EXPECT_EQ(vouchers.rowCount(), 1);
  EXPECT_EQ(vView.currentIndex().row(), 0);
  EXPECT_EQ(lines.rowCount(), 3);

  // Appending shows the new row as current; cancelling removes it again.
  poster.append();
  EXPECT_EQ(lines.rowCount(), 4);
  EXPECT_EQ(lView.currentIndex().row(), 3);
  poster.cancel();
  EXPECT_EQ(lines.rowCount(), 3);
  EXPECT_EQ(lView.currentIndex().row(), 2);
  faktura.close();
  EXPECT_EQ(vouchers.rowCount(), 0);
  EXPECT_EQ(lines.rowCount(), 0);
}

TEST_F(TableModelTest, TitleClickSortsThroughTheQueryInNorwegianOrder) {
  for (bool query : {false, true}) {
    Dataset ds(db.get());
    if (query)
      ds.setSql("SELECT FakturaID, Kunde FROM Devared ORDER BY FakturaID");
    else
      ds.setTableName("Devared", "FakturaID");
    DatasetTableModel model(&ds);
    model.setColumns({{"FakturaID"}, {"Kunde"}});
    QTableView view;
    data::GridOptions options;
    options.sortOnTitleClick = true;
    data::setUpGrid(&view, &model, options);
    ds.open();
    ds.locate("Kunde", "Øst");

    view.horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(column(model, 1), QStringList({"aker", "Berg", "Zeta", "Øst", "Ås Bygg"})) << query;
    EXPECT_EQ(ds.fieldByName("Kunde").asString(), "Øst") << "stays on the row";
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), 1);

    view.horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(column(model, 1), QStringList({"Ås Bygg", "Øst", "Zeta", "Berg", "aker"})) << query;
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    view.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(column(model, 0), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_THROW(ds.setSortField("Finnes"), data::DbError);
  }
}

TEST_F(TableModelTest, TextRowsSpanTheirColumnsAndRowsFitTheText) {
  DatasetTableModel lines(&poster);
  lines.setColumns({{"Beskrivelse", "Tekst", 0, Qt::AlignLeft, {}, false, true},
                    {"VareNr", "Varenr.", 50},
                    {"Beskrivelse", {}, 60},
                    {"SumUMva", "Sum", 60, Qt::AlignRight}});
  lines.setTextRows([&](int row) { return lines.value(row, "VareNr").toString() == "-1"; }, 0, 2, 0);
  QTableView view;
  view.resize(400, 300);
  data::GridOptions options;
  options.fitRowHeights = true;
  data::setUpGrid(&view, &lines, options);
  faktura.open();
  poster.open();
  ASSERT_EQ(lines.rowCount(), 3);
  EXPECT_TRUE(view.isColumnHidden(0));
  // The hidden first column leaves the join to start at the first column shown.
  EXPECT_EQ(view.columnSpan(1, 1), 2);
  EXPECT_EQ(view.columnSpan(0, 1), 1);
  EXPECT_EQ(lines.index(1, 1).data().toString(), "En lang tekstlinje som går over hele raden");
  EXPECT_EQ(lines.index(1, 3).data().toString(), "0");
  EXPECT_EQ(lines.index(0, 1).data().toString(), "A1");
  // 110 pixels of text width: the text line wraps into several lines, the others stay one high.
  EXPECT_GT(view.rowHeight(1), 2 * view.rowHeight(0)) << view.rowHeight(1) << " " << view.rowHeight(0);

  // Another voucher: no text line, no join.
  faktura.next();
  EXPECT_EQ(view.columnSpan(0, 1), 1);
  EXPECT_EQ(lines.value(0, "Beskrivelse").toString(), "Arbeid");
}

// An amount column widens to the amounts in sight, as the user scrolls to them; a text column
// keeps its width, and a refill starts again from the width the column was laid out with.
TEST_F(TableModelTest, NumberColumnsWidenToTheAmountsInSight) {
  db->execScript(R"(
    CREATE TABLE Tall (ID INTEGER PRIMARY KEY, Navn VARCHAR(80), Belop DOUBLE);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
      INSERT INTO Tall SELECT i, 'Rad ' || i, i FROM n;
    UPDATE Tall SET Belop = -999999999999.99, Navn = 'Et navn mye lengre enn kolonnen sin' WHERE ID = 250;
  )");
  Dataset tall(db.get());
  tall.setSql("SELECT * FROM Tall ORDER BY ID");
  DatasetTableModel model(&tall);
  model.setColumns({{"Navn", "Navn", 60}, {"Belop", "Beløp", 60, Qt::AlignRight, "### ### ### ##0.00"}});
  QTableView view;
  view.resize(300, 200);
  data::GridOptions options;
  options.fitNumberColumns = true;
  data::setUpGrid(&view, &model, options);
  view.show();
  tall.open();
  const int laidOut = view.columnWidth(1);
  EXPECT_EQ(laidOut, qMax(60, view.horizontalHeader()->sectionSizeHint(1)));

  auto fits = [&](int row) {
    const QString text = model.index(row, 1).data().toString();
    return QFontMetrics(view.font()).horizontalAdvance(text) < view.columnWidth(1);
  };
  view.scrollTo(model.index(249, 0));
  ASSERT_EQ(model.index(249, 1).data().toString(), "-999 999 999 999,99");
  EXPECT_TRUE(fits(249));
  EXPECT_GE(view.columnWidth(1), static_cast<QAbstractItemView&>(view).sizeHintForColumn(1));
  EXPECT_EQ(view.columnWidth(0), 60);

  tall.close();
  tall.setSql("SELECT * FROM Tall WHERE Belop > 0 ORDER BY ID");
  tall.open();
  EXPECT_EQ(view.columnWidth(1), laidOut);
}

TEST_F(TableModelTest, EditingOnlyWhileSwitchedOn) {
  DatasetTableModel model(&faktura);
  model.setColumns({{"FakturaID"}, {"Kunde"}, {"SkrevetUt", {}, 0, Qt::AlignCenter, {}, true}});
  faktura.open();
  EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.setData(model.index(0, 1), "Nytt navn"));

  model.setEditable(true);
  EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
  ASSERT_TRUE(model.setData(model.index(1, 1), "Nytt navn"));
  EXPECT_EQ(faktura.recNo(), 1);
  EXPECT_TRUE(faktura.isEditing());
  EXPECT_EQ(model.index(1, 1).data().toString(), "Nytt navn");
  ASSERT_TRUE(model.setData(model.index(2, 2), Qt::Checked, Qt::CheckStateRole));  // moving posts the name
  faktura.post();
  EXPECT_EQ(db->query("SELECT Kunde FROM Devared WHERE FakturaID = 2").rows[0][0].toString(), "Nytt navn");
  EXPECT_EQ(db->query("SELECT SkrevetUt FROM Devared WHERE FakturaID = 3").rows[0][0].toInt(), 1);

  // A refusal is shown, not thrown into Qt.
  ui::ScriptedDialogService dialogs;
  ui::setDialogs(&dialogs);
  EXPECT_FALSE(model.setData(model.index(0, 1), QString(41, 'x')));
  ui::setDialogs(nullptr);
  EXPECT_EQ(dialogs.shown().size(), 1);
  faktura.cancel();

  model.setEditable(false);
  EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(TableModelTest, DoubleClickAndPopupMenuReachTheWindow) {
  DatasetTableModel model(&faktura);
  model.setColumns({{"Kunde"}});
  QTableView view;
  QMenu menu;
  int clicks = 0;
  data::GridOptions options;
  options.onDoubleClick = [&] { ++clicks; };
  options.popupMenu = &menu;
  data::setUpGrid(&view, &model, options);
  faktura.open();
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QRect cell = view.visualRect(model.index(2, 0));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(faktura.recNo(), 2);
  EXPECT_EQ(view.contextMenuPolicy(), Qt::CustomContextMenu);
  emit view.customContextMenuRequested(view.visualRect(model.index(1, 0)).center());
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(faktura.recNo(), 1);
  menu.close();
}

// An import appends many rows: a held grid shows what it showed until the release, then takes
// every change in with one reset, its rows fitted as any reset fits them.
TEST_F(TableModelTest, AHeldGridTakesTheChangesInOnceAtItsRelease) {
  DatasetTableModel lines(&poster);
  lines.setColumns({{"VareNr", "Varenr.", 50}, {"Beskrivelse", {}, 60}, {"SumUMva", "Sum", 60, Qt::AlignRight}});
  QTableView view;
  view.resize(400, 300);
  data::GridOptions options;
  options.fitRowHeights = true;
  data::setUpGrid(&view, &lines, options);
  faktura.open();
  poster.open();
  ASSERT_EQ(lines.rowCount(), 3);
  int resets = 0;
  QObject::connect(&lines, &QAbstractItemModel::modelReset, [&] { ++resets; });

  { const DatasetTableModel::Hold unchanged(&lines); }
  EXPECT_EQ(resets, 0);  // nothing changed: nothing to take in

  {
    const DatasetTableModel::Hold outer(&lines);
    {
      const DatasetTableModel::Hold inner(&lines);
      data::BulkAppend row(poster);
      for (const char* text : {"Skruer", "En beskrivelse for lang for sin kolonne", "Lister"}) {
        row.setValue("VareNr", "V");
        row.setValue("Beskrivelse", QString::fromUtf8(text));
        row.setValue("SumUMva", 10);
        row.post();
      }
    }
    poster.append();
    poster.fieldByName("Beskrivelse").setAsString("Lim");
    poster.post();
    EXPECT_EQ(poster.recordCount(), 7);
    EXPECT_EQ(lines.rowCount(), 3);  // still what it showed
    EXPECT_EQ(resets, 0);
  }
  EXPECT_EQ(resets, 1);
  ASSERT_EQ(lines.rowCount(), 7);
  EXPECT_EQ(lines.index(4, 1).data().toString(), "En beskrivelse for lang for sin kolonne");
  EXPECT_EQ(lines.index(6, 1).data().toString(), "Lim");
  // The long text wraps: its row is higher than the rows of one line, which are all alike.
  const int one = view.rowHeight(0);
  for (const int r : {2, 3, 5, 6}) EXPECT_EQ(view.rowHeight(r), one) << r;
  EXPECT_GT(view.rowHeight(4), one);
}

// A fitted grid's rows read again for another voucher: the rows that stay report only their cells
// that show something else, rows beyond are added or removed, the text row's join follows, and
// the view shows the new voucher's lines with the dataset's current row.
TEST_F(TableModelTest, AShortGridReportsOnlyTheCellsThatChanged) {
  db->exec(
      "INSERT INTO Post (FakturaID, VareNr, Beskrivelse, SumUMva) VALUES (4, 'A1', 'Spiker', 99), (4, 'B2', "
      "'Planker', 20), (4, 'B2', 'Lim', 20), (4, '-1', 'Levert på byggeplassen etter avtale med formann', 0)");
  DatasetTableModel lines(&poster);
  lines.setColumns({{"Beskrivelse", "Tekst", 0, Qt::AlignLeft, {}, false, true},
                    {"VareNr", "Varenr.", 50},
                    {"Beskrivelse", {}, 60},
                    {"SumUMva", "Sum", 60, Qt::AlignRight}});
  lines.setTextRows([&](int row) { return lines.value(row, "VareNr").toString() == "-1"; }, 0, 2, 0);
  QTableView view;
  view.resize(400, 300);
  data::GridOptions options;
  options.fitRowHeights = true;
  data::setUpGrid(&view, &lines, options);
  view.show();
  faktura.open();
  poster.open();

  QSignalSpy resets(&lines, &QAbstractItemModel::modelReset);
  QList<QPair<int, int>> reported;
  QObject::connect(&lines, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
    EXPECT_EQ(from, to) << "one cell at a time";
    reported << qMakePair(from.row(), from.column());
  });
  const struct Move {
    int voucher;  // FakturaID
    QStringList rows;
    QList<QPair<int, int>> reported;  // (row, column)
  } moves[] = {
      // From 1: A1 Spiker 1234,5 / text line / B2 Planker 20. Only the first row's sum; the
      // second turns from a text line into a product (all of it); the third keeps its line.
      {4,
       {"A1|Spiker|99", "B2|Planker|20", "B2|Lim|20", "-1|Levert på byggeplassen etter avtale med formann|0"},
       {{0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 2}}},
      {2, {"C3|Arbeid|500"}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {1,
       {"A1|Spiker|1234.5", "-1|En lang tekstlinje som går over hele raden|0", "B2|Planker|20"},
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {3, {}, {}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.voucher);
    reported.clear();
    ASSERT_TRUE(faktura.locate("FakturaID", m.voucher));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(reported, m.reported);
    QStringList rows;
    for (int r = 0; r < lines.rowCount(); ++r)
      rows << QStringList{poster.valueAt(r, poster.fieldByName("VareNr")).toString(),
                          lines.index(r, 2).data().toString(),
                          poster.valueAt(r, poster.fieldByName("SumUMva")).toString()}
                  .join('|');
    EXPECT_EQ(rows, m.rows);
    for (int r = 0; r < lines.rowCount(); ++r) {
      const bool text = m.rows[r].startsWith("-1|");
      EXPECT_EQ(view.columnSpan(r, 1), text ? 2 : 1) << r;
      // A text line wraps over several lines in its 110 pixels; the others are one line high.
      if (text) {
        EXPECT_GT(view.rowHeight(r), 2 * view.rowHeight(0)) << r;
      } else {
        EXPECT_EQ(view.rowHeight(r), view.rowHeight(0)) << r;
      }
      EXPECT_EQ(lines.index(r, 2).data().toString(), lines.value(r, "Beskrivelse").toString());
    }
    if (lines.rowCount() > 0) {
      EXPECT_EQ(view.currentIndex().row(), poster.recNo());
    }
  }

  // Appending shows the new row as current; cancelling removes it again.
  ASSERT_TRUE(faktura.locate("FakturaID", 1));
  poster.append();
  EXPECT_EQ(lines.rowCount(), 4);
  EXPECT_EQ(view.currentIndex().row(), 3);
  poster.cancel();
  EXPECT_EQ(lines.rowCount(), 3);
  EXPECT_EQ(view.currentIndex().row(), 2);
  EXPECT_EQ(view.columnSpan(1, 1), 2);
  faktura.close();
  EXPECT_EQ(lines.rowCount(), 0);
}

// A row's height holds for the column widths it was measured in: a text line is fitted again when
// its columns are widened, and keeps that height on the next voucher that shows it unchanged.
TEST_F(TableModelTest, ATextRowIsFittedAgainAfterItsColumnsWereWidened) {
  db->exec(
      "INSERT INTO Post (FakturaID, VareNr, Beskrivelse, SumUMva) VALUES (5, 'A1', 'Spiker', 1234.5), (5, '-1', "
      "'En lang tekstlinje som går over hele raden', 0)");
  DatasetTableModel lines(&poster);
  lines.setColumns({{"Beskrivelse", "Tekst", 0, Qt::AlignLeft, {}, false, true},
                    {"VareNr", "Varenr.", 50},
                    {"Beskrivelse", {}, 60},
                    {"SumUMva", "Sum", 60, Qt::AlignRight}});
  lines.setTextRows([&](int row) { return lines.value(row, "VareNr").toString() == "-1"; }, 0, 2, 0);
  QTableView view;
  view.resize(600, 300);
  data::GridOptions options;
  options.fitRowHeights = true;
  data::setUpGrid(&view, &lines, options);
  faktura.open();
  poster.open();
  const int narrow = view.rowHeight(1);
  ASSERT_GT(narrow, 2 * view.rowHeight(0));

  view.setColumnWidth(2, 400);
  ASSERT_TRUE(faktura.locate("FakturaID", 5));
  EXPECT_EQ(view.columnSpan(1, 1), 2);
  EXPECT_LT(view.rowHeight(1), narrow);
  EXPECT_LT(view.rowHeight(1), 2 * view.rowHeight(0)) << "one line over 450 pixels";
}

// A long list fits its rows as they come into sight: a long text far down is one line high until
// it is reached, then shows whole at its fitted height however it is reached.
TEST_F(TableModelTest, RowsFarDownFitTheirTextOnceScrolledTo) {
  db->execScript(R"(
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 196)
    INSERT INTO Post (FakturaID, VareNr, Beskrivelse, SumUMva)
      SELECT 1, 'V' || i, CASE WHEN i = 100 OR i >= 192
        THEN 'Varmekabel med termostat, lagt i flislim under gulvet i bad og gang ' || i
        ELSE 'Muffe ' || i END, i FROM n;
  )");
  const int farDown = 103, last = 199;  // after the fixture's three lines
  const struct {
    const char* how;
    int row;
    std::function<void(QTableView&)> reach;
  } cases[] = {
      {"the dataset moves to it", farDown, [&](QTableView&) { poster.setRecNo(farDown); }},
      {"the scroll bar", farDown, [&](QTableView& v) { v.verticalScrollBar()->setValue(farDown); }},
      {"Ctrl+End", last, [](QTableView& v) { QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    DatasetTableModel lines(&poster);
    lines.setColumns({{"VareNr", "Varenr.", 50}, {"Beskrivelse", {}, 120}, {"SumUMva", "Sum", 60, Qt::AlignRight}});
    QTableView view;
    view.resize(300, 200);
    data::GridOptions options;
    options.fitRowHeights = true;
    data::setUpGrid(&view, &lines, options);
    faktura.open();
    poster.open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(lines.rowCount(), 200);
    const int one = view.rowHeight(0);
    EXPECT_EQ(view.rowHeight(farDown), one);  // not seen yet

    c.reach(view);
    QCoreApplication::processEvents();
    EXPECT_GT(view.rowHeight(c.row), 2 * one);
    const QRect cell = view.visualRect(lines.index(c.row, 1));
    EXPECT_GE(cell.top(), 0);
    EXPECT_LT(cell.bottom(), view.viewport()->height());
    // The rows beside it in sight are fitted too.
    EXPECT_EQ(view.rowHeight(c.row - 1) > one, c.row - 1 >= 192 + 3);
    faktura.close();
  }
}
