/*
 * Runs the invoice voucher commands (credit, reminder, edit, save, new credit note, after-print)
 * against a data file built from the SQL in kFlere, with no window anywhere. Vindu plays the
 * invoice window: it records the fields focused, answers field text from what was typed or else
 * from the voucher, and rejects the dates named in `ugyldig`. Kommandoer opens the company and
 * counter datasets, lets the window build and open its own, and hands each command a Hoved bundle
 * whose callbacks set `redigerer`. Each table case builds a fresh Kommandoer, shows a voucher and
 * queues the answers. It then runs one command and compares the messages, focus, editing state and
 * stored rows.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

#include "faktura/invoicing/Bilagskommandoer.h"
#include "faktura/invoicing/Bilagskopi.h"
#include "platform/data/dataset.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/okfaktura_fixture.h"

using namespace devared_test;
using namespace bilagskommandoer;

namespace {

// Besides the invoice window's vouchers: 6 a printed invoice, 7 a credited one.
const QString kFlere = QString::fromUtf8(kBilag) +
                       "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, Betalt,"
                       " SkrevetUt, Kreditert, Kunde) VALUES"
                       " (6, 1, 'Devared', 1, 1003, '2024-05-01', '2024-05-15', 'Nei', 1, 0, 'Kari'),"
                       " (7, 1, 'Devared', 1, 1004, '2024-05-02', '2024-05-16', 'Nei', 0, 1, 'Per');"
                       "UPDATE Bedrift SET KreditnotaStart = 500, PurringStart = 200, purregebyr = 50;";

// The invoice window as the commands see it: its datasets, and what it was told.
struct Vindu : Fakturavindu {
  // Passed to lagDatasett in the constructor as the owner argument for the window's datasets.
  QObject eier;
  QStringList fokus;             // the fields focused, in order
  QMap<QString, QString> tekst;  // typed into a field's control; else the voucher's value
  QSet<QString> ugyldig;         // fields whose control holds no date
  // Counts calls to betingelserEndret.
  int betingelser = 0;

  void fokuser(const QString& felt) override { fokus << felt; }
  // Typed text wins over the voucher's value, so a typed " " hides a filled-in customer name.
  QString feltTekst(const QString& felt) const override {
    return tekst.contains(felt) ? tekst[felt] : adotFaktura->fieldByName(felt).asString();
  }
  // A field listed in `ugyldig` shows "Ikke gyldig dato." through the current dialog service and
  // fails the check; every other field passes.
  bool sjekkFelt(const QString& felt) override {
    if (!ugyldig.contains(felt)) return true;
    ui::dialogs().message("Ikke gyldig dato.");
    return false;
  }
  // Returns the text of the first payment term whose day count equals `dager`, or an empty string
  // when none matches.
  QString FinnForfallsBet(int dager) override {
    for (const auto& [t, d] : lesBetalingsBet())
      if (d == dager) return t;
    return {};
  }
  void betingelserEndret() override { ++betingelser; }
  void VisOppsett() override {}
};

// The commands over a data file of their own, with no window anywhere.
struct Kommandoer {
  // Built from kFlere, so vouchers 6 (printed) and 7 (credited) exist besides the invoice window's
  // own.
  FakturaDb fil{kFlere};
  data::Dataset bedrift{fil.db.get()};
  // Opened on Devared keyed by FakturaID, and handed to the commands as the invoice counter.
  data::Dataset teller{fil.db.get()};
  Vindu vindu;
  ui::ScriptedDialogService dialogs;
  // Declared after `dialogs`, so the service exists before this scope installs it and is removed
  // before the service is destroyed.
  ui::ScopedDialogs scope{dialogs};
  bool redigerer = false;

  // The company is opened first because the window's datasets are built with a pointer to it.
  Kommandoer() {
    openCompany(bedrift);
    teller.setTableName("Devared", "FakturaID");
    teller.open();
    vindu.lagDatasett(fil.db.get(), &bedrift, 1, &vindu.eier);
    vindu.aapneDatasett();
  }
  // Builds a fresh bundle each call. The two callbacks set `redigerer`, which is how the tests see
  // whether a command opened the voucher for editing.
  Hoved h() {
    Hoved h;
    h.db = fil.db.get();
    h.bedrift = &bedrift;
    h.fakturaTeller = &teller;
    h.vindu = &vindu;
    h.tillatEndre = [this] { redigerer = true; };
    h.ikkeEndre = [this] { redigerer = false; };
    return h;
  }
  // Runs the query on the file and returns its rows through rader().
  QStringList lagret(const QString& sql) { return rader(*fil.db, sql); }
};

}  // namespace

TEST(BilagskommandoerRegler, WhatCannotBeCreditedRemindedOrChangedAndWhatTheLineCommandsTake) {
  Kommandoer k;
  const struct {
    const char* name;
    int bilag;
    bool kreditertEllerKreditnota;
    bool last;
  } cases[] = {
      {"an open invoice", 1, false, false},
      {"a credit note", 2, true, false},
      {"a reminder is an open claim of its own", 3, false, false},
      {"a printed invoice is locked", 6, false, true},
      {"a credited invoice", 7, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    k.vindu.VisBilag(c.bilag);
    EXPECT_EQ(KreditertEllerKreditnota(VisteBilag(k.h())), c.kreditertEllerKreditnota);
    EXPECT_EQ(ErLast(*k.vindu.adotFaktura), c.last);
  }
  // With no voucher shown, the check answers false.
  EXPECT_FALSE(KreditertEllerKreditnota(nullptr));  // no voucher shown: the question decides

  // The line commands and the PDF's name follow the voucher shown.
  const struct {
    const char* name;
    int bilag;
    std::optional<qint64> linje;
    QStringList meldinger;
    const char* pdf;
  } linjer[] = {
      {"an invoice with lines: the current one is changed", 1, 10, {}, "Devared.pdf"},
      {"a credit note", 2, 13, {}, "Kreditnota.pdf"},
      {"an invoice without lines has none to change",
       4,
       std::nullopt,
       {"Det er ingen varer å endre på denne fakturaen."},
       "Devared.pdf"},
  };
  for (const auto& c : linjer) {
    SCOPED_TRACE(c.name);
    k.vindu.VisBilag(c.bilag);
    k.dialogs.clear();
    // An invoice without lines gives no line to change and says so; a credit note's current line
    // is 13.
    EXPECT_EQ(LinjeSomEndres(k.h()), c.linje);
    EXPECT_EQ(k.dialogs.texts(), c.meldinger);
    EXPECT_EQ(PdfFilnavn(*k.vindu.adotFaktura), c.pdf);
  }
  EXPECT_DOUBLE_EQ(MvaForNyLinje(k.h()), 25);
  // No voucher has id 99, so nothing is shown and the PDF name falls back to Devared.pdf.
  k.vindu.VisBilag(99);  // none shown
  EXPECT_EQ(PdfFilnavn(*k.vindu.adotFaktura), "Devared.pdf");

  // Paid is what the payment field says, anything but the exact "Nei".
  for (const auto& [tekst, betalt] : {std::pair{"Nei", false}, {"Ja", true}, {"", true}, {"nei", true}})
    EXPECT_EQ(bilag::BetaltFraTekst(tekst), betalt) << tekst;
}

TEST(BilagskommandoerRegler, EachCommandOnTheVoucherShown) {
  const QString uendret = "unchanged";
  const struct {
    const char* name;
    int vis;
    std::function<void(Kommandoer&)> kjor;
    QList<ui::Answer> svar;
    QStringList meldinger;
    QStringList fokus;
    bool redigerer;
    QString sql;  // what is stored afterwards, rows joined by '/'; `uendret`: the file as before
    QString lagret;
  } cases[] = {
      {"a credit note is not credited",
       2,
       [](Kommandoer& k) { Krediter(k.h()); },
       {},
       {bilagskopi::kKanIkkeKreditere},
       {},
       false,
       uendret,
       {}},
      {"a credited invoice gets no reminder",
       7,
       [](Kommandoer& k) { Purring(k.h(), bilag::Bilagsart::Purring1); },
       {},
       {"Kan ikke purre på krediterte bilag eller kreditnotaer."},
       {},
       false,
       uendret,
       {}},
      {"a reminder of an open invoice carries the fee",
       1,
       [](Kommandoer& k) { Purring(k.h(), bilag::Bilagsart::Purring2); },
       {ui::Answer::Yes},
       {"Ønsker du å purre på denne fakturaen?"},
       {},
       false,
       "SELECT Type, PurreNummer FROM Devared WHERE FakturaID = (SELECT max(FakturaID) FROM Devared)"
       " UNION ALL SELECT Purret, NULL FROM Devared WHERE FakturaID = 1",
       "2. purring|4/1|NULL"},
      {"a printed invoice is not opened for editing",
       6,
       [](Kommandoer& k) { Endre(k.h()); },
       {},
       {QString::fromUtf8(bilag::kSkrevetUt)},
       {},
       false,
       uendret,
       {}},
      {"an unprinted one is", 1, [](Kommandoer& k) { Endre(k.h()); }, {}, {}, {}, true, uendret, {}},
      {"the save stops at the first date that is no date, in the edit",
       1,
       [](Kommandoer& k) {
         // Both Forfall and LevDato are bad dates, but the save stops at Forfall. Only one message
         // appears and the blank customer is never reached.
         Endre(k.h());
         k.vindu.ugyldig = {"Forfall", "LevDato"};
         k.vindu.tekst["Kunde"] = " ";
         Lagre(k.h());
       },
       {},
       {"Ikke gyldig dato."},
       {"Forfall"},
       true,
       uendret,
       {}},
      {"then at an empty customer name",
       1,
       [](Kommandoer& k) {
         Endre(k.h());
         k.vindu.tekst["Kunde"] = " ";
         // With valid dates, the save goes on to the blank customer name and focuses Kunde.
         k.vindu.endring.betaltEndret();
         Lagre(k.h());
       },
       {},
       {"Kundenavn må fylles ut."},
       {"Kunde"},
       true,
       uendret,
       {}},
      {"a saved payment status is read from the payment field and reaches every row of the number",
       1,
       [](Kommandoer& k) {
         // Voucher 1 carries invoice number 1001 together with ids 2 and 3. The saved "Ja" must
         // reach all three rows, the payment flag must clear and editing must end.
         Endre(k.h());
         k.vindu.adotFaktura->edit();
         k.vindu.adotFaktura->fieldByName("Betalt").setAsString("Ja");
         k.vindu.endring.betaltEndret();
         EXPECT_TRUE(Lagre(k.h()));
         EXPECT_FALSE(k.vindu.endring.betaltVenter());
       },
       {},
       {},
       {"Kunde"},
       false,
       "SELECT FakturaID, Betalt FROM Devared WHERE FakturaNr = 1001 ORDER BY 1",
       "1|Ja/2|Ja/3|Ja"},
      {"a blank credit note takes the next credit-note number and opens for editing",
       1,
       [](Kommandoer& k) {
         // Expects a new row after id 7 of type Kreditnota with number 8 and no invoice number or
         // customer, opened for editing with KundeNr focused.
         NyKreditnota(k.h());
         EXPECT_FALSE(k.vindu.NyttBilag);
         EXPECT_TRUE(k.vindu.adotFaktura->isEditing());
       },
       {},
       {},
       {"KundeNr"},
       true,
       "SELECT Type, Kreditnota, KreditnotaNr, FakturaNr, Kunde FROM Devared WHERE FakturaID > 7",
       "Kreditnota|1|8|NULL|NULL"},
      {"the printed mark on Yes",
       1,
       [](Kommandoer& k) { EtterUtskrift(k.h()); },
       {ui::Answer::Yes},
       {"Ble utskriften riktig?"},
       {},
       false,
       "SELECT SkrevetUt FROM Devared WHERE FakturaID = 1",
       "1"},
      {"none on No",
       1,
       [](Kommandoer& k) { EtterUtskrift(k.h()); },
       {ui::Answer::No},
       {"Ble utskriften riktig?"},
       {},
       false,
       uendret,
       {}},
  };
  // Each case gets a fresh Kommandoer so earlier writes cannot leak in. The file is dumped before
  // the command, and answers are queued first so the dialogs take them in order. For `uendret`,
  // the whole dump must match the one taken before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kommandoer k;
    k.vindu.VisBilag(c.vis);
    const QStringList for_ = dump(*k.fil.db);
    for (ui::Answer a : c.svar) k.dialogs.queueAnswer(a);
    c.kjor(k);
    EXPECT_EQ(k.dialogs.texts(), c.meldinger);
    EXPECT_EQ(k.vindu.fokus, c.fokus);
    EXPECT_EQ(k.redigerer, c.redigerer);
    if (c.sql == uendret)
      EXPECT_EQ(dump(*k.fil.db), for_);
    else
      EXPECT_EQ(k.lagret(c.sql).join('/'), c.lagret);
  }
}
