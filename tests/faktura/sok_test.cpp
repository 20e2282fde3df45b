#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "faktura/invoicing/Kundereskontro.h"
#include "faktura/invoicing/Reskontro.h"
#include "faktura/invoicing/Sok.h"
#include "platform/data/dataset.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/numberformat.h"
#include "tests/faktura/lister_fixture.h"
#include "tests/fixtures/qt_printers.h"

using lister_test::Lister;

namespace {

// Vouchers of company 1 with names in both cases, Norwegian letters and an apostrophe; one of
// company 2 that the search never shows.
struct Sok : Lister {
  Sok() {
    bilag({{"FakturaNr", 1}, {"KundeNr", "10"}, {"Kunde", "Ærlig Bygg AS"}});
    bilag({{"FakturaNr", 2}, {"KundeNr", "21"}, {"Kunde", "ærlig"}});
    bilag({{"FakturaNr", 3}, {"Kunde", "Uten nummer"}});
    bilag({{"FakturaNr", 4}, {"KundeNr", "4"}, {"Kunde", "Blåbær AS"}});
    bilag({{"FakturaNr", 10}, {"KundeNr", "100"}, {"Kunde", "O'Brien Rør"}});
    bilag({{"FakturaNr", 12}, {"KundeNr", "2"}, {"Kunde", "Zeta"}});
    bilag({{"FakturaNr", 110}, {"KundeNr", "1"}, {"Kunde", "Ærlig Annen"}, {"BedriftID", 2}});
    bilag({{"KundeNr", "5"}, {"Kunde", "Uten fakturanummer"}});
  }
};

struct Vindu {
  TfrmSok w;
  explicit Vindu(Lister& t) : w(nullptr, t.hoved()) { w.show(); }
  template <class T>
  T* barn(const char* navn) {
    auto* b = w.findChild<T*>(navn);
    if (!b) throw std::runtime_error(navn);
    return b;
  }
  // An empty text in Kunde with Inneholder: every voucher of the company, the grid's rows not read.
  void sokAlle() {
    barn<QLineEdit>("edtSokeord")->clear();
    barn<QPushButton>("btnSok")->click();
  }
  // The invoice numbers of the hits, in the grid's order.
  QStringList sok(const char* felt, const QString& modus, const QString& tekst) {
    barn<QRadioButton>(felt)->setChecked(true);
    barn<QComboBox>("cboType")->setCurrentText(modus);
    barn<QLineEdit>("edtSokeord")->setText(tekst);
    barn<QPushButton>("btnSok")->click();
    QStringList nr;
    auto* grid = barn<QTableView>("DBGrid1");
    for (int r = 0; r < grid->model()->rowCount(); ++r) nr << grid->model()->index(r, 0).data().toString();
    return nr;
  }
};

QStringList betalt(Lister& t) {
  QStringList out;
  for (const auto& r : t.db->query("SELECT Betalt FROM Devared ORDER BY FakturaID").rows) out << r[0].toString();
  return out;
}

}  // namespace

