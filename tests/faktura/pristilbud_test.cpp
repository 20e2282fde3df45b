/*
 * Tests that a price-program quote is imported into an open invoice voucher, both by calling
 * pristilbud::ImporterTilbud directly and through the main window's menu commands and their
 * project-list dialog. Each test builds a throwaway price-program database with projects, quotes
 * and lines, opens a voucher in the invoicing datasets, and then checks the stored header and Post
 * rows. The returned outcome covers a project without a quote, a missing voucher and a printed
 * voucher. A printed flag that the window has not read, or a sum that is not finite, is thrown
 * instead. The window tests also check that each import dialog is gone once it closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QPushButton>
#include <QTableView>
#include <limits>

#include "faktura/invoicing/Bilagsregler.h"
#include "faktura/invoicing/okFaktura.h"
#include "faktura/invoicing/okFakturaData.h"
#include "faktura/links/ImportFraPrisverk.h"
#include "faktura/links/Pristilbud.h"
#include "platform/data/dataset.h"
#include "tests/faktura/okfaktura_fixture.h"
#include "tests/fixtures/prisverk.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/temp_machine.h"

using namespace devared_test;
using pristilbud::Utfall;

namespace {

// Invoice datasets on a fresh invoice database, set up in the order the form needs. The datasets
// are created with `owner` as the last argument and opened, and only then is the voucher with the
// given FakturaID shown.
struct Data : TFakturaData {
  FakturaDb db;
  QObject owner;
  explicit Data(int fakturaId = 4) {
    lagDatasett(db.db.get(), nullptr, 1, &owner);
    aapneDatasett();
    VisBilag(fakturaId);
  }
  // Reads the voucher's lines from the database rather than from the datasets. Each Post row
  // becomes one text, in PostID order, with its fields joined by '|' and a missing Enhet written
  // as "null". For example, a line priced 100 at 25% VAT reads "Flis|1|100|25|3|100|25|125|null".
  QStringList lines(int fakturaId = 4) {
    QStringList out;
    for (const auto& r : db.db
                             ->query("SELECT Beskrivelse, Antall, Pris, Mva, MvaType, SumUMva, MvaSum, VareSum,"
                                     " ifnull(Enhet, 'null') FROM Post WHERE FakturaID = :f ORDER BY PostID",
                                     {{"f", fakturaId}})
                             .rows) {
      QStringList cells;
      for (const QVariant& v : r) cells << v.toString();
      out << cells.join('|');
    }
    return out;
  }
  // Refreshes the header first, so the text reflects what is stored, then joins the six customer
  // fields.
  QString kunde() {
    adotFaktura->refresh();
    QStringList out;
    for (const char* f : {"Kunde", "Adresse1", "PostNr", "Sted", "VorRef", "DeresRef"})
      out << adotFaktura->fieldByName(f).asString();
    return out.join('|');
  }
};

}  // namespace

TEST(Pristilbud, FirstQuoteOfTheProjectIntoTheVoucherWithUnroundedSums) {
  fixtures::TempMachine m;
  fixtures::PrisverkDb prisverk;
  // One project has no quote, and the other has two quotes of which only the first may be
  // imported. The apostrophe in the customer name must survive storing.
  const int tom = prisverk.addProsjekt("P-1", "Uten tilbud", "Firma");
  const int to = prisverk.addProsjekt("P-2", "Bad", "O'Hara AS");
  // The last field of a quote is the VAT rate its lines are given: 25 here, as the stored lines
  // show.
  const int t1 = prisverk.addTilbud(to, {"O'Hara AS", "Kaia 2", "5003", "Bergen", "Vår", "Deres", 25});
  const int t2 = prisverk.addTilbud(to, {"Andre", "", "", "", "", "", 15});
  prisverk.addLinje(t1, "Flis", 100);
  // A price of 0.125 checks that sums are not rounded. VAT is 0.125 × 25% = 0.03125 and the total
  // is 0.15625.
  prisverk.addLinje(t1, "Fuge", 0.125);
  prisverk.addLinje(t2, "Skal ikke med", 1);

  Data d;
  // Without a quote, the voucher is neither put into editing nor given any line.
  EXPECT_EQ(pristilbud::ImporterTilbud(prisverk.db(), QString::number(tom), *d.adotFaktura, *d.adoqPoster),
            Utfall::IngenTilbud);
  EXPECT_FALSE(d.adotFaktura->isEditing());
  EXPECT_TRUE(d.lines().isEmpty());

  EXPECT_EQ(pristilbud::ImporterTilbud(prisverk.db(), QString::number(to), *d.adotFaktura, *d.adoqPoster),
            Utfall::Importert);
  // The header is stored with the lines, not left for the caller to store.
  EXPECT_FALSE(d.adotFaktura->isEditing());
  EXPECT_EQ(scalar(*d.db.db, "SELECT Kunde || '|' || Sted FROM Devared WHERE FakturaID = 4").toString(),
            "O'Hara AS|Bergen");
  EXPECT_EQ(d.kunde(), "O'Hara AS|Kaia 2|5003|Bergen|Vår|Deres");
  EXPECT_EQ(d.lines(),
            (QStringList{"Flis|1|100|25|3|100|25|125|null", "Fuge|1|0.125|25|3|0.125|0.03125|0.15625|null"}));
  EXPECT_EQ(
      scalar(*d.db.db, "SELECT group_concat(ifnull(MvaProsent, 'NULL'), ' ') FROM Post WHERE FakturaID = 4").toString(),
      "25.0 25.0");  // the line's VAT rate, shown and printed with it
  // The line dataset ends on the last imported line and holds the same unrounded sums and the
  // voucher's FakturaID.
  d.adoqPoster->last();
  EXPECT_DOUBLE_EQ(d.adoqPoster->fieldByName("MvaSum").asFloat(), 0.03125);
  EXPECT_DOUBLE_EQ(d.adoqPoster->fieldByName("VareSum").asFloat(), 0.15625);
  EXPECT_EQ(d.adoqPoster->fieldByName("FakturaID").asInteger(), 4);
}

TEST(Pristilbud, NeitherAMissingNorAPrintedVoucherIsWrittenTo) {
  fixtures::TempMachine m;
  fixtures::PrisverkDb prisverk;
  const int p = prisverk.addProsjekt("P-1", "Bad", "Firma");
  prisverk.addLinje(prisverk.addTilbud(p, {"Kunde", "", "", "", "", "", 25}), "Flis", 100);

  Data d(1);
  // Voucher 1 is marked printed and refreshed, so the dataset itself sees the flag.
  d.db.db->exec("UPDATE Devared SET SkrevetUt = 1 WHERE FakturaID = 1");
  d.adotFaktura->refresh();
  // A dump of the whole database, compared after both refused imports to show that nothing was
  // written.
  const QStringList before = dump(*d.db.db);
  EXPECT_EQ(pristilbud::ImporterTilbud(prisverk.db(), QString::number(p), *d.adotFaktura, *d.adoqPoster),
            Utfall::SkrevetUt);
  // 999 is a voucher that does not exist, which gives IngenFaktura rather than an exception.
  Data ingen(999);
  EXPECT_EQ(pristilbud::ImporterTilbud(prisverk.db(), QString::number(p), *ingen.adotFaktura, *ingen.adoqPoster),
            Utfall::IngenFaktura);
  d.adotFaktura->refresh();
  EXPECT_EQ(dump(*d.db.db), before);

  // Printed by another program since the window read it: neither the header nor a line.
  Data lest(4);
  // Here only the database has the flag, not the dataset read before it, so the import throws
  // instead of returning SkrevetUt.
  lest.db.db->exec("UPDATE Devared SET SkrevetUt = 1 WHERE FakturaID = 4");
  const QStringList utskrevet = dump(*lest.db.db);
  EXPECT_THROW(pristilbud::ImporterTilbud(prisverk.db(), QString::number(p), *lest.adotFaktura, *lest.adoqPoster),
               bilag::SkrevetUt);
  EXPECT_EQ(dump(*lest.db.db), utskrevet);
}

// A quote's price so large that its VAT is no number, or stored as infinity in the quote, stops
// the import at that line: the lines before stay, and nothing infinite is stored.
TEST(Pristilbud, APriceWhoseSumsAreNotFiniteStopsTheImportAtItsLine) {
  // Each price sits between two ordinary lines so the test sees where the import stops: "Flis" is
  // stored, "Stor" raises data::DbError, and "Etter" is never reached.
  for (const double pris : {1e308, std::numeric_limits<double>::infinity()}) {
    fixtures::TempMachine m;
    fixtures::PrisverkDb prisverk;
    const int p = prisverk.addProsjekt("P-1", "Bad", "Firma");
    const int t = prisverk.addTilbud(p, {"Kunde", "", "", "", "", "", 25});
    prisverk.addLinje(t, "Flis", 100);
    prisverk.addLinje(t, "Stor", pris);
    prisverk.addLinje(t, "Etter", 1);

    Data d;
    EXPECT_THROW(pristilbud::ImporterTilbud(prisverk.db(), QString::number(p), *d.adotFaktura, *d.adoqPoster),
                 data::DbError)
        << pris;
    EXPECT_EQ(d.lines(), QStringList{"Flis|1|100|25|3|100|25|125|null"}) << pris;
    // The failing line must not leave the line dataset in editing.
    EXPECT_FALSE(d.adoqPoster->isEditing()) << pris;
  }
}

TEST(Pristilbud, WindowsCloseThemselvesWithoutAProjectList) {
  DevaredWindow w;
  ASSERT_TRUE(w.start());
  // Nothing installed: the message, then the window is gone by itself.
  w.action("mnuPristilbudFraPrisverk2")->trigger();
  // With no price program installed, each command says which program is missing and opens no
  // project list.
  EXPECT_EQ(w.dialogs.lastText(), "Kan ikke importere.\nFinner ikke Tavlund Prisverk2 på maskinen.");
  w.action("mnuPristilbudFraPrisverk")->trigger();
  EXPECT_EQ(w.dialogs.lastText(), "Kan ikke importere.\nFinner ikke Tavlund Prisverk på maskinen.");

  // Installed, but its database lacks the project table.
  fixtures::PrisverkDb prisverk;
  prisverk.install(w.machine);
  // Dropping the project table makes loading the list fail inside the dialog's show handler.
  prisverk.db().exec("DROP TABLE Prosjekter");
  w.action("mnuPristilbudFraPrisverk2")->trigger();
  EXPECT_TRUE(w.dialogs.lastText().startsWith("TfrmImportFraPrisverk2::FormShow:"))
      << w.dialogs.lastText().toStdString();
  // The error text follows the method name directly, with no blank after the colon.
  EXPECT_FALSE(w.dialogs.lastText().startsWith("TfrmImportFraPrisverk2::FormShow: "));
  // No dialog remains as a child of the main window after the failures.
  EXPECT_TRUE(w.frmHoved->findChildren<QDialog*>().isEmpty());
}

TEST(Pristilbud, ChosenProjectsQuoteShowsInTheInvoiceAfterTheWindowCloses) {
  DevaredWindow w;
  ASSERT_TRUE(w.start());
  auto& db = *w.frmHoved->connection();
  // Voucher 40 is inserted and shown in the invoice window before the import, so the import has a
  // voucher to write into.
  db.exec("INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr) VALUES (40, 1, 'Devared', 1, 40)");
  TfrmFaktura* f = w.frmHoved->fakturaVindu();
  f->VisBilag(40);

  // The older program variant, whose database is "TLKalk", is installed under the name the
  // mnuPristilbudFraPrisverk command looks for.
  fixtures::PrisverkDb::Options options;
  options.database = "TLKalk";
  options.version1 = true;
  fixtures::PrisverkDb prisverk(options);
  prisverk.install(w.machine, "Tavlund Prisverk");
  prisverk.addProsjekt("P-1", "Første", "A");
  const int valgt = prisverk.addProsjekt("P-2", "Andre", "B");
  prisverk.addLinje(prisverk.addTilbud(valgt, {"Kari Nordmann", "Vei 1", "0150", "Oslo", "", "", 25}), "Arbeid", 100);

  QStringList grid;
  // onModal returns the class name of the modal dialog the command opens. Meanwhile the callback
  // reads the grid and then accepts a project.
  const QString window = onModal([&] { w.action("mnuPristilbudFraPrisverk")->trigger(); },
                                 [&](QDialog* dialog) {
                                   auto* view = dialog->findChild<QTableView*>("grdProsjekter");
                                   auto* model = view->model();
                                   for (int c = 0; c < model->columnCount(); ++c)
                                     grid << model->headerData(c, Qt::Horizontal).toString();
                                   for (int r = 0; r < model->rowCount(); ++r)
                                     grid << model->index(r, 2).data().toString();
                                   // The width of column 0 is collected too; the test expects 1
                                   // for the id column.
                                   grid << QString::number(view->columnWidth(0)) << dialog->windowTitle();
                                   // Selecting row 1 picks the second project, "Andre", whose
                                   // quote is the only one with lines.
                                   view->setCurrentIndex(model->index(1, 1));
                                   dialog->findChild<QPushButton*>("btOk")->click();
                                 });
  EXPECT_EQ(window, "TfrmImportFraPrisverk");
  EXPECT_EQ(grid, (QStringList{"id", "Prosjektnummer", "Prosjektnavn", "Firmanavn", "Første", "Andre", "1",
                               "Import fra Prisverk"}));
  EXPECT_TRUE(w.frmHoved->findChildren<QDialog*>().isEmpty());
  EXPECT_EQ(f->adotFaktura->fieldByName("Kunde").asString(), "Kari Nordmann");
  EXPECT_FALSE(f->adotFaktura->isEditing());
  EXPECT_EQ(scalar(db, "SELECT Kunde FROM Devared WHERE FakturaID = 40").toString(), "Kari Nordmann");
  ASSERT_EQ(f->adoqPoster->recordCount(), 1);
  // 125 is the quote line's price of 100 plus 25% VAT.
  EXPECT_DOUBLE_EQ(f->adoqPoster->fieldByName("VareSum").asFloat(), 125);
}

// A quote of many lines: once its window closes, the grid shows every line, a long text on
// several lines and the others on one, and the sums below are those of the lines.
TEST(Pristilbud, ManyLinesShowInTheGridWithTheirHeightsAndSums) {
  DevaredWindow w;
  ASSERT_TRUE(w.start());
  w.frmHoved->connection()->exec(
      "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr) VALUES (40, 1, 'Devared', 1, 40)");
  TfrmFaktura* f = w.frmHoved->fakturaVindu();
  f->VisBilag(40);
  fixtures::PrisverkDb prisverk;
  prisverk.install(w.machine);
  const int tilbud = prisverk.addTilbud(prisverk.addProsjekt("P-1", "Bad", "Firma"), {"Kunde", "", "", "", "", "", 24});
  for (int i = 0; i < 30; ++i)
    prisverk.addLinje(tilbud, "Vare " + QString::number(i) + (i % 10 == 3 ? QString(", ").repeated(60) : ""), 25);

  onModal([&] { w.action("mnuPristilbudFraPrisverk2")->trigger(); },
          [](QDialog* dialog) { dialog->findChild<QPushButton*>("btOk")->click(); });
  // visteLinjer reports one character per grid row, with "+" for a taller row, along with the sum
  // labels under the grid.
  const VisteLinjer vist = visteLinjer(*f);
  EXPECT_EQ(vist.hoyder, QString("===+======").repeated(3));
  // 30 × 25 = 750 before VAT, 24% of that is 180, and together they make 930.
  EXPECT_EQ(vist.summer, (QStringList{"kr 750,00", "kr 180,00", "kr 930,00"}));
}
