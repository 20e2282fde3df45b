#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <memory>

#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/IkkeBetalt.h"
#include "faktura/invoicing/Listeutskrift.h"
#include "faktura/invoicing/Purringer.h"
#include "faktura/invoicing/formKreditnotaliste.h"
#include "faktura/invoicing/formUtestaende.h"
#include "faktura/invoicing/formUtskriftAvVareliste.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/numberformat.h"
#include "tests/faktura/lister_fixture.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/report_boxes.h"

using lister_test::Lister;

namespace {

// Two open claims of company 1 (one due today), one of company 2, a paid one and a reminded one.
struct Krav : Lister {
  QDate idag = QDate::currentDate();
  qint64 forfalt, iDag, annet;
  Krav() {
    forfalt = bilag({{"FakturaNr", 1},
                     {"Devared", 1},
                     {"Betalt", "Nei"},
                     {"Forfall", idag.addDays(-3)},
                     {"Kunde", "Forfalt AS"},
                     {"Dato", QDate(2024, 1, 1)}},
                    2, 125);
    iDag =
        bilag({{"FakturaNr", 2}, {"Devared", 1}, {"Betalt", "Nei"}, {"Forfall", idag}, {"Kunde", "I dag AS"}}, 1, 50);
    annet = bilag({{"FakturaNr", 3},
                   {"Devared", 1},
                   {"Betalt", "Nei"},
                   {"Forfall", idag.addDays(-9)},
                   {"Kunde", "Annet firma AS"},
                   {"BedriftID", 2}},
                  1, 10);
    bilag({{"FakturaNr", 4}, {"Devared", 1}, {"Betalt", "Ja"}, {"Forfall", idag.addDays(-9)}, {"Kunde", "Betalt AS"}});
    bilag({{"FakturaNr", 5},
           {"Devared", 1},
           {"Purret", 1},
           {"Betalt", "Nei"},
           {"Forfall", idag.addDays(-9)},
           {"Kunde", "Purret AS"}});
  }
  QString penger(const char* pattern, double v) { return machine::formatFloat(QString::fromLatin1(pattern), v); }
};

template <class W>
QString tekst(W& w, const char* label) {
  return w.template findChild<QLabel*>(label)->text();
}

QStringList sideTekster(const report::RecordingSink& s) {
  QStringList out;
  for (const auto& page : s.lastJob().document.pages) out << page.texts();
  return out;
}

}  // namespace

// The outstanding list: every open unpaid claim whatever its due date and company, its total,
// the hand-over of the current row, and the printout through its report form on the printer,
// copies and paper source chosen.
TEST(Utestaende, ListeTotalOverleveringOgUtskrift) {
  Krav t;
  TfrmUtestaende w(nullptr, t.hoved());
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Utestående"));
  auto* grid = w.findChild<QTableView*>("DBGrid1");
  ASSERT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "      Dato");
  EXPECT_EQ(tekst(w, "DBText1"), t.penger("# 000.00", 185));

  t.skriver->setDefaultPaperSource(15);
  t.dialogs.queuePrint(ui::PrintChoice{1, 3});
  w.findChild<QPushButton*>("btnSkrivUtListe")->click();
  ASSERT_EQ(t.skriver->jobs().size(), 1);
  EXPECT_EQ(t.skriver->lastJob().options.copies, 3);
  EXPECT_TRUE(t.skriver->lastJob().options.useCustomBin);
  EXPECT_EQ(t.skriver->lastJob().options.customBin, 15);
  const QStringList s = sideTekster(*t.skriver);
  EXPECT_TRUE(s.contains(QStringLiteral("Utestående pr. ") + machine::formatShortDate(QDate::currentDate())))
      << s.join('|').toStdString();
  for (const char* x : {"Kunde", "Devared nr.", "Forfallsdato", "Forfalt AS", "I dag AS", "Annet firma AS", "Totalt:"})
    EXPECT_TRUE(s.contains(QString::fromUtf8(x))) << x;
  EXPECT_TRUE(s.contains(t.penger("0.00", 185)));
  EXPECT_FALSE(s.contains("Betalt AS"));

  w.findChild<QPushButton*>("btnSkrivUtListe")->click();  // cancelled: nothing more
  EXPECT_EQ(t.skriver->jobs().size(), 1);

  w.adoqIkkeBetalt()->setRecNo(1);
  w.findChild<QPushButton*>("btnVisFaktura")->click();
  EXPECT_EQ(t.vist, QList<int>({int(t.iDag)}));
  EXPECT_FALSE(w.isVisible());
}

