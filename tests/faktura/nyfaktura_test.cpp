/*
 * Drives the invoicing main window through its actions and checks the dialogs it shows, the rows
 * it stores and which controls are enabled. Each test builds a Hovedvindu fixture from an SQL seed
 * script, triggers actions or clicks controls, queues answers for any questions beforehand, and
 * reads the results back with SQL. The tests cover numbering of new invoices, saving, payment
 * status spread over every row of a number, vouchers printed by a second program, hand-overs from
 * list windows, per-state control enabling, line commands and how database errors are reported.
 * Concurrent access is simulated with AnnetProgram, which writes to the same data file while a
 * command runs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>

#include "faktura/invoicing/Bilagsregler.h"
#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/NyVare.h"
#include "faktura/invoicing/Purringer.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/ui/date_edit.h"
#include "tests/faktura/hovedvindu_fixture.h"
#include "tests/fixtures/qt_printers.h"

using namespace devared_test;

// Each case starts from its own seed and triggers "Ny faktura" once. For example, with 1000 and
// 1001 both complete, nothing is asked and 1002 is shown. When the highest row lacks a name or
// lines, the question appears: No takes the next number, and Yes reuses that row and adds none.
TEST(NyFaktura, NumberAndReuseQuestion) {
  struct Case {
    // Passed to SCOPED_TRACE so that a failure names its case.
    const char* name;
    // Seed script for the fixture's database. kSerier comes first in every case except the one
    // that empties FakturaStart.
    QString sql;
    std::optional<ui::Answer> svar;  // the question is asked only with an answer
    const char* nummer;              // FakturaNr of the voucher shown afterwards
    int nye;                         // rows added
  } cases[] = {
      {"empty company takes FakturaStart", kSerier, {}, "1000", 1},
      {"FakturaStart empty: no number", "UPDATE Bedrift SET FakturaStart = NULL, KredittPrDager = 14;", {}, "", 1},
      {"highest complete: next, nothing asked",
       QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(2, "1001", "Kari"),
       {},
       "1002",
       1},
      {"highest without lines, No: next",
       QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(2, "1001", "Kari", 0), ui::Answer::No, "1002", 1},
      {"highest without name, Yes: that one again",
       QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(2, "1001", " "), ui::Answer::Yes, "1001", 0},
      {"a first invoice without number: FakturaStart, nothing asked",
       QString(kSerier) + bilagRad(1, "NULL", nullptr, 0),
       {},
       "1000",
       1},
      {"deleting the highest frees its number",
       QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(2, "1001", "Kari") +
           "DELETE FROM Devared WHERE FakturaID = 2;",
       {},
       "1001",
       1},
  };
  // Every case builds a new fixture, so no rows or queued answers carry over into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hovedvindu h(c.sql);
    // The change in count is checked, not the total. The reuse case expects 0 because the existing
    // row is shown again.
    const int before = h.antall();
    // The answer has to be queued before the trigger, because the question is put while the action
    // runs.
    if (c.svar) h.dialogs.queueAnswer(*c.svar);
    h.action("actNyFaktura")->trigger();
    if (c.svar) {
      // ASSERT rather than EXPECT, so that shown()[0] is never read from an empty list.
      ASSERT_EQ(h.dialogs.shown().size(), 1);
      const ui::ShownDialog& q = h.dialogs.shown()[0];
      EXPECT_EQ(q.kind, ui::ShownDialog::Kind::Question);
      EXPECT_EQ(q.text,
                "Du har allerede opprettet en faktura uten kundenavn og/eller varelinjer. Ønsker du å bruke den?");
      EXPECT_EQ(q.title, "Opprette faktura?");
      EXPECT_EQ(q.icon, ui::Icon::Question);
      EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    } else {
      // On failure, prints every unexpected dialog text so the stray message can be seen.
      EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
    }
    EXPECT_EQ(h.antall() - before, c.nye);
    // In the case with no FakturaStart, the expected shown number is the empty string.
    EXPECT_EQ(h.vist("FakturaNr"), c.nummer);
    EXPECT_TRUE(h.redigerer());
    // The NyttBilag flag is expected to be cleared once the command has finished, in every case.
    EXPECT_FALSE(h.f().NyttBilag);
  }
}

TEST(NyFaktura, TheNewInvoiceAndTheSecondAskingAboutIt) {
  Hovedvindu h(kSerier);
  h.action("actNyFaktura")->trigger();
  const QDate idag = QDate::currentDate();
  // The flags Devared, Kreditnota, Purring, Kreditert, Purret and SkrevetUt are joined with no
  // separator, so "100000" means only Devared is set. Dato and LevDato are today, and Forfall is
  // today plus 14, which matches "Netto pr. 14 dg".
  EXPECT_EQ(
      h.stored("SELECT BedriftID || '|' || Type || '|' || Devared || Kreditnota || Purring || Kreditert || Purret ||"
               " SkrevetUt || '|' || Betalt || '|' || Dato || '|' || LevDato || '|' || Forfall || '|' || BetalingsBet"
               " FROM Devared WHERE FakturaNr = 1000"),
      QString("1|Devared|100000|Nei|%1|%1|%2|Netto pr. 14 dg")
          .arg(idag.toString(Qt::ISODate), idag.addDays(14).toString(Qt::ISODate)));
  // A count of 1 shows that the new row leaves credit-note number, reminder number, reminder date
  // and customer all NULL.
  EXPECT_EQ(h.stored("SELECT count(*) FROM Devared WHERE KreditnotaNr IS NULL AND PurreNummer IS NULL AND"
                     " Purredato IS NULL AND Kunde IS NULL"),
            "1");
  EXPECT_TRUE(h.f().adotFaktura->isEditing());
  // A plain invoice hides the reminder-date and credit-note-number controls.
  for (QWidget* w : std::initializer_list<QWidget*>{
           h.f().findChild<QLabel*>("lblPurreDato"), h.f().findChild<ui::DateEdit*>("dbePurreDato"),
           h.f().findChild<QLabel*>("lblKreditnotaNr"), h.f().findChild<QLineEdit*>("dbKretitNotaNr")})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_EQ(h.frmHoved->frmFaktura()->windowTitle(), "Devared");

  // Untouched, it is offered again: Yes adds nothing, No makes 1001.
  h.frmHoved->IkkeEndreFaktura();
  // Yes reuses row 1000, so the count stays at 1.
  h.dialogs.queueAnswer(ui::Answer::Yes);
  h.action("actNyFaktura")->trigger();
  EXPECT_EQ(h.antall(), 1);
  EXPECT_EQ(h.vist("FakturaNr"), "1000");
  h.frmHoved->IkkeEndreFaktura();
  // No creates a new row, the next number 1001, even though 1000 is still unfinished.
  h.dialogs.queueAnswer(ui::Answer::No);
  h.action("actNyFaktura")->trigger();
  EXPECT_EQ(h.antall(), 2);
  EXPECT_EQ(h.vist("FakturaNr"), "1001");
  // One question for each of the two triggers after the first. The very first trigger, on an empty
  // company, asked nothing.
  EXPECT_EQ(h.dialogs.shown().size(), 2);
}

// Checks that numbers are drawn inside the command's own transaction. A row stored meanwhile by
// another connection is seen, and the next free number is taken instead.
TEST(NyFaktura, TwoProgramsAtOnceNeverGiveOneNumberTwice) {
  const struct {
    const char* kommando;
    const char* annet;   // the other program's row, stored while this one's command runs
    const char* nummer;  // column of the series
    const char* numre;   // the series afterwards, in the order the rows were made
  } cases[] = {
      {"actNyFaktura",
       "INSERT INTO Devared (BedriftID, Type, Devared, FakturaNr, Kunde) VALUES (1, 'Devared', 1, 1001, 'Kari')",
       "FakturaNr", "1000,1001,1002"},
      {"mnuNyKreditnota",
       "INSERT INTO Devared (BedriftID, Type, Kreditnota, KreditnotaNr) VALUES (1, 'Kreditnota', 1, 500)",
       "KreditnotaNr", "500,501"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kommando);
    // Row 1000 is complete, so "Ny faktura" asks no question and only the numbering is tested.
    Hovedvindu h(QString(kSerier) + bilagRad(1, "1000", "Ola"));
    {
      // The other program has drawn its number and is storing its row when this one's command runs.
      AnnetProgram annet(h.dataFile(), [&c](data::Connection& db) { db.exec(c.annet); });
      h.action(c.kommando)->trigger();
    }
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
    // Ordering by FakturaID gives the numbers in creation order. For the invoice: seed 1000, the
    // other program's 1001, then this command's 1002.
    EXPECT_EQ(h.stored(QString("SELECT group_concat(%1) FROM (SELECT %1 FROM Devared WHERE %1 IS NOT NULL"
                               " ORDER BY FakturaID)")
                           .arg(c.nummer)),
              c.numre);
    // section(',', -1) takes the last number in the list, "1002" or "501", which is the one this
    // command created and is showing.
    EXPECT_EQ(h.vist(c.nummer), QString(c.numre).section(',', -1));
  }
}

// "Ny faktura" while a credit note or a reminder is shown: the new invoice takes the invoice's
// layout, not the kind of voucher shown before it.
TEST(NyFaktura, TheNewInvoiceTakesTheInvoiceLayoutWhateverWasShown) {
  const struct {
    const char* name;
    // Inserted verbatim into the VALUES list after the Type column.
    const char* flags;  // Devared, Kreditnota, Purring of the voucher shown
    const char* caption;
  } cases[] = {{"credit note", "0, 1, 0", "Kreditnota"}, {"reminder", "0, 0, 1", "Purring"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeds one voucher with every number set, a customer and one line. Its type is 'X', so the
    // caption comes from the flags and not from Type.
    Hovedvindu h(
        QString(kSerier) +
        "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, Kreditnota, Purring, FakturaNr, KreditnotaNr,"
        " PurreNummer, Kunde, Dato, Forfall, LevDato, Purredato, Betalt) VALUES (1, 1, 'X', " +
        c.flags +
        ", 1000, 500, 200, 'Ola', '2026-01-05', '2026-01-05', '2026-01-05', '2026-01-05', 'Nei');"
        "INSERT INTO Post (FakturaID, VareNr, Beskrivelse, SumUMva, MvaSum, VareSum)"
        " VALUES (1, 'V1', 'Linje', 100, 25, 125);");
    // The same label object is checked again after the command, to see that its text has switched
    // to the invoice's wording.
    auto* forfall = h.f().findChild<QLabel*>("lblForfall");
    // Preconditions: the shown voucher really has the credit-note or reminder layout before "Ny
    // faktura" runs.
    ASSERT_EQ(h.f().windowTitle(), c.caption);
    ASSERT_FALSE(h.f().findChild<QLabel*>("lblKreditnotaNr")->isHidden());
    h.action("actNyFaktura")->trigger();
    // 1001 follows the seeded 1000. No question is asked because that row has a customer and a
    // line.
    EXPECT_EQ(h.vist("FakturaNr"), "1001");
    EXPECT_EQ(h.f().windowTitle(), "Devared");
    EXPECT_EQ(forfall->text(), "Forfall:");
    for (QWidget* w : std::initializer_list<QWidget*>{
             h.f().findChild<QLabel*>("lblPurreDato"), h.f().findChild<ui::DateEdit*>("dbePurreDato"),
             h.f().findChild<QLabel*>("lblKreditnotaNr"), h.f().findChild<QLineEdit*>("dbKretitNotaNr")})
      EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_TRUE(h.redigerer());
  }
}

// The cases share one fixture and run in order, so each starts where the previous one left the
// voucher: still editing after a refusal, read-only after a successful save.
TEST(LagreFaktura, SavePaths) {
  Hovedvindu h(QString(kSerier) + bilagRad(1, "1000", "Ola"));
  // Enters the edit state. Cases that continue a refused edit do not call it.
  auto endre = [&] { h.action("actEndreFaktura")->trigger(); };
  const struct {
    const char* name;
    std::function<void()> steg;
    QStringList meldinger;
    bool redigerer;
    const char* lagret;  // Kunde|Dato as stored afterwards
  } cases[] = {
      {"no change: nothing to post, read-only again", endre, {}, false, "Ola|2026-01-05"},
      {"an empty customer name stops the save in the edit state",
       [&] {
         endre();
         h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), "  ");
       },
       {"Kundenavn må fylles ut."},
       true,
       "Ola|2026-01-05"},
      {"a date the checks pass but the voucher lacks stops it too",
       [&] {
         // The edit from the previous case is still open, so the name is typed without re-entering
         // it.
         h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), "Ola Nordmann");
         // Empties the date in the dataset while the date control still shows a valid date. The
         // save must then refuse, even though the control passes its check.
         h.f().adotFaktura->fieldByName("Dato").clear();
         h.f().findChild<ui::DateEdit*>("edtFakturaDato")->setText("05.01.2026");
       },
       {"Feltet for fakturadato må fylles ut."},
       true,
       "Ola|2026-01-05"},
      {"a typed date counts",
       [&] { h.skriv(h.f().findChild<ui::DateEdit*>("edtFakturaDato"), "06.01.2026"); },
       {},
       false,
       "Ola Nordmann|2026-01-06"},
      {"an invalid date is the check's",
       [&] {
         // The previous case saved successfully, so the edit state is entered again first.
         endre();
         // Day 32 fails the date check, so the stored values of the previous case remain.
         h.skriv(h.f().findChild<ui::DateEdit*>("edtForfall"), "32.01.2026");
       },
       {"Ikke gyldig dato."},
       true,
       "Ola Nordmann|2026-01-06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears messages so that each case's list is compared on its own.
    h.dialogs.clear();
    c.steg();
    h.action("actLagreFaktura")->trigger();
    EXPECT_EQ(h.dialogs.texts(), c.meldinger);
    EXPECT_EQ(h.redigerer(), c.redigerer);
    EXPECT_EQ(h.stored("SELECT Kunde || '|' || Dato FROM Devared WHERE FakturaID = 1"), c.lagret);
  }
  // The test expects no unsaved modification on the dataset at the end, even after the final
  // refused save.
  EXPECT_FALSE(h.f().adotFaktura->isModified());
}

// Rows 1, 5, 6 and 7 share number 1000. Row 3 has number 0 and row 4 has none. A status set on any
// row of 1000 reaches all four.
TEST(LagreFaktura, PaymentStatusReachesEveryRowOfTheNumber) {
  Hovedvindu h(QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(2, "1001", "Kari") + bilagRad(3, "0", "Null") +
               bilagRad(4, "NULL", "Uten") +
               "INSERT INTO Devared (FakturaID, BedriftID, Type, Purring, FakturaNr, Betalt) VALUES"
               " (5, 1, '1. purring', 1, 1000, 'Nei'), (6, 1, '2. purring', 1, 1000, 'Nei');"
               "INSERT INTO Devared (FakturaID, BedriftID, Type, Kreditnota, FakturaNr, Betalt) VALUES"
               " (7, 1, 'Kreditnota', 1, 1000, 'Nei');"
               "UPDATE Devared SET Dato = '2026-01-05', Forfall = '2026-01-19', LevDato = '2026-01-05',"
               " Purredato = '2026-01-20', Kunde = 'Ola' WHERE FakturaID > 4;");
  // Gives strings such as "1Ja 2Nei", ordered by FakturaID, for one-line comparison.
  const char* status = "SELECT group_concat(FakturaID || Betalt, ' ') FROM (SELECT * FROM Devared ORDER BY FakturaID)";
  // Shows the voucher, edits it, picks the status and saves. activated is emitted by hand because
  // setCurrentIndex does not emit it.
  auto settBetalt = [&](int id, const char* verdi) {
    h.f().VisBilag(id);
    h.action("actEndreFaktura")->trigger();
    QComboBox* betalt = h.f().findChild<QComboBox*>("dbcboBetalt");
    betalt->setCurrentIndex(betalt->findText(verdi));
    emit betalt->activated(betalt->currentIndex());
    h.action("actLagreFaktura")->trigger();
    // No status change may remain pending after the save.
    EXPECT_FALSE(h.f().endring.betaltVenter());
    EXPECT_FALSE(h.redigerer());
  };
  settBetalt(1, "Ja");
  EXPECT_EQ(h.stored(status), "1Ja 2Nei 3Nei 4Nei 5Ja 6Ja 7Ja");
  // Row 6 is a reminder. Setting it to Nei also reaches invoice 1, its other reminder and the
  // credit note.
  settBetalt(6, "Nei");
  EXPECT_EQ(h.stored(status), "1Nei 2Nei 3Nei 4Nei 5Nei 6Nei 7Nei");
  // Without a number only the voucher itself: the rows numbered 0 are not its number.
  settBetalt(4, "Ja");
  EXPECT_EQ(h.stored(status), "1Nei 2Nei 3Nei 4Ja 5Nei 6Nei 7Nei");
  EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
}

namespace {

// The commands of an edit that post the voucher besides the save: what each asks, and what it says
// when the file holds the voucher printed.
struct Redigeringssteg {
  // Passed to SCOPED_TRACE.
  const char* name;
  // Performs the command under test on an edit that is already open.
  std::function<void(Hovedvindu&)> steg;
  // Questions the command is expected to show, in order.
  QStringList sporsmal;
  // Full message expected when the file already holds the voucher as printed.
  QString avvisning;
};
// Message for a printed voucher, taken from the shared constant so the tests match its exact text.
const QString kLas = QString::fromUtf8(bilag::kSkrevetUt);
// Shared by two tests: one checks the payment-status spread, the other checks refusal on a printed
// voucher.
const Redigeringssteg kPosterBilaget[] = {
    {"the terms changed",
     [](Hovedvindu& h) {
       auto* terms = h.f().findChild<QComboBox*>("edtBetBetingelser");
       // Selects the first term. textActivated is then emitted by hand, because a programmatic
       // index change does not emit it.
       terms->setCurrentIndex(0);
       emit terms->textActivated(terms->currentText());
     },
     {},
     "TfrmFaktura::edtBetBetingelserChange: " + kLas + " "},
    {"a line deleted",
     [](Hovedvindu& h) {
       // Yes is queued first so that the delete confirmation is answered as soon as it is shown.
       h.dialogs.queueAnswer(ui::Answer::Yes);
       h.action("actSlettVare")->trigger();
     },
     {"Er du sikker på at du vil slette valgt vare fra denne faktura?"},
     kLas},
    {"a line stored",
     [](Hovedvindu& h) {
       // Opens the item dialog, writes 10 into one of its fields and clicks its store button.
       h.action("actnyVare")->trigger();
       TfrmNyVare* e = h.frmHoved->frmNyVare;
       h.skriv(e->findChild<QLineEdit*>("DBEdit3"), "10");
       QTest::mouseClick(e->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
     },
     {},
     kLas},
};

}  // namespace

// Whatever posts a voucher whose payment field was changed takes the status to every row of its
// number in the same transaction: a change of the terms, a line deleted, a line stored.
TEST(LagreFaktura, EveryPostOfAPendingPaymentStatusReachesEveryRowOfTheNumber) {
  // Invoice 2 (10001) with a line and its reminder 3; invoice 1 (10000) of another number.
  const QString sql = QString(kSerier) + bilagRad(1, "10000", "Alpha") + bilagRad(2, "10001", "Beta", 2) +
                      "INSERT INTO Devared (FakturaID, BedriftID, Type, Purring, FakturaNr, PurreNummer, Dato,"
                      " Forfall, Purredato, Betalt, Kunde) VALUES (3, 1, '1. purring', 1, 10001, 200, '2026-01-05',"
                      " '2026-01-19', '2026-01-20', 'Nei', 'Beta');";
  // Each command gets its own fixture, so the rows start the same in every pass.
  for (const auto& c : kPosterBilaget) {
    SCOPED_TRACE(c.name);
    Hovedvindu h(sql);
    h.f().VisBilag(2);
    h.action("actEndreFaktura")->trigger();
    // Sets the status to Ja without saving, which leaves it pending in the open edit.
    h.velgBetalt("Ja");
    c.steg(h);
    // Already stored before the save: the command's post carried Ja to invoice 2 and its reminder
    // 3 (number 10001), and not to invoice 1.
    EXPECT_EQ(h.betaltStatus(), "1Nei 2Ja 3Ja");
    // The post must not move the shown voucher to another row.
    EXPECT_EQ(h.vist("FakturaID"), "2");
    h.action("actLagreFaktura")->trigger();
    // The save keeps the spread status and adds nothing else.
    EXPECT_EQ(h.betaltStatus(), "1Nei 2Ja 3Ja");
    EXPECT_FALSE(h.redigerer());
    // Only the command's own questions are shown, with no error.
    EXPECT_EQ(h.dialogs.texts(), c.sporsmal);
  }
}

TEST(LagreFaktura, AFailureStoresNothingAndKeepsTheEditForTheNextSave) {
  // Invoice 1 and its reminder 2 share number 1000; the save changes the name and the status.
  const QString sql = QString(kSerier) + bilagRad(1, "1000", "Ola") +
                      "INSERT INTO Devared (FakturaID, BedriftID, Type, Purring, FakturaNr, Betalt, Kunde) VALUES"
                      " (2, 1, '1. purring', 1, 1000, 'Nei', 'Ola');";
  const struct {
    const char* name;
    const char* feil;
  } cases[] = {
      {"the voucher's own row fails",
       "CREATE TRIGGER feil BEFORE UPDATE OF Kunde ON Devared BEGIN SELECT RAISE(ABORT, 'Disken er full'); END;"},
      {"the status of the reminder fails",
       "CREATE TRIGGER feil BEFORE UPDATE OF Betalt ON Devared WHEN OLD.FakturaID = 2"
       " BEGIN SELECT RAISE(ABORT, 'Disken er full'); END;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed's trigger makes one part of the save abort with a database error.
    Hovedvindu h(sql + c.feil);
    // Snapshot of the whole database, compared after the failed save.
    const QStringList foer = dump(h.db());
    h.f().VisBilag(1);
    h.action("actEndreFaktura")->trigger();
    h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), "Ola Nordmann");
    QComboBox* betalt = h.f().findChild<QComboBox*>("dbcboBetalt");
    betalt->setCurrentIndex(betalt->findText("Ja"));
    // activated is emitted by hand, as with the other combo boxes, so the status change is
    // registered.
    emit betalt->activated(betalt->currentIndex());
    h.action("actLagreFaktura")->trigger();
    // Exactly one message, carrying the save handler's name and the database text.
    ASSERT_EQ(h.dialogs.texts().size(), 1);
    EXPECT_TRUE(h.dialogs.lastText().startsWith("TfrmHoved::actLagreFakturaExecute: "))
        << h.dialogs.lastText().toStdString();
    EXPECT_TRUE(h.dialogs.lastText().contains("Disken er full"));
    // All or nothing. In the second case the reminder's status fails, and invoice 1's new name is
    // rolled back as well.
    EXPECT_EQ(dump(h.db()), foer);
    EXPECT_TRUE(h.redigerer());
    // The typed name survives the failure, so the same save can be repeated.
    EXPECT_EQ(h.f().findChild<QLineEdit*>("edtKunde")->text(), "Ola Nordmann");

    // Mended, the same save stores it whole.
    h.db().exec("DROP TRIGGER feil");
    h.dialogs.clear();
    // Repeats the save without re-entering the edit state.
    h.action("actLagreFaktura")->trigger();
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
    // The reminder takes the status but keeps its own name, since only the payment status spreads
    // over the number.
    EXPECT_EQ(h.stored("SELECT group_concat(FakturaID || Kunde || Betalt, ' ') FROM Devared"),
              "1Ola NordmannJa 2OlaJa");
    EXPECT_FALSE(h.redigerer());
  }
}

// Another program prints the voucher being edited here: the save finds it printed inside its
// transaction, stores nothing, says why and shows the voucher as stored, read-only.
TEST(LagreFaktura, AVoucherPrintedByAnotherProgramMeanwhileIsNotChanged) {
  for (bool underveis : {false, true}) {
    SCOPED_TRACE(underveis ? "printed while the save runs" : "printed before the save");
    Hovedvindu h(QString(kSerier) + bilagRad(1, "10001", "Beta") +
                 "INSERT INTO Devared (FakturaID, BedriftID, Type, Purring, FakturaNr, Betalt, Kunde)"
                 " VALUES (2, 1, '1. purring', 1, 10001, 'Nei', 'Beta');");
    h.f().VisBilag(1);
    h.action("actEndreFaktura")->trigger();
    auto* kunde = h.f().findChild<QLineEdit*>("edtKunde");
    h.skriv(kunde, "Beta Nordmann");
    h.velgBetalt("Ja");
    // Marks invoice 1 as printed through a connection other than the fixture's.
    auto skrivUt = [](data::Connection& db) { db.exec("UPDATE Devared SET SkrevetUt = 1 WHERE FakturaID = 1"); };
    {
      std::optional<AnnetProgram> annet;
      if (underveis)
        annet.emplace(h.dataFile(), skrivUt);
      else
        skrivUt(*data::SqliteConnection::open(h.dataFile()));
      h.action("actLagreFaktura")->trigger();
    }
    EXPECT_EQ(h.dialogs.texts(), QStringList{"Fakturaen er skrevet ut, og kan derfor ikke endres.\nOm den er feil, "
                                             "kan du kreditere denne, og lage en ny faktura."});
    // Neither the name nor the status was stored. Only row 1 carries the print flag, and reminder
    // 2 keeps Nei.
    EXPECT_EQ(h.stored("SELECT group_concat(FakturaID || Kunde || Betalt || SkrevetUt, ' ') FROM Devared"),
              "1BetaNei1 2BetaNei0");
    EXPECT_FALSE(h.redigerer());
    // The control shows the stored name again, not the typed one.
    EXPECT_EQ(kunde->text(), "Beta");
    EXPECT_EQ(h.f().findChild<QComboBox*>("dbcboBetalt")->currentText(), "Nei");
    EXPECT_FALSE(h.f().adotFaktura->isEditing());
    EXPECT_TRUE(h.f().adotFaktura->fieldByName("SkrevetUt").asBoolean());
    // Nothing of the dropped edit is left to be stored by a later post.
    h.f().adotFaktura->refresh();
    EXPECT_EQ(h.stored("SELECT group_concat(FakturaID || Kunde || Betalt || SkrevetUt, ' ') FROM Devared"),
              "1BetaNei1 2BetaNei0");
  }
}

// Nor does any other command of the edit change a voucher another program printed meanwhile: a
// deleted line, a change of the terms, a stored line; the save then drops the edit.
TEST(LagreFaktura, NoCommandOfTheEditChangesAVoucherPrintedMeanwhile) {
  for (const auto& c : kPosterBilaget) {
    SCOPED_TRACE(c.name);
    // One invoice with two lines and no reminder.
    Hovedvindu h(QString(kSerier) + bilagRad(1, "10001", "Beta", 2));
    h.f().VisBilag(1);
    h.action("actEndreFaktura")->trigger();
    h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), "Beta Nordmann");
    // The lines before the command, compared afterwards to show none was added or deleted.
    const QStringList linjer = rader(h.db(), "SELECT * FROM Post ORDER BY PostID");
    const char* bilag = "SELECT Kunde || Forfall || SkrevetUt FROM Devared WHERE FakturaID = 1";
    // Name, due date and print flag as stored before the other connection prints the voucher.
    const QString lagret = h.stored(bilag);
    data::SqliteConnection::open(h.dataFile())->exec("UPDATE Devared SET SkrevetUt = 1 WHERE FakturaID = 1");
    c.steg(h);
    // The command's own questions, followed by its rejection.
    EXPECT_EQ(h.dialogs.texts(), c.sporsmal + QStringList{c.avvisning});
    EXPECT_EQ(rader(h.db(), "SELECT * FROM Post ORDER BY PostID"), linjer);
    // Only the final print-flag digit changes, from 0 to 1. The regex anchors at the end so that a
    // 0 inside the due date is kept.
    EXPECT_EQ(h.stored(bilag), QString(lagret).replace(QRegularExpression("0$"), "1"));
    h.dialogs.clear();
    h.action("actLagreFaktura")->trigger();
    // The later save gives only the printed message and drops the edit.
    EXPECT_EQ(h.dialogs.texts(), QStringList{kLas});
    EXPECT_FALSE(h.redigerer());
    // The shown name is back to the stored one.
    EXPECT_EQ(h.vist("Kunde"), "Beta");
  }
}

TEST(LagreFaktura, AHandOverDuringAnEditSavesItFirstOrKeepsItShown) {
  // Invoice 1 and its reminder 2 (number 1000); invoice 3, printed.
  const QString sql = QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(3, "1001", "Kari") +
                      "INSERT INTO Devared (FakturaID, BedriftID, Type, Purring, FakturaNr, PurreNummer, Dato,"
                      " Forfall, Purredato, Betalt, Kunde) VALUES (2, 1, '1. purring', 1, 1000, 200, '2026-01-05',"
                      " '2026-01-19', '2026-01-20', 'Nei', 'Ola');"
                      "UPDATE Devared SET SkrevetUt = 1 WHERE FakturaID = 3;";
  const struct {
    const char* liste;
    // FakturaID of the voucher the list's show button is expected to hand over.
    int overlevert;  // the voucher the list hands over
  } cases[] = {{"Fakturaliste", 3}, {"Purringer", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.liste);
    Hovedvindu h(sql);
    // The list is open (a modeless window) when the edit begins.
    QPointer<QDialog> liste;
    QPushButton* vis = nullptr;
    if (QString(c.liste) == "Fakturaliste") {
      // A top-level window with no parent, so the test deletes it itself at the end.
      auto* w = new TfrmFakturaListe(nullptr, h.frmHoved->listeHoved());
      w->show();
      auto* grid = w->findChild<QTableView*>("grdFakturaliste");
      // Selects the grid row whose id column holds the voucher to hand over, making it the current
      // row.
      for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, TfrmFakturaListe::KolId).data().toInt() == c.overlevert)
          grid->setCurrentIndex(grid->model()->index(r, TfrmFakturaListe::KolKunde));
      liste = w;
      vis = w->findChild<QPushButton*>("btnOK");
    } else {
      auto* w = new TfrmPurringer(nullptr, h.frmHoved->listeHoved());
      w->show();
      liste = w;
      vis = w->findChild<QPushButton*>("btnVisFaktura");
    }
    ASSERT_TRUE(vis);
    h.f().VisBilag(1);
    h.action("actEndreFaktura")->trigger();
    QComboBox* betalt = h.f().findChild<QComboBox*>("dbcboBetalt");
    betalt->setCurrentIndex(betalt->findText("Ja"));
    emit betalt->activated(betalt->currentIndex());
    const char* status = "SELECT group_concat(FakturaID || Kunde || Betalt, ' ') FROM Devared";

    // Refused by the save's checks: the list stays, and so does the edited voucher.
    h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), " ");
    vis->click();
    EXPECT_EQ(h.dialogs.texts(), QStringList{"Kundenavn må fylles ut."});
    EXPECT_TRUE(liste && liste->isVisible());
    EXPECT_EQ(h.vist("FakturaID"), "1");
    EXPECT_TRUE(h.redigerer());
    // Nothing was stored by the refused save: invoice 1 and reminder 2 still hold Nei.
    EXPECT_EQ(h.stored(status), "1OlaNei 2OlaNei 3KariNei");

    // Saved as "Lagre faktura" saves, the status over its number; then the voucher handed over,
    // read-only.
    h.dialogs.clear();
    h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), "Ola Nordmann");
    vis->click();
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
    // The saved status reaches reminder 2 (number 1000) but not invoice 3 (number 1001).
    EXPECT_EQ(h.stored(status), "1Ola NordmannJa 2OlaJa 3KariNei");
    // Closed or deleted once the hand-over succeeds.
    EXPECT_TRUE(!liste || !liste->isVisible());
    EXPECT_EQ(h.vist("FakturaID"), QString::number(c.overlevert));
    EXPECT_FALSE(h.redigerer());
    EXPECT_FALSE(h.f().adotFaktura->isEditing());
    EXPECT_FALSE(h.f().endring.betaltVenter());
    // Deleting through data() also works when the pointer has become null, because deleting a null
    // pointer does nothing.
    delete liste.data();
  }
}

TEST(EndreFaktura, RefusedOnPrintedVouchersAndAllowedUntilThen) {
  // Invoice 1 is printed and invoice 2 is not.
  Hovedvindu h(QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(2, "1001", "Kari") +
               "UPDATE Devared SET SkrevetUt = 1 WHERE FakturaID = 1;");
  h.f().VisBilag(1);
  h.action("actEndreFaktura")->trigger();
  EXPECT_EQ(h.dialogs.texts(),
            QStringList{"Fakturaen er skrevet ut, og kan derfor ikke endres.\nOm den er feil, kan du "
                        "kreditere denne, og lage en ny faktura."});
  EXPECT_FALSE(h.redigerer());
  // Refused edits leave the window read-only, where "Ny faktura" stays enabled.
  EXPECT_TRUE(h.action("actNyFaktura")->isEnabled());

  // A saved, unprinted invoice opens again, and again after a save.
  h.dialogs.clear();
  h.f().VisBilag(2);
  // Two rounds show that a saved invoice can be opened for editing again.
  for (const char* kunde : {"Kari Nordmann", "Kari Hansen"}) {
    h.action("actEndreFaktura")->trigger();
    ASSERT_TRUE(h.redigerer());
    h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), kunde);
    h.action("actLagreFaktura")->trigger();
    EXPECT_FALSE(h.redigerer());
    EXPECT_EQ(h.stored("SELECT Kunde FROM Devared WHERE FakturaID = 2"), kunde);
  }
  EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
}

TEST(Redigering, EveryControlInBothStates) {
  Hovedvindu h(QString(kSerier) + bilagRad(1, "1000", "Ola"));
  // true: enabled in the edit state (and disabled read-only); false: the other way round.
  const struct {
    const char* name;
    bool iRedigering;
  } kontroller[] = {
      {"actNyFaktura", false},    {"actEndreFaktura", false},
      {"actSkrivUt", false},      {"actLagreFaktura", true},
      {"actnyVare", true},        {"actSlettVare", true},
      {"actEndreVare", true},     {"btnLagreSomPdf", false},
      {"Rapport1", false},        {"Vis1", false},
      {"Purring1", false},        {"Kreditnota1", false},
      {"Fakturaliste1", false},   {"mnuKopierFaktura", false},
      {"mnuSlettFaktura", false}, {"HentfraKalkyle1", true},
      {"btnNewInvice", false},    {"btnLagreFaktura", true},
      {"btnNyVare", true},        {"btnEndreVare", true},
      {"btnSlettVare", true},     {"btnHentKunde", true},
      {"edtKundeNr", true},       {"edtKunde", true},
      {"editAdresse1", true},     {"edtAdresse2", true},
      {"edtPostNr", true},        {"edtSted", true},
      {"edtDeresRef", true},      {"edtVorRef", true},
      {"edtMerknad", true},       {"edtLeveringsAdr", true},
      {"dbedtType", true},        {"edtBetBetingelser", true},
      {"dbcboBetalt", true},      {"edtFakturaDato", true},
      {"edtForfall", true},       {"dbePurreDato", true},
      {"edtLeveringsDato", true},
  };
  // Looks for an action first, then a menu through its menuAction, then any widget. The menu is
  // checked before the widget because a QMenu is also a QWidget, and its action's flag is the one
  // that counts. nullopt lets the ASSERT name a missing control.
  auto enabled = [&](const char* name) -> std::optional<bool> {
    if (auto* a = h.frmHoved->findChild<QAction*>(name)) return a->isEnabled();
    if (auto* m = h.frmHoved->findChild<QMenu*>(name)) return m->menuAction()->isEnabled();
    if (auto* w = h.frmHoved->findChild<QWidget*>(name)) return w->isEnabled();
    return std::nullopt;
  };
  // Never visible to the user; shown here, since a hidden action reads disabled whatever its flag.
  for (const char* skjult : {"mnuSlettFaktura", "HentfraKalkyle1"})
    h.frmHoved->findChild<QAction*>(skjult)->setVisible(true);
  // Switches both ways twice, so a state that is only set once, and never cleared, is also caught.
  for (bool redigering : {false, true, false, true}) {
    if (redigering)
      h.frmHoved->TillatEndreFaktura();
    else
      h.frmHoved->IkkeEndreFaktura();
    for (const auto& k : kontroller) {
      const auto e = enabled(k.name);
      ASSERT_TRUE(e.has_value()) << k.name;
      // A control is expected enabled exactly when its table state equals the current one.
      EXPECT_EQ(*e, k.iRedigering == redigering) << k.name << (redigering ? " in the edit state" : " read-only");
    }
  }
  EXPECT_TRUE(h.dialogs.shown().isEmpty());
}

TEST(Varelinjer, CommandsWithoutLinesAndTheDeleteQuestion) {
  // Invoice 1 has two lines and invoice 2 has none.
  Hovedvindu h(QString(kSerier) + bilagRad(1, "1000", "Ola", 2) + bilagRad(2, "1001", "Kari", 0));
  h.f().VisBilag(2);
  // Enters the edit state directly, without the edit command's checks.
  h.frmHoved->TillatEndreFaktura();
  h.action("actEndreVare")->trigger();
  EXPECT_EQ(h.dialogs.texts(), QStringList{"Det er ingen varer å endre på denne fakturaen."});
  // With no lines, no item dialog is created at all.
  EXPECT_EQ(h.frmHoved->frmNyVare, nullptr);

  h.dialogs.clear();
  h.dialogs.queueAnswer(ui::Answer::Yes);
  h.action("actSlettVare")->trigger();
  // The confirmation, then the message that there is nothing to delete.
  ASSERT_EQ(h.dialogs.shown().size(), 2);
  EXPECT_EQ(h.dialogs.shown()[0].text, "Er du sikker på at du vil slette valgt vare fra denne faktura?");
  EXPECT_EQ(h.dialogs.shown()[0].title, "Slett vare");
  EXPECT_EQ(h.dialogs.shown()[0].icon, ui::Icon::None);
  EXPECT_EQ(h.dialogs.shown()[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(h.dialogs.shown()[1].text, "Det er ingen flere varer å slette på denne fakturaen.");
  // The busy cursor must be restored even on the path with no lines.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // No leaves the lines; Yes removes the selected one and the sums follow.
  h.f().VisBilag(1);
  // Selects the last of the two lines, so after the delete only V1 is left.
  h.f().adoqPoster->last();
  h.dialogs.clear();
  h.dialogs.queueAnswer(ui::Answer::No);
  h.action("actSlettVare")->trigger();
  EXPECT_EQ(h.stored("SELECT count(*) FROM Post WHERE FakturaID = 1"), "2");
  h.dialogs.queueAnswer(ui::Answer::Yes);
  h.action("actSlettVare")->trigger();
  EXPECT_EQ(h.stored("SELECT group_concat(VareNr) FROM Post WHERE FakturaID = 1"), "V1");
  EXPECT_EQ(h.f().adoqPoster->recordCount(), 1);
  // The sum is expected to be re-read after the delete: 125 for the one line left.
  EXPECT_EQ(h.f().adoqSum->fieldByName("Total").asFloat(), 125.0);
  // The No and the Yes confirmations, and no other message.
  EXPECT_EQ(h.dialogs.shown().size(), 2);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Bilagskommandoer, DatabaseFailuresAreReportedUnderTheHandlersName) {
  const struct {
    const char* tabell;  // the table whose change the database refuses
    const char* hendelse;
    std::function<void(Hovedvindu&)> kommando;
    const char* prefiks;
  } cases[] = {
      {"Devared", "INSERT", [](Hovedvindu& h) { h.action("actNyFaktura")->trigger(); },
       "TfrmHoved::actNyFakturaExecute: "},
      {"Devared", "UPDATE",
       [](Hovedvindu& h) {
         h.action("actEndreFaktura")->trigger();
         h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), "Ola Nordmann");
         h.action("actLagreFaktura")->trigger();
       },
       "TfrmHoved::actLagreFakturaExecute: "},
      {"Post", "DELETE",
       [](Hovedvindu& h) {
         h.action("actEndreFaktura")->trigger();
         h.dialogs.queueAnswer(ui::Answer::Yes);
         h.action("actSlettVare")->trigger();
       },
       "TfrmHoved::actSlettVareExecute: "},
      {"Post", "INSERT",
       [](Hovedvindu& h) {
         h.action("actEndreFaktura")->trigger();
         h.action("actnyVare")->trigger();
         QTest::mouseClick(h.frmHoved->frmNyVare->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
         EXPECT_TRUE(h.frmHoved->frmNyVare->isVisible());
       },
       "TfrmNyVare::BitBtn1Click: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefiks);
    // The trigger refuses the given event on the given table with a database error.
    Hovedvindu h(QString(kSerier) + bilagRad(1, "1000", "Ola") +
                 QString("CREATE TRIGGER nekt BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'låst av en annen'); END;")
                     .arg(c.hendelse, c.tabell));
    // Snapshot of the database, compared after the refused command.
    const QStringList for_ = dump(h.db());
    c.kommando(h);
    ASSERT_FALSE(h.dialogs.shown().isEmpty());
    const QString melding = h.dialogs.shown().back().text;
    // The message is expected to begin with the handler's name, contain the database text and end
    // with a space.
    EXPECT_TRUE(melding.startsWith(c.prefiks) && melding.contains("låst av en annen") && melding.endsWith(' '))
        << melding.toStdString();
    // The refused command leaves no partial change behind.
    EXPECT_EQ(dump(h.db()), for_);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(h.redigerer());  // the windows keep their state
  }
}

TEST(NyFaktura, TermsAddedInTheSettingsAreOfferedAtOnce) {
  // 60 days of credit, for which the seed holds no matching term.
  Hovedvindu h(QString(kSerier) + "UPDATE Bedrift SET KredittPrDager = 60;");
  // The user adds the term for the company's 60 days in the settings dialog and closes it with OK.
  bool sett = false;
  // Runs when the settings dialog opens: it adds a row, names the term and closes with OK.
  h.innstillinger.svar = [&](QDialog* dlg) {
    sett = true;
    dlg->findChild<QPushButton*>("btnNyBetalingsBet")->click();
    auto* grid = dlg->findChild<QTableView*>("DBAdvGrid1");
    // The new row is the last one in the grid, and column 0 holds the term's name.
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(grid->model()->rowCount() - 1, 0), "Netto pr. 60 dg"));
    dlg->findChild<QPushButton*>("btnOK")->click();
  };
  h.action("Innstillinger1")->trigger();
  // Makes sure the callback ran, so the later checks are about the added term.
  ASSERT_TRUE(sett);

  auto* terms = h.f().findChild<QComboBox*>("edtBetBetingelser");
  // The terms combo box lists the new term without a restart.
  EXPECT_NE(terms->findText("Netto pr. 60 dg"), -1);
  h.action("actNyFaktura")->trigger();
  // The new invoice's term follows the company's 60 days.
  EXPECT_EQ(h.vist("BetalingsBet"), "Netto pr. 60 dg");
}

// Devared started on a newest voucher whose stored remark is beyond the printed limit says so once
// (it said so once per load: three times); another voucher and back says it once more; editing and
// saving that voucher keeps its stored remark whole.
TEST(Merknad, LagretForLangMerknadVarslesEnGangHverGangBilagetVises) {
  QString avsnitt;
  // Builds a text of numbered words and cuts it to exactly 3059 characters.
  for (int i = 1; avsnitt.size() < 3059; ++i) avsnitt += QString("ord%1 ").arg(i);
  avsnitt = avsnitt.left(3059);
  const QStringList varsel{"Det er ikke plass til flere linjer i merknadsfeltet!"};
  // Started on its own rather than with Hovedvindu, so the warning shown while starting can be
  // observed.
  DevaredWindow d;
  // Writes the seed into the data file before the start. Vouchers 1 and 3 get the long remark, and
  // voucher 2 does not.
  templateCopy(d.dataFile(), QString(kSerier) + bilagRad(1, "1000", "Ola") + bilagRad(2, "1001", "Kari") +
                                 bilagRad(3, "1002", "Per") + "UPDATE Devared SET Merknad = '" + avsnitt +
                                 "' WHERE FakturaID IN (1, 3);");
  ASSERT_TRUE(d.start());
  TfrmFaktura& f = *d.frmHoved->fakturaVindu();
  // Starting shows the newest voucher, id 3, which has the long remark.
  ASSERT_EQ(f.adotFaktura->fieldByName("FakturaID").asInteger(), 3);
  EXPECT_EQ(d.dialogs.texts(), varsel);

  d.dialogs.clear();
  // Voucher 2 has a short remark, so no warning is shown.
  f.VisBilag(2);
  EXPECT_TRUE(d.dialogs.texts().isEmpty());
  f.VisBilag(3);
  EXPECT_EQ(d.dialogs.texts(), varsel);

  d.dialogs.clear();
  d.frmHoved->actEndreFaktura->trigger();
  ASSERT_TRUE(f.Redigering());
  d.frmHoved->actLagreFaktura->trigger();
  EXPECT_FALSE(f.Redigering());
  EXPECT_TRUE(d.dialogs.texts().isEmpty()) << d.dialogs.texts().join('|').toStdString();
  // The stored remark is compared with the full 3059-character text, so the save must not shorten
  // it.
  EXPECT_EQ(scalar(*d.frmHoved->connection(), "SELECT Merknad FROM Devared WHERE FakturaID = 3").toString(), avsnitt);
}
