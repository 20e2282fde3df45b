/*
 * Checks the import of item lines from semicolon-separated calculation lists into an invoice
 * voucher. kalkyle::LesVare turns one line into description, quantity, unit, price and the sums
 * before VAT, of VAT and in all, and throws kalkyle::Linjefeil on a line it cannot read.
 * kalkyle::ImporterVarer takes the lines that follow a file's two header lines and come before its
 * last line, passes each through LesVare and puts it in the voucher's line dataset, stopping at
 * the first failure. The last tests drive the same import from the invoice window's menu, where
 * the file comes from the scripted file dialog and a failure shows no message.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QObject>

#include "faktura/invoicing/okFaktura.h"
#include "faktura/invoicing/okFakturaData.h"
#include "faktura/links/Kalkyleimport.h"
#include "platform/data/dataset.h"
#include "tests/faktura/okfaktura_fixture.h"
#include "tests/fixtures/qt_printers.h"

using namespace devared_test;

// Fields are split on semicolons, with a comma as the decimal mark, and VAT is 24 percent. The
// first case gives 10 × 125.50 = 1255.00, VAT 301.20 and 1556.20 in all. Text fields lose their
// surrounding spaces, and fields after the price are ignored. In the last case the price 0,125
// becomes 0.12, so 3 × 0.12 = 0.36, and the VAT of 0.0864 rounds to 0.09.
TEST(Kalkyleimport, ItemLines) {
  const struct {
    QString line;
    QString beskrivelse;
    double antall;
    QString enhet;
    double pris, sumUMva, mvaSum, vareSum;
  } cases[] = {
      {"Rør 15 mm;10;stk      ;125,50;", "Rør 15 mm", 10, "stk", 125.5, 1255.00, 301.20, 1556.20},
      {"  Kobling ; 2 ;meter    ; 3 ;x;y", "Kobling", 2, "met", 3, 6, 1.44, 7.44},  // nine characters keep three
      {"Skjøt;1;stk;4;", "Skjøt", 1, "", 4, 4, 0.96, 4.96},                         // six or fewer: no unit
      {"Kabel;1,005;m      ;10;", "Kabel", 1.0, "m", 10, 10, 2.4, 12.4},  // three decimals first brought to two
      {"Klammer;3;pk      ;0,125;", "Klammer", 3, "pk", 0.12, 0.36, 0.09, 0.45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    const auto v = kalkyle::LesVare(c.line);
    EXPECT_EQ(v.beskrivelse, c.beskrivelse);
    EXPECT_DOUBLE_EQ(v.antall, c.antall);
    EXPECT_EQ(v.enhet, c.enhet);
    EXPECT_DOUBLE_EQ(v.pris, c.pris);
    EXPECT_DOUBLE_EQ(v.sumUMva, c.sumUMva);
    EXPECT_DOUBLE_EQ(v.mvaSum, c.mvaSum);
    EXPECT_DOUBLE_EQ(v.vareSum, c.vareSum);
  }
  // Each of these is refused: a quantity that is no number, a price written with a point instead
  // of a comma, a line without the semicolon after the price, and an empty line.
  for (const char* bad : {"Rør;ti;stk      ;1;", "Rør;1;stk      ;12.50;", "Rør;1;stk      ;1", ""})
    EXPECT_THROW(kalkyle::LesVare(QString::fromUtf8(bad)), kalkyle::Linjefeil) << bad;
}

namespace {

// Voucher fixture. The datasets are built on the test database and opened, and then voucher 4 is
// shown, in that order, so adoqPoster holds voucher 4's lines before any import runs.
struct Data : TFakturaData {
  FakturaDb db;
  QObject owner;
  Data() {
    lagDatasett(db.db.get(), nullptr, 1, &owner);
    aapneDatasett();
    VisBilag(4);
  }
  // Each stored line of voucher 4 as pipe-joined fields, in insertion order. A missing item number
  // reads null, which shows that an imported line carries no item number.
  QStringList lines() {
    return rader(*db.db,
                 "SELECT Beskrivelse, Antall, Enhet, Pris, MvaType, Mva, SumUMva, MvaSum, VareSum,"
                 " ifnull(VareNr, 'null') FROM Post WHERE FakturaID = 4 ORDER BY PostID",
                 {}, QString());
  }
};

}  // namespace

TEST(Kalkyleimport, MiddleLinesBecomeLinesOfTheVoucherUntilOneFails) {
  Data d;
  const QStringList file = {"TL Kalk materialliste", "Prosjekt 7", "Rør;10;stk      ;125,50;", "Bend;2;stk      ;7;",
                            "Sum;1561,20;"};
  EXPECT_EQ(kalkyle::ImporterVarer(*d.adoqPoster, 4, file), 2);
  EXPECT_EQ(d.lines(),
            (QStringList{"Rør|10|stk|125.5|3|24|1255|301.2|1556.2|null", "Bend|2|stk|7|3|24|14|3.36|17.36|null"}));
  // The line's VAT rate is shown and printed with the line, as for lines from the line editor.
  EXPECT_EQ(
      scalar(*d.db.db, "SELECT group_concat(ifnull(MvaProsent, 'NULL'), ' ') FROM Post WHERE FakturaID = 4").toString(),
      "24.0 24.0");

  EXPECT_EQ(kalkyle::ImporterVarer(*d.adoqPoster, 4, {"a", "b", "Rør;1;stk      ;1;"}),
            0);  // its middle line is the second

  // The first T line goes in before the second one fails. The exception leaves the dataset out of
  // editing, so the voucher ends with three lines.
  EXPECT_THROW(kalkyle::ImporterVarer(*d.adoqPoster, 4,
                                      {"a", "b", "T;1;stk      ;1;", "T;x;stk      ;1;", "T;1;stk      ;1;", "z"}),
               kalkyle::Linjefeil);
  EXPECT_EQ(d.lines().size(), 3);
  EXPECT_FALSE(d.adoqPoster->isEditing());
}

TEST(Kalkyleimport, MenuCommandsAddToTheShownVoucherAndSayNothingOfFailures) {
  DevaredWindow w;
  ASSERT_TRUE(w.start());
  auto& db = *w.frmHoved->connection();
  db.exec("INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr) VALUES (40, 1, 'Devared', 1, 40)");
  TfrmFaktura* f = w.frmHoved->fakturaVindu();
  f->VisBilag(40);

  // The file has CRLF line ends and a single-byte ø, which must read back as Rør.
  const QString good = w.machine.writeFile("liste.tlm", "TL\r\nKalk\r\nR\xf8r;2;stk      ;10;\r\nslutt\r\n");
  w.dialogs.queueFile(good);
  w.action("mnuMateriallistempriser")->trigger();
  EXPECT_EQ(w.dialogs.shown().back().file.filter, "TL Kalk. materialliste (*.tlm)|*.TLM");
  EXPECT_EQ(f->adoqPoster->recordCount(), 1);
  EXPECT_EQ(f->adoqPoster->fieldByName("Beskrivelse").asString(), "Rør");

  const QString bad =
      w.machine.writeFile("priser.tlp", "TL\r\nKalk\r\nA;1;stk      ;5;\r\nB;mange;stk      ;5;\r\nslutt\r\n");
  w.dialogs.queueFile(bad);
  w.action("mnuPriser")->trigger();
  EXPECT_EQ(w.dialogs.shown().back().file.filter, "TL Kalk. priser (*.tlp)|*.TLP");
  EXPECT_EQ(w.dialogs.shown().back().kind, ui::ShownDialog::Kind::OpenFile);  // no message
  EXPECT_EQ(f->adoqPoster->recordCount(), 2);
  // The second line of the price file fails, but A stays, and no message follows the file dialog.
  // The voucher's total is 2 × 10 × 1.24 = 24.8 from the first import plus 5 × 1.24 = 6.2 from A.
  EXPECT_DOUBLE_EQ(scalar(db, "SELECT sum(VareSum) FROM Post WHERE FakturaID = 40").toDouble(), 24.8 + 6.2);
}

// An amount too large for a number ends the import as any other failure: the lines before stay,
// and nothing infinite reaches the voucher's sums.
TEST(Kalkyleimport, AnAmountThatIsNotAFiniteNumberEndsTheImportSilently) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"quantity times price", "Stor;1e300;stk      ;1e10;"},
      {"a negative product", "Stor;-1e300;stk      ;1e10;"},
      {"the quantity at two decimals", "Stor;1e307;stk      ;1;"},
      {"the VAT alone", "Stor;1e300;stk      ;1e8;"},
      {"the text itself", "Stor;1e400;stk      ;1;"},
  };
  DevaredWindow w;
  ASSERT_TRUE(w.start());
  auto& db = *w.frmHoved->connection();
  db.exec("INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr) VALUES (40, 1, 'Devared', 1, 40)");
  TfrmFaktura* f = w.frmHoved->fakturaVindu();
  f->VisBilag(40);
  int lines = 0;
  // In each case the figures are large enough that some step of the line's computation leaves the
  // range of a double. Each import adds the Før line and then stops, so the Etter line does not go
  // in.
  for (const auto& c : cases) {
    const QString file = w.machine.writeFile("liste.tlm", QByteArray("TL\r\nKalk\r\nF\xf8r;2;stk      ;10;\r\n") +
                                                              c.line + "\r\nEtter;1;stk      ;1;\r\nslutt\r\n");
    w.dialogs.clear();
    w.dialogs.queueFile(file);
    w.action("mnuMateriallistempriser")->trigger();
    lines += 1;
    EXPECT_EQ(f->adoqPoster->recordCount(), lines) << c.name;
    // Only the open-file dialog is shown, so the failure gives no message.
    ASSERT_EQ(w.dialogs.shown().size(), 1) << c.name << ": " << w.dialogs.lastText().toStdString();
    EXPECT_FALSE(f->adoqPoster->isEditing()) << c.name;
  }
  // Every stored line is a Før line with 2 × 10 = 20, VAT 4.8 and 24.8 in all.
  EXPECT_EQ(scalar(db,
                   "SELECT count(*) FROM Post WHERE FakturaID = 40 AND Beskrivelse = 'Før' AND SumUMva = 20"
                   " AND MvaSum = 4.8 AND VareSum = 24.8")
                .toInt(),
            lines);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM Post WHERE Beskrivelse <> 'Før'").toInt(), 0);
  // The window's sums are those of the lines that went in.
  f->VisBilag(40);
  for (const auto& [label, shown] :
       {std::pair{"DBText8", "kr 100,00"}, {"DBText9", "kr 24,00"}, {"DBText10", "kr 124,00"}}) {
    const auto* sum = f->findChild<QLabel*>(label);
    ASSERT_NE(sum, nullptr) << label;
    EXPECT_EQ(sum->text(), shown) << label;
  }
}

// A list of many lines: the grid shows every line, a long text on several lines and the others on
// one, and the sums below are those of the lines.
TEST(Kalkyleimport, ManyLinesShowInTheGridWithTheirHeightsAndSums) {
  DevaredWindow w;
  ASSERT_TRUE(w.start());
  w.frmHoved->connection()->exec(
      "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr) VALUES (40, 1, 'Devared', 1, 40)");
  TfrmFaktura* f = w.frmHoved->fakturaVindu();
  f->VisBilag(40);
  QByteArray file = "TL\r\nKalk\r\n";
  // Thirty lines. Those numbered 3, 13 and 23 get a description with sixty repeats of a comma and
  // a space, long enough to need several lines.
  for (int i = 0; i < 30; ++i)
    file += (i % 10 == 3 ? QByteArray("Vare ") + QByteArray::number(i) + QByteArray(", ").repeated(60)
                         : QByteArray("Vare ") + QByteArray::number(i)) +
            ";2;stk      ;12,50;\r\n";
  w.dialogs.queueFile(w.machine.writeFile("liste.tlm", file + "slutt\r\n"));
  w.action("mnuMateriallistempriser")->trigger();

  const VisteLinjer vist = visteLinjer(*f);
  // One mark per grid row, with '+' for the taller rows at positions 3, 13 and 23. The sums are 30
  // × 2 × 12.50 = 750, VAT 180 and 930 in all.
  EXPECT_EQ(vist.hoyder, QString("===+======").repeated(3));
  EXPECT_EQ(vist.summer, (QStringList{"kr 750,00", "kr 180,00", "kr 930,00"}));
}