// Field, mode and text against the fixture: case and æøå ignored the Norwegian way, the user's
// text bound (an apostrophe is found, "%" and "_" stay wildcards), hits by invoice number, other
// companies left out.
TEST(Sok, FeltModusOgTekst) {
  Sok t;
  Vindu v(t);
  EXPECT_EQ(v.w.windowTitle(), QStringLiteral("Søk"));
  EXPECT_TRUE(v.barn<QRadioButton>("rdoKunde")->isChecked());
  EXPECT_EQ(v.barn<QComboBox>("cboType")->currentText(), "Inneholder");
  EXPECT_EQ(v.w.property("helpContext").toInt(), 13);

  const struct {
    const char* felt;
    const char* modus;
    const char* tekst;
    QStringList treff;
  } tilfeller[] = {
      {"rdoKunde", "Inneholder", "ærlig", {"1", "2"}},
      {"rdoKunde", "Begynner med", "ÆR", {"1", "2"}},
      {"rdoKunde", "Lik", "ÆRLIG", {"2"}},
      {"rdoKunde", "Lik", "ærlig bygg as", {"1"}},
      {"rdoKunde", "Noe annet", "zeta", {"12"}},
      {"rdoKunde", "Inneholder", "å", {"4"}},
      {"rdoKunde", "Inneholder", "o'brien", {"10"}},
      {"rdoKunde", "Inneholder", "'", {"10"}},
      {"rdoKunde", "Inneholder", "g_AS", {"1"}},
      {"rdoKunde", "Begynner med", "u%nummer", {"", "3"}},
      {"rdoKunde", "Inneholder", "", {"", "1", "2", "3", "4", "10", "12"}},
      {"rdoKundeNr", "Inneholder", "", {"", "1", "2", "4", "10", "12"}},
      {"rdoKundeNr", "Lik", "10", {"1"}},
      {"rdoKundeNr", "Begynner med", "1", {"1", "10"}},
      {"rdoFakturaNr", "Begynner med", "1", {"1", "10", "12"}},
      {"rdoFakturaNr", "Lik", "1", {"1"}},
      {"rdoFakturaNr", "Inneholder", "x", {}},
      {"rdoFakturaNr", "Inneholder", "", {"1", "2", "3", "4", "10", "12"}},
  };
  for (const auto& c : tilfeller)
    EXPECT_EQ(v.sok(c.felt, QString::fromUtf8(c.modus), QString::fromUtf8(c.tekst)), c.treff)
        << c.felt << " " << c.modus << " '" << c.tekst << "'";
  EXPECT_TRUE(t.dialogs.shown().isEmpty()) << t.dialogs.lastText().toStdString();
}

// "&Vis" before a search, on no hits and on a hit; the grid's titles.
TEST(Sok, VisOverleverer) {
  Sok t;
  Vindu v(t);
  v.barn<QPushButton>("BitBtn1")->click();
  EXPECT_EQ(t.dialogs.lastText(), QStringLiteral("Du må velge faktura som skal vises."));
  v.sok("rdoKunde", "Lik", "ingen slik");
  v.barn<QPushButton>("BitBtn1")->click();
  EXPECT_EQ(t.dialogs.lastText(), QStringLiteral("Du må velge hvilken faktura som skal vises."));
  EXPECT_TRUE(t.vist.isEmpty());
  EXPECT_TRUE(v.w.isVisible());

  v.sok("rdoKunde", "Inneholder", "Zeta");
  auto* grid = v.barn<QTableView>("DBGrid1");
  QStringList titler;
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    titler << grid->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titler, QStringList({"Fakturanummer", "Kundenummer", "Kunde", "Dato", "Type", "Fakturert", "Betalt"}));
  EXPECT_EQ(grid->model()->index(0, 5).data().toString(), "Nei");
  v.barn<QPushButton>("BitBtn1")->click();
  EXPECT_EQ(t.vist, QList<int>({int(v.w.adoqSok()->fieldByName("FakturaID").asInteger())}));
  EXPECT_FALSE(v.w.isVisible());
}

// An empty text finds every voucher of the company, in invoice-number order, all of them in the
// grid at once; a hit far down is handed over as one near the top is.
TEST(Sok, EtTomtSokGirAlleTreffeneIRutenettet) {
  Lister t;
  t.db->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
      "INSERT INTO Devared (BedriftID, FakturaNr, Kunde) SELECT 1 + (i % 4 = 0), 2000 - i, 'Kunde ' || i FROM n");
  Vindu v(t);
  const QStringList treff = v.sok("rdoKunde", "Inneholder", "");
  auto* grid = v.barn<QTableView>("DBGrid1");
  ASSERT_EQ(treff.size(), 750);
  EXPECT_EQ(treff.first(), "1001");
  EXPECT_EQ(treff[199], "1266");  // every fourth number is another company's
  EXPECT_EQ(treff.last(), "1999");
  grid->setCurrentIndex(grid->model()->index(700, 0));
  const QString nr = grid->model()->index(700, 0).data().toString();
  v.barn<QPushButton>("BitBtn1")->click();
  ASSERT_EQ(t.vist.size(), 1);
  EXPECT_EQ(
      t.db->query("SELECT FakturaNr FROM Devared WHERE FakturaID = :id", {{"id", t.vist[0]}}).rows[0][0].toString(),
      nr);
}

