/*
 * Tests the customer and product list printouts and the sort-order text behind them. The Registre
 * fixture fills the customer and product tables with mixed-case names, Norwegian letters and
 * numbers. Each test opens a list dialog, picks sort options through its radio buttons, answers
 * the print dialog in advance and reads the recorded printout in page order. One test also writes
 * the job to a PDF and reads it back with pdftotext to check the printed order.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include "faktura/invoicing/Registerliste.h"
#include "faktura/invoicing/formUtskriftAvKundeliste.h"
#include "faktura/invoicing/formUtskriftAvVareliste.h"
#include "platform/machine/numberformat.h"
#include "tests/faktura/lister_fixture.h"
#include "tests/fixtures/qt_printers.h"

using lister_test::Lister;

namespace {

// Six customers and four products whose names test case and the letters æ, ø and å in sorting.
struct Registre : Lister {
  Registre() {
    const struct {
      const char *nr, *navn;
    } kunder[] = {{"10", "Zeta"}, {"9", "adam"}, {"100", "Ærlig"}, {"2", "Åsen"}, {"3", "Øst"}, {"20", "Bø"}};
    for (const auto& k : kunder)
      db->exec("INSERT INTO Kunde (KundeNr, Kunde, Telefon, Email) VALUES (:nr, :navn, '22 33 44 55', 'post@x.no')",
               {{"nr", k.nr}, {"navn", QString::fromUtf8(k.navn)}});
    const struct {
      const char *nr, *tekst, *enhet;
      double pris;
    } varer[] = {
        {"A1", "Øks", "stk", 250}, {"B2", "ankerfeste", "pk", 9.5}, {"C3", "Ål", "m", 1200}, {"D4", "Zink", "kg", 80}};
    for (const auto& v : varer)
      db->exec("INSERT INTO Vare (VareNr, Beskrivelse, Enhet, Pris) VALUES (:nr, :tekst, :enhet, :pris)",
               {{"nr", v.nr}, {"tekst", QString::fromUtf8(v.tekst)}, {"enhet", v.enhet}, {"pris", v.pris}});
  }

  // The texts of the last printout that are among `av`, in the order printed.
  QStringList rekkefolge(const QStringList& av) const {
    // Walks every page of the last job in order and keeps only the texts found in `av`, so a
    // repeated text appears once per occurrence.
    QStringList out;
    for (const auto& side : skriver->lastJob().document.pages)
      for (const QString& t : side.texts())
        if (av.contains(t)) out << t;
    return out;
  }
};

}  // namespace

// Each choice's order text: the column and a blank, "DESC" directly after it when descending.
TEST(Registerliste, Sortering) {
  using registerliste::Sortering;
  const struct {
    const QStringList& kolonner;
    int valgt;
    bool synkende;
    const char* tekst;
  } tilfeller[] = {
      {registerliste::kKundeKolonner, 0, false, "KundeNr "},    {registerliste::kKundeKolonner, 1, false, "Kunde "},
      {registerliste::kKundeKolonner, 1, true, "Kunde DESC"},   {registerliste::kVareKolonner, 0, true, "VareNr DESC"},
      {registerliste::kVareKolonner, 1, false, "Beskrivelse "}, {registerliste::kVareKolonner, 2, false, "Enhet "},
      {registerliste::kVareKolonner, 3, true, "Pris DESC"},
  };
  // Sortering takes the column at index `valgt` from the given list. For example, index 3 of the
  // product columns, descending, gives "Pris DESC".
  for (const auto& c : tilfeller) EXPECT_EQ(Sortering(c.kolonner, c.valgt, c.synkende), c.tekst) << c.tekst;
}

// Untouched, the customer list prints by name ascending in Norwegian order (æ, ø, å after z,
// case ignored) and the dialog closes; by number it sorts the numbers as text. Cancelling the
// print dialog keeps the dialog open. The printout, written to a PDF, reads in the same order.
TEST(Registerliste, KundelisteINorskRekkefolge) {
  Registre t;
  const QStringList navn = {"adam", "Bø", "Zeta", "Ærlig", "Øst", "Åsen"};
  {
    TfrmUtskriftAvKundeliste w(nullptr, t.db.get());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Utskrift av kundeliste");
    EXPECT_EQ(w.Sortering(), "Kunde ");
    // No print answer is queued yet, so the print dialog counts as cancelled and no job is made.
    w.findChild<QPushButton*>("btnOK")->click();  // cancelled
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(t.skriver->jobs().isEmpty());
    t.dialogs.queuePrint(ui::PrintChoice{1, 1});
    w.findChild<QPushButton*>("btnOK")->click();
    EXPECT_FALSE(w.isVisible());
  }
  // Leaving the block destroyed the dialog, but the job it printed remains with the recording
  // printer.
  ASSERT_EQ(t.skriver->jobs().size(), 1);
  EXPECT_EQ(t.rekkefolge(navn), navn);
  const QStringList titler = t.skriver->lastJob().document.pages.value(0).texts();
  for (const char* x : {"Kundeliste", "Kundenr.", "Kunde", "Telefon", "Telefaks", "E-post", "post@x.no"})
    EXPECT_TRUE(titler.contains(x)) << x;

  const QString pdf = t.machine.path("kundeliste.pdf");
  report::writePdf(pdf, {&t.skriver->lastJob().document}, "Kundeliste");
  QProcess pdftotext;
  // Needs pdftotext on the path; -layout keeps each printed row on one text line.
  pdftotext.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(20000));
  QStringList lest;
  for (const QString& linje : QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\n')) {
    const QStringList ord = linje.simplified().split(' ');
    // The first word of a row is the customer number, so the name is the second word.
    if (ord.size() > 1 && navn.contains(ord[1])) lest << ord[1];
  }
  EXPECT_EQ(lest, navn);

  TfrmUtskriftAvKundeliste nr(nullptr, t.db.get());
  nr.show();
  // Choosing descending shows in the order text at once; ascending is chosen again before
  // printing.
  nr.findChild<QRadioButton*>("rdoSorter0")->setChecked(true);
  nr.findChild<QRadioButton*>("rdbSynkende")->setChecked(true);
  EXPECT_EQ(nr.Sortering(), "KundeNr DESC");
  nr.findChild<QRadioButton*>("rdbStigende")->setChecked(true);
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  nr.findChild<QPushButton*>("btnOK")->click();
  // Numbers sort as text, so "100" comes before "2" and "9" comes last.
  EXPECT_EQ(t.rekkefolge({"10", "100", "2", "20", "3", "9"}), QStringList({"10", "100", "2", "20", "3", "9"}));
}

// The product list by description at first; by price descending with the price as "0.00"; an
// empty register prints the heading and the titles only.
TEST(Registerliste, VarelistePrisOgTomtRegister) {
  Registre t;
  TfrmUtskriftAvVareliste w(nullptr, t.db.get());
  w.show();
  EXPECT_EQ(w.windowTitle(), "Utskrift av vareliste");
  EXPECT_EQ(w.Sortering(), "Beskrivelse ");
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  w.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(t.rekkefolge({"ankerfeste", "Zink", "Øks", "Ål"}), QStringList({"ankerfeste", "Zink", "Øks", "Ål"}));

  TfrmUtskriftAvVareliste pris(nullptr, t.db.get());
  pris.show();
  pris.findChild<QRadioButton*>("rdoSorter3")->setChecked(true);
  pris.findChild<QRadioButton*>("rdbSynkende")->setChecked(true);
  t.dialogs.queuePrint(ui::PrintChoice{1, 1});
  pris.findChild<QPushButton*>("btnOK")->click();
  // The prices are formatted as the program formats them on this machine, so the expected texts
  // match whatever decimal separator is set.
  const QStringList priser = {machine::formatFloat("0.00", 1200), machine::formatFloat("0.00", 250),
                              machine::formatFloat("0.00", 80), machine::formatFloat("0.00", 9.5)};
  EXPECT_EQ(t.rekkefolge(priser), priser);

  // A fixture with no rows inserted, so the product list has nothing under its titles.
  Lister tom;
  TfrmUtskriftAvVareliste ingen(nullptr, tom.db.get());
  ingen.show();
  tom.dialogs.queuePrint(ui::PrintChoice{1, 1});
  ingen.findChild<QPushButton*>("btnOK")->click();
  ASSERT_EQ(tom.skriver->jobs().size(), 1);
  // The first page holds exactly the heading and the four column titles.
  EXPECT_EQ(tom.skriver->lastJob().document.pages.value(0).texts(),
            QStringList({"Vareregister", "Varenummer", "Beskrivelse/navn", "Enhet", "Pris"}));
}
