/*
 * Tests the main window's voucher commands (reminders, crediting, blank credit note, copy and
 * delete) against a data file seeded from kBilag. Each test builds a Vindu, picks a voucher with
 * vis, queues the answers to the questions the command will ask, triggers the menu action and then
 * checks three things: the dialog texts, the rows in Devared and Post, and the invoice window's
 * labels and editing state. A dump of the whole database taken before a command is compared
 * afterwards to prove that a refused or failed command wrote nothing. The concurrency cases credit
 * invoice 1 through a second connection, either before the command or, through AnnetProgram, while
 * it runs.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <optional>
#include <string>

#include "faktura/invoicing/Bilagskopi.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/ui/date_edit.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;

namespace {

// Invoice 1 (number 105, due after its 10 days' terms) with two lines, invoice 2 without number,
// credit note 3 of invoice 1.
const char* kBilag =
    "UPDATE Bedrift SET Navn = 'Grenvik Rør AS', FakturaStart = 1000, KreditnotaStart = 500, PurringStart = 200,"
    " KredittPrDager = 14, purregebyr = 50;"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, BetalingsBet, Betalt,"
    " SkrevetUt, Kunde) VALUES (1, 1, 'Devared', 1, 105, '2024-03-01', '2024-03-11', 'Netto pr. 10 dg', 'Ja', 1,"
    " 'Ola Nordmann');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, Dato, Betalt, Kunde)"
    " VALUES (2, 1, 'Devared', 1, '2024-04-01', 'Nei', 'Uten nummer');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Kreditnota, FakturaNr, KreditnotaNr, Dato, Betalt, Kunde)"
    " VALUES (3, 1, 'Kreditnota', 1, 105, 499, '2024-03-01', 'Nei', 'Ola Nordmann');"
    "INSERT INTO Post (PostID, FakturaID, VareNr, Beskrivelse, Pris, Antall, Mva, MvaProsent, SumUMva, MvaSum, VareSum)"
    " VALUES (10, 1, 'R-100', 'Rørkobling', 100, 2, 25, 25, 200, 50, 250),"
    " (11, 1, '-1', 'Utført etter avtale.', NULL, NULL, NULL, NULL, NULL, NULL, NULL);";

// Seeds the data file with the given SQL before start, then clears the dialogs so that only the
// messages of the test's own commands are counted.
struct Vindu : DevaredWindow {
  explicit Vindu(const QString& sql = QString::fromUtf8(kBilag)) {
    templateCopy(dataFile(), sql);
    start();
    dialogs.clear();
  }
  data::SqliteConnection& db() { return *frmHoved->connection(); }
  TfrmFaktura* faktura() { return frmHoved->fakturaVindu(); }
  data::Dataset& bilag() { return *faktura()->adotFaktura; }
  void vis(int id) { faktura()->VisBilag(id); }
  // FakturaID of the row the invoice window's dataset currently stands on, which is how a test
  // sees which voucher a command left shown.
  qint64 vist() { return bilag().fieldByName("FakturaID").asLargeInt(); }
  // Reads the columns straight from the database, not from the window, joined with '|' and with
  // NULL spelled out; a missing row yields an empty list from value(0) and so an empty string,
  // which the delete test relies on.
  QString felt(qint64 id, const QString& kolonner) {
    const auto rs = db().query("SELECT " + kolonner + " FROM Devared WHERE FakturaID = :id", {{"id", id}});
    QStringList cells;
    for (const QVariant& v : rs.rows.value(0)) cells << (v.isNull() ? "NULL" : v.toString());
    return cells.join('|');
  }
  // New vouchers are found as the highest FakturaID, so this assumes each command's new row takes
  // the largest id.
  qint64 hoyesteId() { return scalar(db(), "SELECT max(FakturaID) FROM Devared").toLongLong(); }
  void kjor(const char* item) { action(item)->trigger(); }
  // Editing mode is judged by whether the save action is enabled.
  bool redigering() { return action("actLagreFaktura")->isEnabled(); }
  QLabel* label(const char* name) { return faktura()->findChild<QLabel*>(name); }
};

}  // namespace

TEST(HovedBilagskopi, TheFourReminderCommands) {
  Vindu v;
  const struct {
    const char* item;
    const char* type;
    const char* gebyrtekst;
    const char* avvisning;
    const char* sporsmal;
    const char* tittel;
  } kinds[] = {
      {"mnuPurring1", "1. purring", "Purregebyr for 1. purring",
       "Kan ikke purre på krediterte bilag eller kreditnotaer.", "Ønsker du å purre på denne fakturaen?", "Purring"},
      {"mnuPurring2", "2. purring", "Purregebyr for 2. purring",
       "Kan ikke purre på krediterte bilag eller kreditnotaer.", "Ønsker du å purre på denne fakturaen?", "Purring"},
      {"mnuPurring3", "3. purring", "Purregebyr for 3. purring",
       "Kan ikke purre på krediterte bilag eller kreditnotaer.", "Ønsker du å purre på denne fakturaen?", "Purring"},
      {"mnuInkassoVarsel", "Inkassovarsel", "Purregebyr for inkassovarsel",
       "Kan ikke lage innkassovarsel på krediterte bilag eller kreditnotaer.",
       "Ønsker du å lage et inkassovarsel av denne faktura?", "Inkassovarsel"},
  };
  // Each pass adds one reminder, so the reminder number advances with i and the snapshot below is
  // retaken each pass.
  for (int i = 0; i < 4; ++i) {
    const auto& k = kinds[i];
    SCOPED_TRACE(k.item);
    // A credit note is refused before anything is asked.
    v.vis(3);
    // Snapshot before the refused command; equality afterwards proves the refusal wrote nothing.
    QStringList uendret = dump(v.db());
    v.dialogs.clear();
    v.kjor(k.item);
    EXPECT_EQ(v.dialogs.texts(), QStringList{k.avvisning});
    EXPECT_EQ(dump(v.db()), uendret);

    // No changes nothing; a voucher without number is named after the question.
    v.vis(1);
    v.dialogs.clear();
    // Answering No must leave the database as the snapshot, which is checked only after the next
    // case since both must change nothing.
    v.dialogs.queueAnswer(ui::Answer::No);
    v.kjor(k.item);
    ASSERT_EQ(v.dialogs.shown().size(), 1);
    EXPECT_EQ(v.dialogs.shown()[0].text, k.sporsmal);
    EXPECT_EQ(v.dialogs.shown()[0].title, k.tittel);
    EXPECT_EQ(v.dialogs.shown()[0].icon, ui::Icon::None);
    EXPECT_EQ(v.dialogs.shown()[0].buttons, ui::Buttons::YesNo);
    // Invoice 2 has no FakturaNr: even after Yes the command stops with the message rather than
    // making a reminder.
    v.vis(2);
    v.dialogs.queueAnswer(ui::Answer::Yes);
    v.kjor(k.item);
    EXPECT_EQ(v.dialogs.lastText(), "Du må velge fakturaen du ønsker å purre på.");
    EXPECT_EQ(dump(v.db()), uendret);

    // Yes: the new row is shown as a reminder and the windows stay read-only.
    v.vis(1);
    v.dialogs.clear();
    v.dialogs.queueAnswer(ui::Answer::Yes);
    v.kjor(k.item);
    EXPECT_EQ(v.dialogs.texts(), QStringList{k.sporsmal});
    const qint64 ny = v.hoyesteId();
    EXPECT_EQ(v.vist(), ny);
    // Worked numbers: PurringStart 200 gives 200 on the first pass and 203 on the fourth; the
    // terms and due date come from KredittPrDager 14 (today + 14), not from the invoice's own 10
    // days.
    EXPECT_EQ(v.felt(ny, "Type, FakturaNr, PurreNummer, BetalingsBet, Forfall"),
              QString("%1|105|%2|Netto pr. 14 dg|%3")
                  .arg(k.type)
                  .arg(200 + i)
                  .arg(QDate::currentDate().addDays(14).toString(Qt::ISODate)));
    // The source's two lines are copied in order and the fee line for this kind is appended after
    // them.
    EXPECT_EQ(scalar(v.db(), "SELECT group_concat(Beskrivelse, '/') FROM Post WHERE FakturaID = :id", {{"id", ny}})
                  .toString(),
              QString("Rørkobling/Utført etter avtale./") + k.gebyrtekst);
    // The source invoice is flagged as reminded.
    EXPECT_EQ(v.felt(1, "Purret"), "1");
    EXPECT_EQ(v.label("lblKreditnotaNr")->text(), "Purrenummer:");
    EXPECT_EQ(v.faktura()->findChild<QLineEdit*>("dbKretitNotaNr")->text(), QString::number(200 + i));
    EXPECT_FALSE(v.faktura()->findChild<ui::DateEdit*>("dbePurreDato")->isHidden());
    EXPECT_FALSE(v.redigering());
  }
}

TEST(HovedBilagskopi, CreditNoteOfTheVoucherShownAndABlankOne) {
  Vindu v;
  // A credit note, or a credited voucher, is refused.
  v.vis(3);
  v.kjor("mnuKrediteraktivfaktura");
  // Credit note 3 is refused without any question being asked.
  EXPECT_EQ(v.dialogs.texts(), QStringList{"Kan ikke kreditere en kreditnota eller en allerede kreditert faktura."});

  v.vis(1);
  v.dialogs.clear();
  v.dialogs.queueAnswer(ui::Answer::Yes);
  v.kjor("mnuKrediteraktivfaktura");
  ASSERT_EQ(v.dialogs.shown().size(), 1);
  EXPECT_EQ(v.dialogs.shown()[0].text, "Er du sikker på at du vil lage en kreditnota for denne faktura?");
  EXPECT_EQ(v.dialogs.shown()[0].title, "Opprette kreditnota");
  EXPECT_EQ(v.dialogs.shown()[0].icon, ui::Icon::None);
  const qint64 kreditnota = v.hoyesteId();
  EXPECT_EQ(v.vist(), kreditnota);
  // KreditnotaStart 500 gives 500 even though credit note 3 already holds 499; the credit note is
  // stored as paid.
  EXPECT_EQ(v.felt(kreditnota, "Type, Kreditnota, FakturaNr, KreditnotaNr, Betalt"), "Kreditnota|1|105|500|Ja");
  // Lines are negated: the source's line sum of 250 (200 net + 50 VAT) becomes -250, and the text
  // line with NULL sums adds nothing.
  EXPECT_EQ(scalar(v.db(), "SELECT sum(VareSum) FROM Post WHERE FakturaID = :id", {{"id", kreditnota}}).toDouble(),
            -250);
  EXPECT_EQ(v.felt(1, "Kreditert"), "1");
  EXPECT_EQ(v.label("lblKreditnotaNr")->text(), "Kreditnotanummer:");
  EXPECT_EQ(v.faktura()->findChild<QLineEdit*>("dbKretitNotaNr")->text(), "500");
  EXPECT_EQ(v.label("lblForfall")->text(), "Kreditdato:");
  EXPECT_TRUE(v.faktura()->findChild<ui::DateEdit*>("dbePurreDato")->isHidden());
  EXPECT_FALSE(v.redigering());

  // Crediting it again is refused.
  v.vis(1);
  v.dialogs.clear();
  v.kjor("mnuKrediteraktivfaktura");
  EXPECT_EQ(v.dialogs.texts(), QStringList{"Kan ikke kreditere en kreditnota eller en allerede kreditert faktura."});

  // The blank one takes the next number of the same series and opens for editing at once.
  v.vis(2);
  v.dialogs.clear();
  v.kjor("mnuNyKreditnota");
  EXPECT_TRUE(v.dialogs.shown().isEmpty()) << v.dialogs.texts().join('/').toStdString();
  const qint64 blank = v.hoyesteId();
  EXPECT_EQ(v.vist(), blank);
  EXPECT_EQ(v.felt(blank,
                   "Type, Devared, Kreditnota, Purring, FakturaNr, KreditnotaNr, Dato, Forfall, Betalt, "
                   "BedriftID, Kunde"),
            QString("Kreditnota|0|1|0|NULL|501|%1|NULL|Nei|1|NULL").arg(QDate::currentDate().toString(Qt::ISODate)));
  EXPECT_FALSE(v.bilag().filtered());
  EXPECT_TRUE(v.bilag().isEditing());
  EXPECT_TRUE(v.redigering());
  // The blank opens in editing mode on its saved row, so it is not marked as a new voucher.
  EXPECT_FALSE(v.faktura()->NyttBilag);
  EXPECT_EQ(v.label("lblKreditnotaNr")->text(), "Kreditnotanummer:");
  EXPECT_FALSE(v.label("lblKreditnotaNr")->isHidden());
  EXPECT_EQ(v.faktura()->findChild<QLineEdit*>("dbKretitNotaNr")->text(), "501");
  EXPECT_EQ(v.label("lblForfall")->text(), "Kreditdato:");
  EXPECT_TRUE(v.faktura()->findChild<ui::DateEdit*>("dbePurreDato")->isHidden());
}

TEST(HovedBilagskopi, CreditingMarksTheVoucherItselfAndRefusesOneCreditedMeanwhile) {
  Vindu v;
  const char* refusal = "Kan ikke kreditere en kreditnota eller en allerede kreditert faktura.";
  // Invoice 2 has no number: credited, it is no open claim any more and cannot be credited again.
  v.vis(2);
  v.dialogs.queueAnswer(ui::Answer::Yes);
  v.kjor("mnuKrediteraktivfaktura");
  const qint64 kreditnota = v.hoyesteId();
  EXPECT_EQ(v.felt(kreditnota, "Kreditnota, FakturaNr, KreditnotaNr, Kunde"), "1|NULL|500|Uten nummer");
  EXPECT_EQ(v.felt(2, "Kreditert"), "1");
  v.vis(2);
  v.dialogs.clear();
  v.kjor("mnuKrediteraktivfaktura");
  EXPECT_EQ(v.dialogs.texts(), QStringList{refusal});

  // Invoice 1 is shown open while another program credits it: Yes gets the refusal, no second
  // credit note, and the window shows the invoice as it now is.
  v.vis(1);
  // A second connection credits invoice 1 behind the window's back, so the window's dataset still
  // reads Kreditert false until it is refreshed.
  bilag::Opprettelse o;
  o.idag = QDate::currentDate();
  bilagskopi::LagKreditnota(*data::SqliteConnection::open(v.dataFile()), 1, o);
  EXPECT_FALSE(v.bilag().fieldByName("Kreditert").asBoolean());
  const int antall = scalar(v.db(), "SELECT count(*) FROM Devared").toInt();
  v.dialogs.clear();
  v.dialogs.queueAnswer(ui::Answer::Yes);
  v.kjor("mnuKrediteraktivfaktura");
  // The question is still asked, because the window's stale row looks open; the refusal comes
  // after Yes.
  EXPECT_EQ(v.dialogs.texts(),
            QStringList({"Er du sikker på at du vil lage en kreditnota for denne faktura?", refusal}));
  EXPECT_EQ(scalar(v.db(), "SELECT count(*) FROM Devared").toInt(), antall);
  EXPECT_EQ(v.vist(), 1);
  EXPECT_TRUE(v.bilag().fieldByName("Kreditert").asBoolean());
}

// Another program credits the invoice this window shows, before the reminder command or while it
// runs: the command finds the invoice credited inside its transaction, makes nothing and shows the
// invoice as it now is.
TEST(HovedBilagskopi, AReminderOfAnInvoiceAnotherProgramCreditedIsRefused) {
  const struct {
    const char* item;
    const char* avvisning;
    bool underveis;
  } cases[] = {
      {"mnuPurring1", "Kan ikke purre på krediterte bilag eller kreditnotaer.", false},
      {"mnuPurring2", "Kan ikke purre på krediterte bilag eller kreditnotaer.", true},
      {"mnuInkassoVarsel", "Kan ikke lage innkassovarsel på krediterte bilag eller kreditnotaer.", true},
  };
  for (const auto& c : cases) {
    // underveis selects whether the other program credits during the command or before it.
    SCOPED_TRACE(std::string(c.item) + (c.underveis ? ", credited while it runs" : ", credited before"));
    Vindu v;
    v.vis(1);
    ASSERT_FALSE(v.bilag().fieldByName("Kreditert").asBoolean());
    auto krediter = [](data::Connection& db) {
      bilag::Opprettelse o;
      o.idag = QDate::currentDate();
      bilagskopi::LagKreditnota(db, 1, o);
    };
    const int antall = scalar(v.db(), "SELECT count(*) FROM Devared").toInt();
    v.dialogs.queueAnswer(ui::Answer::Yes);
    {
      // Kept in the block so the other program's lifetime ends before the assertions read the
      // database.
      std::optional<AnnetProgram> annet;
      if (c.underveis)
        annet.emplace(v.dataFile(), krediter);
      else
        krediter(*data::SqliteConnection::open(v.dataFile()));
      v.kjor(c.item);
    }
    ASSERT_EQ(v.dialogs.texts().size(), 2);
    EXPECT_EQ(v.dialogs.texts()[1], c.avvisning);
    // The only new row is the other program's credit note; no reminder was added.
    EXPECT_EQ(scalar(v.db(), "SELECT count(*) FROM Devared").toInt(), antall + 1);  // the other's credit note
    // Neither a reminder row nor the Purret flag on the source may appear.
    EXPECT_EQ(scalar(v.db(), "SELECT count(*) FROM Devared WHERE Purring = 1 OR Purret = 1").toInt(), 0);
    EXPECT_EQ(v.vist(), 1);
    EXPECT_TRUE(v.bilag().fieldByName("Kreditert").asBoolean());
    EXPECT_FALSE(v.redigering());
  }
}

TEST(HovedBilagskopi, CopyOpensTheCopyForEditingAndLeavesTheSource) {
  Vindu v;
  v.vis(1);
  const QString kilde = v.felt(1, "*");
  v.dialogs.queueAnswer(ui::Answer::No);
  v.kjor("mnuKopierFaktura");
  ASSERT_EQ(v.dialogs.shown().size(), 1);
  EXPECT_EQ(v.dialogs.shown()[0].text, "Er du sikker på at du vil kopiere den valgte fakturaen?\n");
  EXPECT_EQ(v.dialogs.shown()[0].title, "Advarsel");
  EXPECT_EQ(v.dialogs.shown()[0].icon, ui::Icon::Question);
  // After No the highest id is still the seeded 3, so no copy was made.
  EXPECT_EQ(v.hoyesteId(), 3);

  v.dialogs.clear();
  v.dialogs.queueAnswer(ui::Answer::Yes);
  v.kjor("mnuKopierFaktura");
  EXPECT_EQ(v.dialogs.texts(), QStringList({"Er du sikker på at du vil kopiere den valgte fakturaen?\n",
                                            "Fakturen er kopiert, du kan nå gjøre ønskede endringer."}));
  const qint64 kopi = v.hoyesteId();
  EXPECT_EQ(v.vist(), kopi);
  const QDate idag = QDate::currentDate();
  // Worked numbers: the copy gets 106, one past 105, not FakturaStart 1000; it is dated today,
  // falls due today + 10 from the source's terms, and is unpaid and not printed.
  EXPECT_EQ(v.felt(kopi, "FakturaNr, Dato, Forfall, Betalt, SkrevetUt"),
            QString("106|%1|%2|Nei|0").arg(idag.toString(Qt::ISODate), idag.addDays(10).toString(Qt::ISODate)));
  EXPECT_TRUE(v.redigering());
  EXPECT_TRUE(v.bilag().isEditing());
  // Comparing every column proves the copy left the source unchanged.
  EXPECT_EQ(v.felt(1, "*"), kilde);
}

TEST(HovedBilagskopi, DeleteAsksWithAWarningAndTakesTheLinesAlong) {
  Vindu v;
  v.vis(1);
  // The delete action is hidden from the menu but still runs when triggered.
  EXPECT_FALSE(v.action("mnuSlettFaktura")->isVisible());
  v.dialogs.queueAnswer(ui::Answer::No);
  v.kjor("mnuSlettFaktura");
  ASSERT_EQ(v.dialogs.shown().size(), 1);
  EXPECT_EQ(v.dialogs.shown()[0].text, "Er du helt sikker på at du vil slette denne faktura?");
  EXPECT_EQ(v.dialogs.shown()[0].icon, ui::Icon::Warning);
  EXPECT_EQ(v.felt(1, "FakturaNr"), "105");

  v.dialogs.queueAnswer(ui::Answer::Yes);
  v.kjor("mnuSlettFaktura");
  EXPECT_EQ(v.felt(1, "FakturaNr"), "");
  EXPECT_EQ(scalar(v.db(), "SELECT count(*) FROM Post WHERE FakturaID = 1").toInt(), 0);
  EXPECT_FALSE(v.bilag().filtered());
  // Vouchers 2 and 3 remain and the filter is off, so the dataset holds both.
  EXPECT_EQ(v.bilag().recordCount(), 2);
  EXPECT_FALSE(v.redigering());
}

TEST(HovedBilagskopi, AFailedCommandKeepsNothingAndNamesTheStepThatFailed) {
  Vindu v;
  // Each trigger aborts an insert with the message 'full', which the error report must end with.
  const char* linjerStopper = "CREATE TRIGGER stopp BEFORE INSERT ON Post BEGIN SELECT RAISE(ABORT, 'full'); END;";
  const char* radStopper = "CREATE TRIGGER stopp BEFORE INSERT ON Devared BEGIN SELECT RAISE(ABORT, 'full'); END;";
  const struct {
    const char* item;
    const char* trigger;
    const char* rapport;
  } cases[] = {
      {"mnuPurring1", linjerStopper, "TfrmHoved::KopierFaktura:"},
      {"mnuPurring1",
       "CREATE TRIGGER stopp BEFORE INSERT ON Post WHEN NEW.Beskrivelse LIKE 'Purregebyr%' "
       "BEGIN SELECT RAISE(ABORT, 'full'); END;",
       "TfrmHoved::mnuPurring1Click:"},
      {"mnuKrediteraktivfaktura", linjerStopper, "TfrmHoved::mnuKrediteraktivfakturaClick:"},
      // The copy stops before its message and leaves the source's dates alone.
      {"mnuKopierFaktura", linjerStopper, "TfrmHoved::KopierFaktura2:"},
      // No half-made blank credit note, and no voucher left open for editing.
      {"mnuNyKreditnota", radStopper, "TfrmHoved::mnuNyKreditnotaClick:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rapport);
    v.db().exec(c.trigger);
    const QStringList uendret = dump(v.db());
    v.vis(1);
    v.dialogs.clear();
    // Answers Yes to every question, however many the command asks.
    v.dialogs.setUnqueuedAnswer(ui::Answer::Yes);
    v.kjor(c.item);
    EXPECT_TRUE(v.dialogs.lastText().startsWith(c.rapport)) << v.dialogs.lastText().toStdString();
    EXPECT_TRUE(v.dialogs.lastText().endsWith(": full "));
    EXPECT_EQ(dump(v.db()), uendret);
    // The blank credit note has switched the filter off first: the whole table is shown.
    EXPECT_EQ(v.vist(), c.item == QLatin1String("mnuNyKreditnota") ? 3 : 1);
    EXPECT_FALSE(v.bilag().isEditing());
    EXPECT_FALSE(v.redigering());
    // Every case creates a trigger named stopp, so it must be dropped before the next case creates
    // one.
    v.db().exec("DROP TRIGGER stopp");
  }
}