namespace {

// `antall` vouchers of company 1 numbered 1.. and named after their number, one of company 2
// after every tenth.
void mangeBilag(Lister& t, int antall) {
  t.db->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :antall) "
      "INSERT INTO Devared (BedriftID, FakturaNr, Kunde, Betalt) "
      "SELECT 1, i, 'Kunde ' || i, 'Nei' FROM n UNION ALL SELECT 2, i, 'Annen ' || i, 'Nei' FROM n WHERE i % 10 = 0",
      {{"antall", antall}});
}

}  // namespace

// The hits are a snapshot of the search: while the grid is scrolled 200 rows at a time, another
// program deletes ten of the hits already shown and ten not yet reached. Every hit still there is
// shown exactly once, in its order, and no row moves.
TEST(Sok, TreffSomAndreSletterFlytterIngenAndreTreff) {
  Lister t;
  mangeBilag(t, 5400);
  Vindu v(t);
  v.sokAlle();
  auto* grid = v.barn<QTableView>("DBGrid1");
  auto* rader = grid->model();
  auto annen = data::SqliteConnection::open(t.db->fileName());

  QStringList vist;
  for (int side = 0; vist.size() < rader->rowCount() || rader->canFetchMore({}); ++side) {
    if (vist.size() == rader->rowCount()) rader->fetchMore({});  // the grid's bottom reached
    const int slutt = qMin(int(vist.size()) + 200, rader->rowCount());
    grid->scrollTo(rader->index(slutt - 1, 0));
    for (int r = int(vist.size()); r < slutt; ++r) vist << rader->index(r, 0).data().toString();
    if (side == 1)
      annen->exec(
          "DELETE FROM Devared WHERE BedriftID = 1 AND (FakturaNr BETWEEN 41 AND 50 OR "
          "FakturaNr BETWEEN 3001 AND 3010)");
  }
  ASSERT_EQ(vist.size(), 5400) << "the rows keep their places";
  QStringList igjen;
  for (const auto& r : t.db->query("SELECT FakturaNr FROM Devared WHERE BedriftID = 1 ORDER BY FakturaNr").rows)
    igjen << r[0].toString();
  ASSERT_EQ(igjen.size(), 5380);
  QStringList vistOgIgjen;
  for (const QString& nr : vist)
    if (igjen.contains(nr)) vistOgIgjen << nr;
  EXPECT_EQ(vistOgIgjen, igjen);
  EXPECT_EQ(vist.mid(40, 10), QStringList({"41", "42", "43", "44", "45", "46", "47", "48", "49", "50"}))
      << "shown before they were deleted, they stay as read";
  EXPECT_EQ(vist.mid(3000, 10), QStringList(10, QString())) << "deleted before they were reached, they are empty";
}

// One Ctrl+End shows the last hit, and the scroll bar spans every hit, also with more hits than are
// read before the first rows are shown: pressed at once, or after a moment without a key.
TEST(Sok, CtrlEndViserSisteTreffOgRullefeltetSpennerOverAlle) {
  Lister t;
  mangeBilag(t, 25000);
  Vindu v(t);
  auto* grid = v.barn<QTableView>("DBGrid1");
  auto* rullefelt = grid->verticalScrollBar();
  auto sisteVist = [&] {
    rullefelt->setValue(rullefelt->maximum());
    return grid->model()->index(grid->rowAt(grid->viewport()->height() - 2), 0).data().toString();
  };

  v.sokAlle();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid->currentIndex().row(), 24999);
  EXPECT_EQ(v.w.adoqSok()->fieldByName("FakturaNr").asString(), "25000");
  EXPECT_EQ(sisteVist(), "25000");

  v.sokAlle();
  EXPECT_EQ(grid->currentIndex().row(), 0);
  for (int i = 0; i < 100 && grid->model()->rowCount() < 25000; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(grid->model()->rowCount(), 25000);
  EXPECT_EQ(sisteVist(), "25000");
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid->currentIndex().row(), 24999);
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(v.w.adoqSok()->fieldByName("FakturaNr").asString(), "1");
}

