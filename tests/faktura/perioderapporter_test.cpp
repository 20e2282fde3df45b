#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

#include "faktura/invoicing/Perioderapporter.h"
#include "faktura/invoicing/formFakturertKreditert.h"
#include "faktura/invoicing/formJournal.h"
#include "faktura/invoicing/formOmsetning.h"
#include "platform/data/dataset.h"
#include "platform/machine/numberformat.h"
#include "platform/report/cups.h"
#include "tests/faktura/lister_fixture.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/report_boxes.h"

using lister_test::Lister;

namespace {

// May and June 2024: a May invoice credited in June (the credit note keeps the invoice's date and
// has its credit date in `Forfall`), invoices on the first and last day of May and the first of
// June, one without lines, a reminder and the invoice it reminds.
struct Perioder : Lister {
  Perioder() {
    bilag({{"FakturaNr", 6}, {"Devared", 1}, {"Dato", QDate(2024, 5, 1)}, {"Kunde", "Første AS"}}, 1, 10);
    bilag({{"FakturaNr", 1},
           {"Devared", 1},
           {"Kreditert", 1},
           {"Dato", QDate(2024, 5, 20)},
           {"Forfall", QDate(2024, 6, 3)},
           {"Kunde", "Mai AS"},
           {"KundeNr", "7"}},
          2, 100);
    bilag({{"FakturaNr", 1},
           {"KreditnotaNr", 1},
           {"Kreditnota", 1},
           {"Kreditert", 1},
           {"Dato", QDate(2024, 5, 20)},
           {"Forfall", QDate(2024, 6, 3)},
           {"Kunde", "Mai AS"},
           {"KundeNr", "7"}},
          2, -100);
    bilag({{"FakturaNr", 2}, {"Devared", 1}, {"Dato", QDate(2024, 5, 31)}, {"Kunde", "Siste AS"}}, 1, 50);
    bilag({{"FakturaNr", 3}, {"Devared", 1}, {"Dato", QDate(2024, 6, 1)}, {"Kunde", "Juni AS"}}, 1, 30);
    bilag({{"FakturaNr", 4}, {"Devared", 1}, {"Dato", QDate(2024, 5, 10)}, {"Kunde", "Uten linjer AS"}}, 0);
    bilag({{"FakturaNr", 5}, {"Devared", 1}, {"Purret", 1}, {"Dato", QDate(2024, 4, 2)}, {"Kunde", "Purret AS"}}, 1,
          40);
    bilag({{"FakturaNr", 5}, {"PurreNummer", 1}, {"Purring", 1}, {"Dato", QDate(2024, 5, 25)}, {"Kunde", "Purret AS"}},
          1, 70);
  }

  // The journal's lines (customer and its date) and its totals (gross, VAT).
  struct Journal {
    QStringList linjer;
    double linjesum = 0, linjemva = 0;
    QVariant sum, mva;
  };
  Journal journal(const QDate& fra, const QDate& til) {
    Journal j;
    const data::Params p = perioderapporter::Periode(fra, til);
    for (const auto& r : db->query(perioderapporter::kJournalSql, p).rows) {
      j.linjer << r[3].toString() + (r[9].toInt() ? " kreditnota" : "");
      j.linjesum += r[7].toDouble();
      j.linjemva += r[8].toDouble();
    }
    const auto sum = db->query(perioderapporter::kJournalSumSql, p).rows.value(0);
    j.sum = sum.value(0);
    j.mva = sum.value(1);
    return j;
  }
};

QString belop(double v) { return machine::formatFloat("### ### ##0.00", v); }

}  // namespace

// Invoices by `Dato`, credit notes by their credit date in `Forfall`, both bounds included; no
// reminder and no voucher without lines; the totals are those of exactly the lines listed.
TEST(Journal, PeriodeKreditnotaOgTotaler) {
  Perioder t;
  const auto mai = t.journal(QDate(2024, 5, 1), QDate(2024, 5, 31));
  QStringList linjer = mai.linjer;
  linjer.sort();
  EXPECT_EQ(linjer, QStringList({"Første AS", "Mai AS", "Siste AS"}));
  EXPECT_DOUBLE_EQ(mai.sum.toDouble(), 160);
  EXPECT_DOUBLE_EQ(mai.sum.toDouble(), mai.linjesum);
  EXPECT_DOUBLE_EQ(mai.mva.toDouble(), mai.linjemva);

  const auto juni = t.journal(QDate(2024, 6, 1), QDate(2024, 6, 30));
  linjer = juni.linjer;
  linjer.sort();
  EXPECT_EQ(linjer, QStringList({"Juni AS", "Mai AS kreditnota"}));
  EXPECT_DOUBLE_EQ(juni.sum.toDouble(), -70);
  EXPECT_DOUBLE_EQ(juni.mva.toDouble(), juni.linjemva);

  EXPECT_EQ(t.journal(QDate(2024, 5, 31), QDate(2024, 5, 31)).linjer, QStringList({"Siste AS"}));
  EXPECT_EQ(t.journal(QDate(2024, 6, 3), QDate(2024, 6, 3)).linjer, QStringList({"Mai AS kreditnota"}));
  for (const auto& tom :
       {t.journal(QDate(2024, 5, 31), QDate(2024, 5, 1)), t.journal(QDate(2023, 1, 1), QDate(2023, 12, 31))}) {
    EXPECT_TRUE(tom.linjer.isEmpty());
    EXPECT_TRUE(tom.sum.isNull());
    EXPECT_TRUE(tom.mva.isNull());
  }
}