// A list printout frees its report form whole: the form's own destructor (closing its queries)
// runs, not only the base's.
TEST(Listeutskrift, RapportskjemaetsEgenDestruktorKjores) {
  struct Skjema : report::Report {
    bool* frigjort;
    explicit Skjema(bool* f) : frigjort(f) {
      addBand(report::BandType::Detail, QStringLiteral("Detalj"), report::mm(10))
          .addLabel(QStringLiteral("Tekst"), report::mmRect(1, 1, 20, 5), QStringLiteral("Skjema"));
    }
    ~Skjema() override { *frigjort = true; }
  };
  Lister t;
  bool frigjort = false;
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  EXPECT_TRUE(listeutskrift::SkrivUtMedRapport([&] { return std::make_unique<Skjema>(&frigjort); }, false));
  EXPECT_EQ(t.skriver->jobs().size(), 1);
  EXPECT_TRUE(frigjort);
}

// The overdue list: only the current company's claims due before today, with both totals; its
// printout takes every company; an empty list answers "&Vis faktura" with its message.
TEST(IkkeBetalt, ForfalteForBedriftenTotalerOgUtskriftForAlle) {
  Krav t;
  TfrmIkkeBetalt w(nullptr, t.hoved());
  w.show();
  EXPECT_EQ(w.windowTitle(), "Ikke betalt til forfall");
  ASSERT_EQ(w.adoqIkkeBetalt()->recordCount(), 1);
  EXPECT_EQ(w.adoqIkkeBetalt()->fieldByName("FakturaID").asLargeInt(), t.forfalt);
  EXPECT_EQ(tekst(w, "DBText1"), t.penger("### ### ### ##0.00", 100));
  EXPECT_EQ(tekst(w, "DBText2"), t.penger("### ### ### ##0.00", 125));

  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  w.findChild<QPushButton*>("btnSkrivUtListe")->click();
  ASSERT_EQ(t.skriver->jobs().size(), 1);
  const QStringList s = sideTekster(*t.skriver);
  EXPECT_TRUE(s.contains("Fakturaer ikke betalt til forfall pr. " + machine::formatShortDate(QDate::currentDate())));
  for (const char* x : {"Forfalt AS", "Annet firma AS", "Totalt eks. mva.:", "Totalt ink. mva.:"})
    EXPECT_TRUE(s.contains(QString::fromUtf8(x))) << x;
  EXPECT_FALSE(s.contains("I dag AS")) << "due today is not overdue";
  EXPECT_TRUE(s.contains(t.penger("### ### ### ##0.00", 108)));
  EXPECT_TRUE(s.contains(t.penger("### ### ### ##0.00", 135)));

  w.findChild<QPushButton*>("btnVisFaktura")->click();
  EXPECT_EQ(t.vist, QList<int>({int(t.forfalt)}));

  Lister tom;
  TfrmIkkeBetalt ingen(nullptr, tom.hoved());
  ingen.show();
  ingen.findChild<QPushButton*>("btnVisFaktura")->click();
  EXPECT_EQ(tom.dialogs.lastText(), "Det er ikke valgt noen faktura");
  EXPECT_TRUE(ingen.isVisible());
}