namespace {

// Rows of more than one column that the connection's statements give, while it lives: the
// hits' values, not their keys.
struct RaderLest {
  sqlite3* db;
  int rader = 0;
  explicit RaderLest(sqlite3* db) : db(db) {
    sqlite3_trace_v2(
        db, SQLITE_TRACE_ROW,
        [](unsigned, void* self, void* st, void*) {
          if (sqlite3_column_count(static_cast<sqlite3_stmt*>(st)) > 1) ++static_cast<RaderLest*>(self)->rader;
          return 0;
        },
        this);
  }
  ~RaderLest() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
};

}  // namespace

// "Sett betalt" on a hit far down gives every voucher of its number the new value and stays on
// that hit, reading the hits again without the pages before it.
TEST(Sok, SettBetaltLangtNedeBlirPaaTreffetUtenAaLeseSideneForan) {
  Lister t;
  mangeBilag(t, 5000);
  Vindu v(t);
  v.sokAlle();
  auto* grid = v.barn<QTableView>("DBGrid1");
  v.w.adoqSok()->setRecNo(4989);
  ASSERT_EQ(v.w.adoqSok()->fieldByName("FakturaNr").asString(), "4990");

  RaderLest lest(t.db->handle());
  v.barn<QPushButton>("btnBetalt")->click();
  EXPECT_LE(lest.rader, data::RowPages::kPageSize);
  EXPECT_EQ(t.db->query("SELECT BedriftID, Betalt FROM Devared WHERE Betalt = 'Ja' ORDER BY BedriftID").rows,
            (QVector<QVector<QVariant>>{{1, "Ja"}, {2, "Ja"}}));
  EXPECT_EQ(t.db->query("SELECT count(*) FROM Devared WHERE FakturaNr = 4990 AND Betalt = 'Ja'").rows[0][0], 2);
  EXPECT_EQ(v.w.adoqSok()->recNo(), 4989);
  EXPECT_EQ(grid->currentIndex().row(), 4989);
  EXPECT_EQ(v.w.adoqSok()->fieldByName("Betalt").asString(), "Ja");
  EXPECT_EQ(t.oppfrisket, 1);
  EXPECT_TRUE(t.dialogs.shown().isEmpty()) << t.dialogs.lastText().toStdString();
}