// The dialog opens on the month so far and prints the period's journal: the company name, the
// period, the titles, a credit note under its credit date, the totals and the page footer; an empty
// period prints headings and empty totals; a failure is reported and the dialog stays.
TEST(Journal, UtskriftAvDialogen) {
  Perioder t;
  TfrmJournal w(nullptr, t.db.get(), [] { return QStringLiteral("Byggmester Ås"); });
  w.show();
  EXPECT_EQ(w.windowTitle(), "Valg for fakturajournal");
  const QDate idag = QDate::currentDate();
  EXPECT_EQ(w.dtpFraDato()->date(), QDate(idag.year(), idag.month(), 1));
  EXPECT_EQ(w.dtpTilDato()->date(), idag);

  w.dtpFraDato()->setDate(QDate(2024, 6, 1));
  w.dtpTilDato()->setDate(QDate(2024, 6, 30));
  t.skriver->setDefaultPaperSource(7);
  t.dialogs.queuePrint(ui::PrintChoice{1, 2});
  w.findChild<QPushButton*>("btnJournal")->click();
  ASSERT_EQ(t.skriver->jobs().size(), 1);
  EXPECT_EQ(t.skriver->lastJob().options.copies, 2);
  EXPECT_EQ(t.skriver->lastJob().options.customBin, 7);
  const QStringList s = t.skriver->lastJob().document.pages.value(0).texts();
  for (const QString& x : {QStringLiteral("Firmanavn:"), QStringLiteral("Byggmester Ås"),
                           QStringLiteral("Periode: 01.06.2024 - 30.06.2024"), QStringLiteral("Devared nr."),
                           QStringLiteral("Kreditnota nr."), QStringLiteral("Kunde nr."), QStringLiteral("Brutto sum"),
                           QStringLiteral("Mai AS"), QStringLiteral("03.06.2024"), QStringLiteral("01.06.2024"),
                           QStringLiteral("Sum"), machine::formatFloat("### ### ### ##0.00", -70),
                           machine::formatFloat("### ### ### ##0.00", -14), QStringLiteral("Side:")})
    EXPECT_TRUE(s.contains(x)) << x.toStdString() << " in " << s.join('|').toStdString();
  EXPECT_FALSE(s.contains("20.05.2024")) << "the credit note is dated by its credit date";
  // The rules under the titles, over the totals and over the footer.
  for (const char* strek : {"QRShape1", "QRShape2", "QRShape3"})
    EXPECT_EQ(t.skriver->lastJob().document.pages.value(0).byItem(strek).size(), 1) << strek;
  EXPECT_TRUE(w.isVisible());

  w.dtpFraDato()->setDate(QDate(2023, 1, 1));
  w.dtpTilDato()->setDate(QDate(2023, 1, 31));
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  w.findChild<QPushButton*>("btnJournal")->click();
  const QStringList tom = t.skriver->lastJob().document.pages.value(0).texts();
  EXPECT_TRUE(tom.contains("Brutto sum"));
  EXPECT_TRUE(tom.contains("Sum"));
  EXPECT_FALSE(tom.contains("Mai AS"));

  w.findChild<QPushButton*>("btnJournal")->click();  // cancelled: nothing
  EXPECT_EQ(t.skriver->jobs().size(), 2);

  t.db->exec("DROP TABLE Post");
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  w.findChild<QPushButton*>("btnJournal")->click();
  EXPECT_TRUE(t.dialogs.lastText().startsWith("TfrmJournal::btnJournalClick: ")) << t.dialogs.lastText().toStdString();
  EXPECT_EQ(t.skriver->jobs().size(), 2);
  EXPECT_TRUE(w.isVisible());
}