// The longest amount of the lists' formats, with a credit note's minus, prints whole in every list
// printout of the unpaid and of all invoices, beside a customer name of the column's full 40
// characters, and in the product list's prices; only such a name may be cut, and no two texts of
// the page print into each other.
TEST(Listeutskrift, LengsteBelopSkrivesHelt) {
  const double lengst = -999999999999.99;
  const auto skrivUt = [](auto& vindu, const char* knapp) {
    vindu.show();
    vindu.template findChild<QPushButton*>(knapp)->click();
  };
  const struct {
    const char* liste;
    std::function<void(Lister&)> skrivUt;
    QStringList belop;
  } lister[] = {
      {"Utestående",
       [&](Lister& t) {
         TfrmUtestaende w(nullptr, t.hoved());
         skrivUt(w, "btnSkrivUtListe");
       },
       {machine::formatFloat("0.00", lengst)}},
      {"Ikke betalt",
       [&](Lister& t) {
         TfrmIkkeBetalt w(nullptr, t.hoved());
         skrivUt(w, "btnSkrivUtListe");
       },
       {machine::formatFloat("### ### ### ##0.00", lengst)}},
      {"Fakturaliste",
       [&](Lister& t) {
         TfrmFakturaListe w(nullptr, t.hoved());
         skrivUt(w, "BitBtn1");
       },
       {machine::formatFloat("### ### ### ##0.00", lengst)}},
      {"Vareregister",
       [&](Lister& t) {
         t.db->exec("INSERT INTO Vare (VareNr, Beskrivelse, Enhet, Pris) VALUES ('K1', 'Kreditert', 'stk', :p)",
                    {{"p", lengst}});
         TfrmUtskriftAvVareliste w(nullptr, t.db.get());
         skrivUt(w, "btnOK");
       },
       {machine::formatFloat("0.00", lengst)}},
  };
  const QString navn = QStringLiteral("Wium Mikkelsen Maskinentreprenør Bygg AS");
  for (const auto& l : lister) {
    SCOPED_TRACE(l.liste);
    Lister t;
    const QDate idag = QDate::currentDate();
    const qint64 id = t.bilag({{"FakturaNr", 10001},
                               {"Devared", 1},
                               {"Betalt", "Nei"},
                               {"Dato", idag.addDays(-20)},
                               {"Forfall", idag.addDays(-6)},
                               {"Kunde", navn},
                               {"KundeNr", "4711"}});
    t.db->exec("UPDATE Post SET SumUMva = :s, VareSum = :s WHERE FakturaID = :id", {{"s", lengst}, {"id", id}});
    t.dialogs.queuePrint(ui::PrintChoice{1, 1});
    l.skrivUt(t);
    ASSERT_EQ(t.skriver->jobs().size(), 1);
    const report::Page& side = t.skriver->lastJob().document.pages.value(0);
    for (const QString& b : l.belop) EXPECT_TRUE(side.texts().contains(b)) << side.texts().join('|').toStdString();
    for (const QString& kuttet : fixtures::textsWiderThanTheirBox(side))
      EXPECT_TRUE(kuttet.endsWith(": " + navn)) << kuttet.toStdString();
    EXPECT_EQ(fixtures::overlappingTextBoxes(side), QStringList());
  }
}

// The longest amount of a list's format stands whole in its grid: every amount column is as wide
// as the amounts in sight, while a list of ordinary amounts keeps the widths it was laid out with.
TEST(Listevinduer, LengsteBelopVisesHeltIRutenettet) {
  const struct {
    const char* liste;
    const char* rutenett;
    std::function<std::unique_ptr<QWidget>(Lister&)> lag;
  } lister[] = {
      {"Ikke betalt", "DBGrid1", [](Lister& t) { return std::make_unique<TfrmIkkeBetalt>(nullptr, t.hoved()); }},
      {"Utestående", "DBGrid1", [](Lister& t) { return std::make_unique<TfrmUtestaende>(nullptr, t.hoved()); }},
      {"Fakturaliste", "grdFakturaliste",
       [](Lister& t) { return std::make_unique<TfrmFakturaListe>(nullptr, t.hoved()); }},
      {"Kreditnotaliste", "DBAdvStringGrid1",
       [](Lister& t) { return std::make_unique<TfrmKreditnotaListe>(nullptr, t.hoved()); }},
  };
  for (const auto& l : lister) {
    for (const double sum : {-999999999999.99, 125.0}) {
      SCOPED_TRACE(std::string(l.liste) + " " + std::to_string(sum));
      Lister t;
      const QDate idag = QDate::currentDate();
      const bool kreditnota = QByteArray(l.liste) == "Kreditnotaliste";
      const qint64 id = t.bilag({{"FakturaNr", 10001},
                                 {"Devared", kreditnota ? 0 : 1},
                                 {"Kreditnota", kreditnota ? 1 : 0},
                                 {"KreditnotaNr", 1},
                                 {"Betalt", "Nei"},
                                 {"Dato", idag.addDays(-20)},
                                 {"Forfall", idag.addDays(-6)},
                                 {"Kunde", "Stor AS"},
                                 {"KundeNr", "4711"}});
      t.db->exec("UPDATE Post SET SumUMva = :s, VareSum = :s WHERE FakturaID = :id", {{"s", sum}, {"id", id}});
      const std::unique_ptr<QWidget> w = l.lag(t);
      w->show();
      auto* grid = w->findChild<QTableView*>(l.rutenett);
      ASSERT_NE(grid, nullptr);
      auto* model = qobject_cast<data::DatasetTableModel*>(grid->model());
      ASSERT_NE(model, nullptr);
      ASSERT_EQ(model->rowCount(), 1);
      int belop = 0;
      for (int c = 0; c < model->columnCount(); ++c) {
        const data::GridColumn& k = model->columns()[c];
        if (k.displayFormat.isEmpty() || grid->isColumnHidden(c)) continue;
        ++belop;
        EXPECT_EQ(model->index(0, c).data().toString(), machine::formatFloat(k.displayFormat, sum))
            << k.field.toStdString();
        if (sum < 0)
          EXPECT_GE(grid->columnWidth(c), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c))
              << k.field.toStdString();
        else
          EXPECT_EQ(grid->columnWidth(c), qMax(k.width, grid->horizontalHeader()->sectionSizeHint(c)))
              << k.field.toStdString();
      }
      EXPECT_GT(belop, 0);
    }
  }
}