// "Sett betalt" gives every voucher of the number, in every company, the value the current hit
// decides, and the next toggle the other one; a voucher without number changes nothing, not even
// rows that carry 0. The invoice window reads its voucher again.
TEST(Sok, SettBetaltNaarAlleRaderAvNummeret) {
  Lister t;
  t.bilag({{"FakturaNr", 7}, {"Devared", 1}, {"Betalt", "Nei"}, {"Kunde", "Sju"}});
  t.bilag({{"FakturaNr", 7}, {"Kreditnota", 1}, {"Betalt", "Ja"}, {"Kunde", "Sju"}});
  t.bilag({{"FakturaNr", 7}, {"Purring", 1}, {"Betalt", "Nei"}, {"Kunde", "Sju"}, {"BedriftID", 2}});
  t.bilag({{"FakturaNr", 8}, {"Betalt", "Nei"}, {"Kunde", "Åtte"}});
  t.bilag({{"Kreditnota", 1}, {"Betalt", "Nei"}, {"Kunde", "Blank"}});
  t.bilag({{"FakturaNr", 0}, {"Betalt", "Nei"}, {"Kunde", "Null"}});
  Vindu v(t);

  v.barn<QPushButton>("btnBetalt")->click();  // no search yet: nothing
  EXPECT_EQ(betalt(t), QStringList({"Nei", "Ja", "Nei", "Nei", "Nei", "Nei"}));

  ASSERT_EQ(v.sok("rdoKunde", "Lik", "sju"), QStringList({"7", "7"}));
  v.w.adoqSok()->locate("Betalt", "Nei");
  v.barn<QPushButton>("btnBetalt")->click();
  EXPECT_EQ(betalt(t), QStringList({"Ja", "Ja", "Ja", "Nei", "Nei", "Nei"}));
  EXPECT_EQ(t.oppfrisket, 1);
  EXPECT_EQ(v.w.adoqSok()->fieldByName("Betalt").asString(), "Ja") << "the hits are read again";
  v.barn<QPushButton>("btnBetalt")->click();
  EXPECT_EQ(betalt(t), QStringList({"Nei", "Nei", "Nei", "Nei", "Nei", "Nei"}));

  ASSERT_EQ(v.sok("rdoKunde", "Lik", "Blank"), QStringList({""}));
  v.barn<QPushButton>("btnBetalt")->click();
  EXPECT_EQ(betalt(t), QStringList({"Nei", "Nei", "Nei", "Nei", "Nei", "Nei"}));
  EXPECT_TRUE(t.dialogs.shown().isEmpty()) << t.dialogs.lastText().toStdString();
}

namespace {

// A customer's vouchers, one from before its name changed, one of another customer with the same
// name; lines of both kinds with discounts of both kinds.
struct Reskontro : Lister {
  qint64 faktura, bareTekst;
  Reskontro() {
    faktura = bilag({{"FakturaNr", 1},
                     {"Type", "Faktura"},
                     {"KundeNr", "10"},
                     {"Kunde", "Ærlig Bygg AS"},
                     {"Betalt", "ja"},
                     {"Dato", QDate(2024, 5, 2)},
                     {"Forfall", QDate(2024, 5, 16)},
                     {"VorRef", "Ola"},
                     {"DeresRef", "Kari"}},
                    0);
    linje(faktura, "V1", "Planker", 2, 100, 10, "%", 180);
    linje(faktura, "-1", "Levert på byggeplassen", 0, 0, 0, "", 0);
    linje(faktura, "V2", "Skruer", 1, 1000, 50, "kr", 950);
    bareTekst = bilag({{"FakturaNr", 2}, {"KundeNr", "10"}, {"Kunde", "ÆRLIG BYGG AS"}, {"Betalt", "Nei"}}, 0);
    linje(bareTekst, "-1", "Bare tekst", 0, 0, 0, "", 0);
    bilag({{"FakturaNr", 3}, {"KundeNr", "10"}, {"Kunde", "Ærlig Bygg"}});
    bilag({{"FakturaNr", 4}, {"KundeNr", "11"}, {"Kunde", "Ærlig Bygg AS"}});
    bilag({{"FakturaNr", 5}, {"KundeNr", "12"}, {"Kunde", "O'Brien"}});
  }
  void linje(qint64 id, const char* vareNr, const char* tekst, double antall, double pris, double rabatt,
             const char* type, double sum) {
    db->exec(
        "INSERT INTO Post (FakturaID, VareNr, Beskrivelse, Antall, Pris, Rabatt, RabattType, SumUMva, VareSum) "
        "VALUES (:id, :nr, :tekst, :antall, :pris, :rabatt, :type, :sum, :inkl)",
        {{"id", id},
         {"nr", vareNr},
         {"tekst", QString::fromUtf8(tekst)},
         {"antall", antall},
         {"pris", pris},
         {"rabatt", rabatt},
         {"type", type},
         {"sum", sum},
         {"inkl", sum * 1.25}});
  }
};

QString celle(QTableView* g, int r, int c) { return g->model()->index(r, c).data().toString(); }

}  // namespace