// A customer name of the column's full 40 characters stays in its column: it wraps there, whole,
// and no text of the line reaches into the next column. The longest amount of the format, with a
// credit note's minus, prints whole in the line and in the totals, and no two boxes overlap.
TEST(Journal, KolonnenesTekstHolderSegIKolonnen) {
  Perioder t;
  const QString navn = QStringLiteral("Wium Mikkelsen Maskinentreprenør Bygg AS");
  ASSERT_EQ(navn.size(), 40);
  const double lengst = -999999999999.99;
  const qint64 id =
      t.bilag({{"FakturaNr", 9}, {"Devared", 1}, {"Dato", QDate(2024, 7, 2)}, {"Kunde", navn}, {"KundeNr", "4711"}}, 1);
  t.db->exec("UPDATE Post SET VareSum = :s, MvaSum = :s WHERE FakturaID = :id", {{"s", lengst}, {"id", id}});
  const QString belop = machine::formatFloat("### ### ### ##0.00", lengst);
  ASSERT_EQ(belop, QStringLiteral("-999 999 999 999,99"));
  TfrmJournal w(nullptr, t.db.get(), [] { return QStringLiteral("Byggmester Ås"); });
  w.dtpFraDato()->setDate(QDate(2024, 7, 1));
  w.dtpTilDato()->setDate(QDate(2024, 7, 31));
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  w.findChild<QPushButton*>("btnJournal")->click();
  ASSERT_EQ(t.skriver->jobs().size(), 1);
  const report::Page& side = t.skriver->lastJob().document.pages.value(0);
  const auto kunde = side.byItem("QRDBText4");
  ASSERT_EQ(kunde.size(), 1);
  EXPECT_EQ(kunde.front()->lines.join(u' '), navn);
  QList<report::Rect> kolonner;
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const auto ops = side.byItem(QStringLiteral("QRDBText%1").arg(n));
    ASSERT_EQ(ops.size(), 1);
    kolonner << ops.front()->rect;
  }
  for (int n = 1; n < kolonner.size(); ++n) EXPECT_LT(kolonner[n - 1].right(), kolonner[n].x) << n;
  for (const char* felt : {"QRDBText6", "QRDBText7", "QRDBTextSumSumMva", "QRDBTextSumSumAvVareSum"}) {
    const auto ops = side.byItem(felt);
    ASSERT_EQ(ops.size(), 1) << felt;
    EXPECT_EQ(ops.front()->text(), belop) << felt;
  }
  EXPECT_EQ(fixtures::textsWiderThanTheirBox(side), QStringList());
  EXPECT_EQ(fixtures::overlappingTextBoxes(side), QStringList());
}

// Through a CUPS queue the journal carries the chosen tray and one-sided printing, as every
// list printout does.
TEST(Journal, UtskriftTilEnKoeHarSkuffOgEnsidig) {
  Perioder t;
  report::RecordingPrintService cups;
  cups.addQueue("Kontor", {{"Upper", "Øvre skuff"}, {"Lower", "Nedre skuff"}});
  report::ScopedPrintService tjeneste(cups);
  report::ScopedPrinters koeer;
  TfrmJournal w(nullptr, t.db.get(), [] { return QStringLiteral("Byggmester Ås"); });
  w.dtpFraDato()->setDate(QDate(2024, 6, 1));
  w.dtpTilDato()->setDate(QDate(2024, 6, 30));
  t.dialogs.queuePrint(ui::PrintChoice{0, 2, 257});
  w.findChild<QPushButton*>("btnJournal")->click();
  ASSERT_EQ(cups.jobs().size(), 1) << t.dialogs.lastText().toStdString();
  EXPECT_EQ(cups.jobs()[0].title, "Devared journal");
  EXPECT_EQ(cups.jobs()[0].options,
            (QMap<QString, QString>{{"copies", "2"}, {"media", "A4"}, {"sides", "one-sided"}, {"InputSlot", "Lower"}}));
  EXPECT_TRUE(t.skriver->jobs().isEmpty());
}