// The credit-note list hands over the current credit note and ends the dialog; on an empty list
// "&Vis" shows its message and ends it all the same. The reminder list hands over the chosen one.
TEST(KreditnotaOgPurringer, OverleveringOgTommeLister) {
  Lister t;
  t.bilag({{"KreditnotaNr", 2}, {"Kreditnota", 1}, {"Kunde", "B"}});
  const qint64 k1 = t.bilag({{"KreditnotaNr", 1}, {"Kreditnota", 1}, {"Kunde", "A"}, {"BedriftID", 2}});
  const qint64 p = t.bilag({{"PurreNummer", 4}, {"Purring", 1}});
  {
    TfrmKreditnotaListe w(nullptr, t.hoved());
    w.show();
    EXPECT_EQ(w.adoqFakturaListe()->recordCount(), 2);
    EXPECT_FALSE(w.findChild<QPushButton*>("btnSetBetalt")->isVisible());
    w.findChild<QPushButton*>("btnOK")->click();
    EXPECT_EQ(t.vist, QList<int>({int(k1)}));
    EXPECT_EQ(w.result(), TfrmKreditnotaListe::kVisResultat);
    EXPECT_FALSE(w.isVisible());
  }
  {
    TfrmPurringer w(nullptr, t.hoved());
    w.show();
    EXPECT_EQ(w.adoqPurringer()->recordCount(), 1);
    w.findChild<QPushButton*>("btnVisFaktura")->click();
    EXPECT_EQ(t.vist.last(), int(p));
    EXPECT_FALSE(w.isVisible());
  }

  Lister tom;
  TfrmKreditnotaListe k(nullptr, tom.hoved());
  k.show();
  k.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(tom.dialogs.lastText(), "Det er ingen fakturaer å vise.");
  EXPECT_FALSE(k.isVisible());
  TfrmPurringer r(nullptr, tom.hoved());
  r.show();
  r.findChild<QPushButton*>("btnVisFaktura")->click();
  EXPECT_EQ(tom.dialogs.lastText(), "Det er ingen purringer å vise.");
  EXPECT_TRUE(r.isVisible());
}

// At its default size a list shows its whole caption and every heading ("Fakturert" was cut to
// "akturert" behind its sort mark).
TEST(KreditnotaOgPurringer, CaptionAndEveryHeadingFit) {
  Lister t;
  t.bilag({{"PurreNummer", 4}, {"Purring", 1}});
  TfrmPurringer w(nullptr, t.hoved());
  w.show();
  EXPECT_GE(w.width(), ui::captionWidth(&w));
  auto* grid = w.findChild<QTableView*>("DBAdvStringGrid1");
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c))
        << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
}