// The heading; only vouchers whose stored number and name both match (without regard to case);
// the lines of the chosen voucher with text lines across six columns, the discount with its kind,
// and the total of the product lines excluding VAT; a voucher of text lines only totals 0.
TEST(Kundereskontro, OverskriftBilagLinjerOgTotal) {
  Reskontro t;
  TfrmKundereskontro w(nullptr, t.db.get());
  w.VisKunde("10", QStringLiteral("Ærlig Bygg AS"));
  w.show();
  EXPECT_EQ(w.windowTitle(), "Kundehistorikk");
  EXPECT_EQ(w.findChild<QLabel*>("lblKunde")->text(), QStringLiteral("Ærlig Bygg AS   -  Kunde nr:10"));

  auto* bilag = w.findChild<QTableView*>("grdFakturaer");
  ASSERT_EQ(bilag->model()->rowCount(), 2);
  QStringList titler;
  for (int c = 0; c < 8; ++c) titler << bilag->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titler, QStringList({"ID", "Dato", "Nummer", "Type", "Forfall", "Betalt", "Vår ref.", "Kunde ref."}));
  EXPECT_EQ(celle(bilag, 0, 1), "02.05.2024");
  EXPECT_EQ(celle(bilag, 0, 7), "Kari");
  EXPECT_EQ(bilag->model()->index(0, 5).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(bilag->model()->index(1, 5).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  auto* linjer = w.findChild<QTableView*>("grdVarelinjer");
  bilag->selectRow(0);
  ASSERT_EQ(linjer->model()->rowCount(), 3);
  EXPECT_EQ(celle(linjer, 0, 1), "Planker");
  EXPECT_EQ(celle(linjer, 0, 2), machine::formatFloat("### ### ##0.00", 100));
  EXPECT_EQ(celle(linjer, 0, 3), machine::formatFloat("0.00", 2));
  EXPECT_EQ(celle(linjer, 0, 5), "10%");
  EXPECT_EQ(celle(linjer, 2, 5), "50kr");
  EXPECT_EQ(celle(linjer, 1, 0), QStringLiteral("Levert på byggeplassen"));
  EXPECT_EQ(linjer->columnSpan(1, 0), 6);
  EXPECT_EQ(celle(linjer, 1, 6), "") << "a text line has no sum, not even 0,00";
  EXPECT_EQ(celle(linjer, 2, 6), machine::formatFloat("### ### ##0.00", 950));
  EXPECT_EQ(w.findChild<QLabel*>("lblTotalsum")->text(), "Totalsum");
  EXPECT_EQ(w.findChild<QLabel*>("lblTotal")->text(), machine::formatFloat("### ### ### ##0.00", 1130));

  bilag->selectRow(1);
  ASSERT_EQ(linjer->model()->rowCount(), 1);
  EXPECT_EQ(celle(linjer, 0, 0), "Bare tekst");
  EXPECT_EQ(w.findChild<QLabel*>("lblTotal")->text(), machine::formatFloat("### ### ### ##0.00", 0));

  TfrmKundereskontro apostrof(nullptr, t.db.get());
  apostrof.VisKunde("12", "O'Brien");
  EXPECT_EQ(apostrof.qryFakturaer()->recordCount(), 1);
}

// Once a voucher's lines are shown, the number columns are as wide as their longest text ("216,0…"
// was shown for a discount of 216,04kr) and the sum column holds the footer's total; the
// description takes what is left and follows the window's width.
TEST(Kundereskontro, TallkolonneneViserHeleTeksten) {
  Reskontro t;
  const qint64 id = t.bilag({{"FakturaNr", 7}, {"KundeNr", "20"}, {"Kunde", "Rabatt AS"}}, 0);
  t.linje(id, "V9", "Stål", 12345.5, 999999999.99, 216.04, "kr", 999999999999.99);
  t.linje(id, "V8", "Skruer", 1, 10, 5, "%", 9.5);
  TfrmKundereskontro w(nullptr, t.db.get());
  w.VisKunde("20", "Rabatt AS");
  w.show();
  auto* linjer = w.findChild<QTableView*>("grdVarelinjer");
  ASSERT_EQ(linjer->model()->rowCount(), 2);
  EXPECT_EQ(celle(linjer, 0, 5), "216,04kr");
  for (int c : {2, 3, 5, 6})
    EXPECT_GE(linjer->columnWidth(c), static_cast<QAbstractItemView*>(linjer)->sizeHintForColumn(c))
        << linjer->model()->headerData(c, Qt::Horizontal).toString().toStdString();
  const QLabel* total = w.findChild<QLabel*>("lblTotal");
  EXPECT_GE(total->width(), total->sizeHint().width()) << total->text().toStdString();

  const int varetekst = linjer->columnWidth(1), sum = linjer->columnWidth(6);
  w.resize(w.width() + 200, w.height());
  QCoreApplication::processEvents();
  EXPECT_GT(linjer->columnWidth(1), varetekst);
  EXPECT_EQ(linjer->columnWidth(6), sum);
}

// The ledger's rules without its window: which vouchers are the customer's, the lines' discount
// texts and sums, and a total that leaves out text lines whatever amount they hold.
TEST(Reskontro, BilagLinjerOgTotal) {
  Reskontro t;
  const qint64 tekstMedBelop = t.bilag({{"FakturaNr", 6}, {"KundeNr", "13"}, {"Kunde", "Beløp"}}, 0);
  t.linje(tekstMedBelop, "-1", "Tekst med beløp", 1, 40, 0, "", 40);
  t.linje(tekstMedBelop, "V3", "Lister", 1, 25, 0, "", 25);
  data::Dataset bilag(t.db.get()), linjer(t.db.get());
  reskontro::KobleLinjer(bilag, linjer);

  const struct {
    const char *nr, *navn;
    int bilag;
  } kunder[] = {
      {"10", "Ærlig Bygg AS", 2},  // both cases of the stored name
      {"10", "ærlig bygg as", 2}, {"11", "Ærlig Bygg AS", 1}, {"12", "O'Brien", 1},
      {"12", "O''Brien", 0},      {"10", "Ærlig", 0},         {"", "", 0},
  };
  for (const auto& k : kunder) {
    reskontro::VisKunde(bilag, linjer, k.nr, QString::fromUtf8(k.navn));
    EXPECT_EQ(bilag.recordCount(), k.bilag) << k.nr << " " << k.navn;
  }

  reskontro::VisKunde(bilag, linjer, "10", QStringLiteral("Ærlig Bygg AS"));
  ASSERT_TRUE(bilag.locate("FakturaID", t.faktura));
  EXPECT_EQ(bilag.fieldByName("BetaltMerke").asInteger(), 1) << "\"ja\" counts as paid";
  ASSERT_EQ(linjer.recordCount(), 3);
  QStringList rabatt, sum;
  for (linjer.first(); !linjer.eof(); linjer.next()) {
    rabatt << linjer.fieldByName("RabattTekst").asString();
    sum << linjer.fieldByName("LinjeSum").value().toString();
  }
  EXPECT_EQ(rabatt, QStringList({"10%", "0", "50kr"}));
  EXPECT_EQ(sum, QStringList({"180", "", "950"}));
  EXPECT_EQ(reskontro::Total(linjer), 1130);

  ASSERT_TRUE(bilag.locate("FakturaID", t.bareTekst));
  EXPECT_EQ(bilag.fieldByName("BetaltMerke").asInteger(), 0);
  EXPECT_EQ(reskontro::Total(linjer), 0);

  reskontro::VisKunde(bilag, linjer, "13", QStringLiteral("Beløp"));
  EXPECT_EQ(reskontro::Total(linjer), 25) << "a text line's amount does not count";
  reskontro::VisKunde(bilag, linjer, "99", "Ingen");
  EXPECT_EQ(reskontro::Total(linjer), 0);
}