// Both kinds by `Dato`: the June credit note of the May invoice counts in May; the net in "Sum:";
// an empty period shows 0.00 six times; the window opens on the whole month and follows each date.
TEST(FakturertKreditert, SummerPerPeriode) {
  Perioder t;
  const auto mai = perioderapporter::BeregnSummer(*t.db, QDate(2024, 5, 1), QDate(2024, 5, 31));
  EXPECT_DOUBLE_EQ(mai.faktInkMva, 160);
  EXPECT_DOUBLE_EQ(mai.faktEksMva, 128);
  EXPECT_DOUBLE_EQ(mai.kredInkMva, -100);
  EXPECT_DOUBLE_EQ(mai.sumInkMva(), 60);
  const auto juni = perioderapporter::BeregnSummer(*t.db, QDate(2024, 6, 1), QDate(2024, 6, 30));
  EXPECT_DOUBLE_EQ(juni.faktInkMva, 30);
  EXPECT_DOUBLE_EQ(juni.kredInkMva, 0);

  TfrmFakturertKreditert w(nullptr, t.db.get());
  w.show();
  EXPECT_EQ(w.windowTitle(), "Fakturert og kreditert");
  const QDate idag = QDate::currentDate();
  EXPECT_EQ(w.dtpFraDato()->date(), QDate(idag.year(), idag.month(), 1));
  EXPECT_EQ(w.dtpTilDato()->date(), QDate(idag.year(), idag.month(), idag.daysInMonth()));
  const auto tekster = [&w] {
    QStringList out;
    for (const char* l :
         {"lblFaktEksMva", "lblFaktInkMva", "lblKredEksMva", "lblKredInkMva", "lblSumEksMva", "lblSumInkMva"})
      out << w.findChild<QLabel*>(l)->text();
    return out;
  };
  EXPECT_EQ(tekster(), QStringList(6, belop(0)));
  w.dtpFraDato()->setDate(QDate(2024, 5, 1));
  w.dtpTilDato()->setDate(QDate(2024, 5, 31));
  EXPECT_EQ(tekster(), QStringList({belop(128), belop(160), belop(-80), belop(-100), belop(48), belop(60)}));
  w.dtpFraDato()->setDate(QDate(2024, 5, 21));
  EXPECT_EQ(tekster(), QStringList({belop(40), belop(50), belop(0), belop(0), belop(40), belop(50)}));
}

// The turnover of every voucher that is neither a credit note nor credited nor reminded, of all
// time when shown and of the period on "&Vis"; "&Utskrift" is not shown.
TEST(Omsetning, AapneKravOgPeriode) {
  Perioder t;
  TfrmOmsetning w(nullptr, t.db.get());
  w.show();
  EXPECT_EQ(w.windowTitle(), "Omsetning");
  EXPECT_FALSE(w.findChild<QPushButton*>("btnUtskrift")->isVisible());
  EXPECT_DOUBLE_EQ(w.qryOmsetning()->fieldByName("SumInkMva").asFloat(), 160);
  EXPECT_DOUBLE_EQ(w.qryOmsetning()->fieldByName("Mva").asFloat(), 32);
  EXPECT_EQ(w.findChild<QLabel*>("QRDBText1")->text(), machine::formatFloat(machine::kCurrencyFormat, 128));

  w.dtpFraDato()->setDate(QDate(2024, 5, 1));
  w.dtpTilDato()->setDate(QDate(2024, 5, 31));
  w.findChild<QPushButton*>("btnVis")->click();
  EXPECT_DOUBLE_EQ(w.qryOmsetning()->fieldByName("SumInkMva").asFloat(), 130);
  EXPECT_EQ(w.findChild<QLabel*>("QRDBText3")->text(), machine::formatFloat(machine::kCurrencyFormat, 130));
  w.findChild<QPushButton*>("btnLukk")->click();
  EXPECT_FALSE(w.qryOmsetning()->isActive());
}

// The period windows show the longest amount whole, with a credit note's minus, in every amount
// they show (they were laid out for "0,00").
TEST(Perioderapporter, VinduenesBelopVisesHele) {
  Perioder t;
  const qint64 id = t.bilag({{"FakturaNr", 9}, {"Devared", 1}, {"Dato", QDate::currentDate()}}, 1);
  t.db->exec("UPDATE Post SET SumUMva = :s, MvaSum = :s, VareSum = :s WHERE FakturaID = :id",
             {{"s", -999999999999.99}, {"id", id}});
  const auto hele = [](QWidget& w, const QStringList& belop) {
    w.show();
    QCoreApplication::processEvents();
    for (const QString& navn : belop) {
      SCOPED_TRACE(navn.toStdString());
      const QLabel* l = w.findChild<QLabel*>(navn);
      ASSERT_TRUE(l);
      EXPECT_TRUE(l->text().contains("999 999 9")) << l->text().toStdString();
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
  };
  TfrmFakturertKreditert fakturert(nullptr, t.db.get());
  hele(fakturert, {"lblFaktEksMva", "lblFaktInkMva", "lblSumEksMva", "lblSumInkMva"});
  TfrmOmsetning omsetning(nullptr, t.db.get());
  hele(omsetning, {"QRDBText1", "QRDBText2", "QRDBText3"});
}
