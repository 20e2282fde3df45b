#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/FakturaListeTilstand.h"
#include "platform/data/dataset.h"
#include "platform/machine/numberformat.h"
#include "platform/machine/registry.h"
#include "platform/report/textlayout.h"
#include "tests/faktura/lister_fixture.h"
#include "tests/fixtures/qt_printers.h"

using lister_test::Lister;

namespace {

const QString kIkkeUtskrevet =
    QStringLiteral("Fakturaen er ikke skrevet ut og godkjent. Den kan derfor ikke settes som betalt.");

// Three years; in 2024 an invoice and its credit note (number 1001), a blank credit note, an
// unprinted invoice and a reminder of 1001.
struct Fakturaer : Lister {
  qint64 faktura, kreditnota, blank, ikkeUtskrevet, purring, annetAar;
  Fakturaer() {
    annetAar = bilag({{"FakturaNr", 900}, {"Devared", 1}, {"Dato", QDate(2023, 5, 1)}, {"Kunde", "Eldre"}});
    faktura = bilag({{"FakturaNr", 1001},
                     {"Devared", 1},
                     {"SkrevetUt", 1},
                     {"Betalt", "Nei"},
                     {"Dato", QDate(2024, 2, 1)},
                     {"Kunde", "Bertel"}},
                    2, 250);
    kreditnota = bilag({{"FakturaNr", 1001},
                        {"Kreditnota", 1},
                        {"SkrevetUt", 1},
                        {"Betalt", "Nei"},
                        {"Dato", QDate(2024, 2, 1)},
                        {"Kunde", "Bertel"}},
                       1, -250);
    blank = bilag(
        {{"Kreditnota", 1}, {"SkrevetUt", 1}, {"Betalt", "Nei"}, {"Dato", QDate(2024, 3, 1)}, {"Kunde", "Øyvind"}}, 0);
    ikkeUtskrevet =
        bilag({{"FakturaNr", 1002}, {"Devared", 1}, {"Betalt", "Nei"}, {"Dato", QDate(2024, 4, 1)}, {"Kunde", "Anne"}});
    purring = bilag({{"FakturaNr", 1001}, {"Purring", 1}, {"Betalt", "Nei"}, {"Dato", QDate(2024, 2, 1)}});
    bilag({{"FakturaNr", 1100}, {"Devared", 1}, {"Dato", QDate(2025, 1, 2)}, {"Kunde", "Nyest"}});
  }
  QString betalt(qint64 id) {
    return db->query("SELECT Betalt FROM Devared WHERE FakturaID = :id", {{"id", id}}).rows[0][0].toString();
  }
  void skrivRegistry(const QString& navn, int verdi) {
    machine::RegistryKey reg(machine::RootKey::CurrentUser);
    ASSERT_TRUE(reg.openKey(fakturaliste::kInnstillingsnokkel, true));
    reg.writeInteger(navn, verdi);
  }
  int lesRegistry(const QString& navn) {
    machine::RegistryKey reg(machine::RootKey::CurrentUser);
    EXPECT_TRUE(reg.openKeyReadOnly(fakturaliste::kInnstillingsnokkel));
    return reg.readInteger(navn);
  }
};

struct Vindu {
  QPointer<TfrmFakturaListe> w;
  explicit Vindu(Lister& t) : w(new TfrmFakturaListe(nullptr, t.hoved())) { w->show(); }
  ~Vindu() { delete w.data(); }
  QTableView* grid() const { return w->findChild<QTableView*>("grdFakturaliste"); }
  QComboBox* aar() const { return w->findChild<QComboBox*>("cboAar"); }
  QPushButton* knapp(const char* navn) const { return w->findChild<QPushButton*>(navn); }
  QString celle(int rad, int kol) const { return grid()->model()->index(rad, kol).data().toString(); }
  bool merket(int rad, int kol) const {
    return grid()->model()->index(rad, kol).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  }
  int idPaaRad(int rad) const { return celle(rad, TfrmFakturaListe::KolId).toInt(); }
  void velgRad(int rad) const {
    const QRect r = grid()->visualRect(grid()->model()->index(rad, TfrmFakturaListe::KolKunde));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, r.center());
  }
  void klikkTittel(int kol) const {
    QHeaderView* h = grid()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(kol) + 5, 5));
  }
};

}  // namespace

// With nothing remembered the list opens at the newest year, on its first row, by number
// ascending; the ten titles, the check boxes and the hidden id as the grid shows them.
TEST(Fakturaliste, AapnerNyesteAarForsteRadEtterNummerUtenLagretTilstand) {
  Fakturaer t;
  Vindu v(t);
  EXPECT_EQ(v.w->windowTitle(), "Fakturaliste");
  EXPECT_TRUE(v.w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(v.aar()->count(), 3);
  EXPECT_EQ(v.aar()->currentText(), "2025");
  EXPECT_EQ(v.w->gjeldendeRad(), 0);
  QStringList titler;
  for (int c = 0; c < 10; ++c) titler << v.grid()->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titler, QStringList({"Devared", "Kunde nr.", "Kunde", "Dato", "Type", "Betalt", "Fakturert", "Forfall",
                                 "Sum", "ID"}));
  EXPECT_TRUE(v.grid()->isColumnHidden(TfrmFakturaListe::KolId));

  v.aar()->setCurrentIndex(1);
  v.w->cboAarChange();
  ASSERT_EQ(v.grid()->model()->rowCount(), 4) << "2024 without its reminder";
  EXPECT_EQ(v.celle(0, 0), "");  // the blank credit note has no number: first, ascending
  EXPECT_EQ(v.celle(1, 0), "1001");
  EXPECT_EQ(v.celle(1, TfrmFakturaListe::KolDato), "01.02.2024");
  EXPECT_EQ(v.celle(1, TfrmFakturaListe::KolSum), machine::formatFloat("### ### ### ##0.00", 250));
  EXPECT_EQ(v.celle(0, TfrmFakturaListe::KolSum), machine::formatFloat("0.00", 0)) << "no lines";
  EXPECT_TRUE(v.merket(1, TfrmFakturaListe::KolFakturert));
  EXPECT_FALSE(v.merket(3, TfrmFakturaListe::KolFakturert));
  EXPECT_EQ(v.grid()->horizontalHeader()->sortIndicatorSection(), 0);
}

// Set paid: refused with its text on an unprinted voucher; by number on every row of it (the
// reminder too, though it is not in the list); by id on a voucher without number; and back.
TEST(Fakturaliste, SettBetaltEtterFakturaNrEllerIdOgIkkeUtenUtskrift) {
  Fakturaer t;
  Vindu v(t);
  v.aar()->setCurrentIndex(1);
  v.w->cboAarChange();
  auto radFor = [&](qint64 id) {
    for (int r = 0; r < v.grid()->model()->rowCount(); ++r)
      if (v.idPaaRad(r) == id) return r;
    return -1;
  };

  v.velgRad(radFor(t.ikkeUtskrevet));
  v.knapp("btnSetBetalt")->click();
  EXPECT_EQ(t.dialogs.lastText(), kIkkeUtskrevet);
  EXPECT_EQ(t.betalt(t.ikkeUtskrevet), "Nei");

  v.velgRad(radFor(t.faktura));
  v.knapp("btnSetBetalt")->click();
  for (qint64 id : {t.faktura, t.kreditnota, t.purring}) EXPECT_EQ(t.betalt(id), "Ja") << id;
  EXPECT_EQ(t.betalt(t.blank), "Nei");
  EXPECT_TRUE(v.merket(radFor(t.faktura), TfrmFakturaListe::KolBetalt));
  EXPECT_TRUE(v.merket(radFor(t.kreditnota), TfrmFakturaListe::KolBetalt)) << "the grid is read again";
  EXPECT_EQ(t.oppfrisket, 1);

  v.velgRad(radFor(t.blank));
  v.knapp("btnSetBetalt")->click();
  EXPECT_EQ(t.betalt(t.blank), "Ja");
  EXPECT_EQ(t.betalt(t.ikkeUtskrevet), "Nei");

  v.velgRad(radFor(t.faktura));
  v.knapp("btnSetBetalt")->click();
  for (qint64 id : {t.faktura, t.kreditnota, t.purring}) EXPECT_EQ(t.betalt(id), "Nei") << id;
  EXPECT_EQ(t.dialogs.shown().size(), 1);
}

// "&Vis" hands over the voucher of the row clicked after a re-sort, and the list is freed.
TEST(Fakturaliste, VisEtterOmsorteringGirRadensBilagOgFrigjorVinduet) {
  Fakturaer t;
  Vindu v(t);
  v.aar()->setCurrentIndex(1);
  v.w->cboAarChange();
  v.klikkTittel(TfrmFakturaListe::KolKunde);
  v.klikkTittel(TfrmFakturaListe::KolKunde);
  ASSERT_EQ(v.celle(0, TfrmFakturaListe::KolKunde), "Øyvind") << "descending, Ø after B";
  ASSERT_EQ(v.celle(3, TfrmFakturaListe::KolKunde), "Anne");
  v.velgRad(3);
  v.knapp("btnOK")->click();
  EXPECT_EQ(t.vist, QList<int>({int(t.ikkeUtskrevet)}));
  EXPECT_FALSE(v.w->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(v.w.isNull()) << "closed lists do not pile up";
}

// The four values are written on close and read back on the next opening: the sort chosen by a
// title click, the year position and the line.
TEST(Fakturaliste, HuskerSorteringAarOgLinjeIRegistry) {
  Fakturaer t;
  {
    Vindu v(t);
    v.aar()->setCurrentIndex(1);
    v.w->cboAarChange();
    v.klikkTittel(TfrmFakturaListe::KolKunde);
    v.klikkTittel(TfrmFakturaListe::KolKunde);
    v.velgRad(2);
    v.knapp("btnAvbryt")->click();
  }
  EXPECT_EQ(t.lesRegistry("Fakturaliste_SortCol"), 2);
  EXPECT_EQ(t.lesRegistry("Fakturaliste_SortDir"), 1);
  EXPECT_EQ(t.lesRegistry("Fakturaliste_SelectedYear"), 1);
  EXPECT_EQ(t.lesRegistry("Fakturaliste_SelectedLine"), 3);

  Vindu v(t);
  EXPECT_EQ(v.aar()->currentText(), "2024");
  EXPECT_EQ(v.w->gjeldendeRad(), 2);
  EXPECT_EQ(v.celle(0, TfrmFakturaListe::KolKunde), "Øyvind");
  EXPECT_EQ(v.grid()->horizontalHeader()->sortIndicatorSection(), 2);
  EXPECT_EQ(v.grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  // Another year returns to the stored order, not the one clicked since.
  v.klikkTittel(TfrmFakturaListe::KolNr);
  v.aar()->setCurrentIndex(0);
  v.w->cboAarChange();
  EXPECT_EQ(v.grid()->horizontalHeader()->sortIndicatorSection(), 2);
}

// A remembered line beyond the year's rows selects none: "&Vis" says what it says on an empty
// list and "&Sett betalt" does nothing; a year position beyond the list shows no year and no rows.
TEST(Fakturaliste, HusketLinjeUtenforRadeneVelgerIngenRad) {
  Fakturaer t;
  t.skrivRegistry("Fakturaliste_SelectedYear", 1);
  t.skrivRegistry("Fakturaliste_SelectedLine", 9);
  {
    Vindu v(t);
    EXPECT_EQ(v.grid()->model()->rowCount(), 4);
    EXPECT_EQ(v.w->gjeldendeRad(), -1);
    v.knapp("btnSetBetalt")->click();
    EXPECT_TRUE(t.dialogs.shown().isEmpty());
    v.knapp("btnOK")->click();
    EXPECT_EQ(t.dialogs.lastText(), "Det er ingen fakturaer å vise.");
    EXPECT_TRUE(t.vist.isEmpty());
    EXPECT_TRUE(v.w->isVisible());
  }
  t.skrivRegistry("Fakturaliste_SelectedYear", 7);
  Vindu v(t);
  EXPECT_EQ(v.aar()->currentIndex(), -1);
  EXPECT_EQ(v.grid()->model()->rowCount(), 0);
}

// "Utskrift av liste": the grid on the printer chosen, under "Fakturaliste" and today's date,
// every row with its check boxes; a cancelled dialog prints nothing.
TEST(Fakturaliste, SkriverUtGridMedTittel) {
  Fakturaer t;
  Vindu v(t);
  v.aar()->setCurrentIndex(1);
  v.w->cboAarChange();
  v.knapp("BitBtn1")->click();
  EXPECT_TRUE(t.skriver->jobs().isEmpty());

  t.dialogs.queuePrint(ui::PrintChoice{1, 2});
  v.knapp("BitBtn1")->click();
  ASSERT_EQ(t.skriver->jobs().size(), 1);
  const auto& job = t.skriver->lastJob();
  EXPECT_EQ(job.options.copies, 2);
  const QStringList tekster = job.document.pages.value(0).texts();
  EXPECT_TRUE(tekster.contains("Fakturaliste " + machine::formatShortDate(QDate::currentDate())))
      << tekster.join('|').toStdString();
  for (const char* tekst : {"Devared", "Fakturert", "Øyvind", "Bertel", "Anne", "1001", "1002"})
    EXPECT_TRUE(tekster.contains(QString::fromUtf8(tekst))) << tekst;
  EXPECT_EQ(tekster.count("X"), 3) << "three printed vouchers";
  EXPECT_FALSE(tekster.contains("ID"));

  // Without grid lines on paper the titles keep the cells' margins, so a right-aligned title
  // never runs into the next one ("DevaredKunde nr.").
  const report::Page& side = job.document.pages.value(0);
  const report::DrawOp* nummer = side.findText("Devared");
  const report::DrawOp* kundeNr = side.findText("Kunde nr.");
  ASSERT_TRUE(nummer && kundeNr);
  EXPECT_GE(kundeNr->rect.x - (nummer->rect.x + nummer->rect.w), report::mm(1));
}

// The column titles of the printout stand apart, whole, in the grid's order: a right-aligned
// number column is followed by a left-aligned text column ("Devared", "Kunde nr.").
TEST(Fakturaliste, KolonnetitlerPaaUtskriftenSkillesOgVisesHele) {
  Fakturaer t;
  Vindu v(t);
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  v.knapp("BitBtn1")->click();
  ASSERT_EQ(t.skriver->jobs().size(), 1);
  struct Tittel {
    QString tekst;
    int fra, til;  // where its ink goes
  };
  QList<Tittel> titler;
  for (const report::DrawOp& op : t.skriver->lastJob().document.pages.value(0).ops) {
    if (!op.item.startsWith("lblKolonne")) continue;
    const int w = report::textWidth(op.font, op.text());
    EXPECT_LE(w, op.rect.w) << op.text().toStdString() << " is cut off";
    const int fra = op.align == report::Align::Right    ? op.rect.right() - w
                    : op.align == report::Align::Center ? op.rect.x + (op.rect.w - w) / 2
                                                        : op.rect.x;
    titler.append({op.text(), fra, fra + w});
  }
  QStringList tekster;
  for (const Tittel& tittel : titler) tekster << tittel.tekst;
  EXPECT_EQ(tekster,
            (QStringList{"Devared", "Kunde nr.", "Kunde", "Dato", "Type", "Betalt", "Fakturert", "Forfall", "Sum"}));
  for (qsizetype i = 1; i < titler.size(); ++i)
    EXPECT_GE(titler[i].fra - titler[i - 1].til, report::mm(1.5))
        << titler[i - 1].tekst.toStdString() << " runs into " << titler[i].tekst.toStdString();
  EXPECT_LE(titler.back().til, report::mm(210 - 10));  // inside the right margin
}
