/*
 * Drives the line editor (TfrmNyVare) through the main window's "Ny vare" and "Endre vare" actions
 * and checks what each OK stores in Post and what the invoice window shows afterwards. The Linjer
 * fixture opens voucher 1 in edit, opens editors, finds their widgets by object name, types into
 * them and reads the newest stored line back. The tests cover stored amounts against the
 * linje::Beregn rule, refusals that keep the editor open, text lines, product lookup and the
 * picker, and editors left open while the invoice window moves to another voucher, saves, prints
 * or shows the stay-on-top invoice list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/Linjebelop.h"
#include "faktura/invoicing/NyVare.h"
#include "faktura/invoicing/Vareliste.h"
#include "platform/report/printers.h"
#include "platform/report/sinks.h"
#include "tests/faktura/hovedvindu_fixture.h"
#include "tests/fixtures/qt_printers.h"

using namespace devared_test;

namespace {

// Product register rows for two companies; the doubled quote in 'O''B' stores the number O'B,
// which the lookup test types to show the lookup binds its value and crosses companies.
const char* kVarer =
    "INSERT INTO Vare (BedriftID, VareNr, Beskrivelse, Pris, Enhet, MvaProsent) VALUES"
    " (1, 'R-100', 'Rørkobling', 199.9, 'stk', 25), (2, 'O''B', 'Kran', 1250, 'stk', 15),"
    " (1, 'A-1', 'Arbeid', 650, 't', 25);";

// Invoice 1000 (lines V1, a text line, V3), an empty invoice 1001 and a product register.
const QString kLinjer =
    QString(kSerier) + kVarer + bilagRad(1, "1000", "Ola", 0) + bilagRad(2, "1001", "Kari", 0) +
    "INSERT INTO Post (PostID, FakturaID, VareNr, Beskrivelse, Pris, Antall, Mva, MvaProsent, SumUMva, "
    "MvaSum, VareSum) VALUES (10, 1, 'V1', 'Linje 1', 100, 1, 25, 25, 100, 25, 125);"
    "INSERT INTO Post (PostID, FakturaID, FakturaNr, VareNr, Beskrivelse, Pris, Antall, Mva, MvaProsent,"
    " SumUMva, MvaSum, VareSum) VALUES (11, 1, -9999, '-1', 'Utført etter avtale.', 0, 0, 0, 0, 0, 0, 0);"
    "INSERT INTO Post (PostID, FakturaID, VareNr, Beskrivelse, Pris, Antall, Mva, MvaProsent, SumUMva, "
    "MvaSum, VareSum) VALUES (12, 1, 'V3', 'Linje 3', 10, 2, 25, 25, 20, 5, 25);";

// Devared on `sql`, in the edit state on voucher 1.
struct Linjer : Hovedvindu {
  // The editor tests open editors on a voucher already in edit, so the voucher is shown and edit
  // is allowed before any test step runs.
  explicit Linjer(const QString& sql = kLinjer) : Hovedvindu(sql) {
    f().VisBilag(1);
    frmHoved->TillatEndreFaktura();
  }
  // Returns whatever the window holds in frmNyVare after the action, so a second call hands back a
  // new editor while the first may stay open.
  TfrmNyVare* ny() {
    action("actnyVare")->trigger();
    return frmHoved->frmNyVare;
  }
  // The editor edits the line selected in the grid, so the row is located first; the action then
  // opens on it.
  TfrmNyVare* endre(int postId) {
    f().adoqPoster->locate("PostID", postId);
    action("actEndreVare")->trigger();
    return frmHoved->frmNyVare;
  }
  // Lookup by object name; a missing widget is reported with its name but the test goes on with
  // the null it returns.
  template <class T>
  static T* del(TfrmNyVare* e, const char* name) {
    T* w = e->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  using Hovedvindu::skriv;
  void skriv(TfrmNyVare* e, const char* edit, const QString& text) { skriv(del<QLineEdit>(e, edit), text); }
  // The type is chosen by its visible text ("%" or "kr"); findText gives -1 for an unknown text,
  // which leaves the box with no selection.
  static void velgRabattType(TfrmNyVare* e, const QString& type) {
    auto* box = del<QComboBox>(e, "dbcboRabattType");
    box->setCurrentIndex(box->findText(type));
  }
  // BitBtn1 is the editor's OK button; a real mouse click is used so the same slot as for a user
  // runs.
  static void ok(TfrmNyVare* e) { QTest::mouseClick(del<QPushButton>(e, "BitBtn1"), Qt::LeftButton); }
  // The newest line as stored.
  QVector<QVariant> siste(const QString& columns) {
    // The highest PostID is the last line stored; value(0) gives an empty vector when Post has no
    // rows.
    return db().query("SELECT " + columns + " FROM Post ORDER BY PostID DESC LIMIT 1").rows.value(0);
  }
  int linjer() const { return scalar(db(), "SELECT count(*) FROM Post").toInt(); }
  qint64 valgtLinje() const { return f().adoqPoster->fieldByName("PostID").asLargeInt(); }
};

// Formats to two decimals so stored doubles compare as øre texts, e.g. 134.9325 rounded and stored
// as 134.93 gives "134.93".
QString ore(const QVariant& v) { return QString::number(v.toDouble(), 'f', 2); }

}  // namespace

TEST(NyVare, LineAmountsAsStored) {
  // Inputs are typed as the user types them, with a comma as decimal separator; the last three are
  // the expected stored sums. Percent case: 199.90 × 3 = 599.70, less 10 % = 539.73, VAT 25 % =
  // 134.93, total 674.66.
  struct Case {
    const char *name, *pris, *antall, *rabatt, *type, *mva;
    const char *sumUMva, *mvaSum, *vareSum;
  } cases[] = {
      {"percent discount", "199,90", "3", "10", "%", "25", "539.73", "134.93", "674.66"},
      {"krone discount; the VAT 147.425 goes up", "199,90", "3", "10", "kr", "25", "589.70", "147.43", "737.13"},
      {"half øre 0.125 goes down", "0,125", "1", "", "", "0", "0.12", "0.00", "0.12"},
      {"half øre 0.025 goes up", "0,025", "1", "", "", "0", "0.03", "0.00", "0.03"},
      {"negative sum", "-0,125", "1", "", "", "25", "-0.12", "-0.03", "-0.15"},
      {"krone discount above the sum", "10", "1", "12,5", "kr", "25", "-2.50", "-0.62", "-3.12"},
      {"the unrounded percent difference raises the VAT", "0,07", "1", "10", "%", "25", "0.06", "0.02", "0.08"},
      {"price read without passing through double", "0,015", "11", "", "", "0", "0.17", "0.00", "0.17"},
      {"a discount without type is not applied", "100", "1", "10", "", "25", "100.00", "25.00", "125.00"},
      {"empty texts store 0", "", "", "", "%", "25", "0.00", "0.00", "0.00"},
      {"a rate with decimals", "80", "1", "", "", "12,5", "80.00", "10.00", "90.00"},
  };
  // One fixture serves every case, so the lines pile up on voucher 1 and each case checks the
  // window's total against the whole voucher.
  Linjer h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // QPointer because the editor may be deleted when it closes; later checks accept a null
    // pointer as closed.
    QPointer<TfrmNyVare> e = h.ny();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), "Ny vare");
    EXPECT_EQ(h.del<QLineEdit>(e, "mvaPercentEditbox")->text(), "25,00");  // the company's rate
    h.skriv(e, "DBEdit1", "X-1");
    h.skriv(e, "DBEdit2", c.name);
    h.skriv(e, "DBEdit3", c.pris);
    h.skriv(e, "dbeAntall", c.antall);
    h.skriv(e, "DBEdit7", c.rabatt);
    if (*c.type) h.velgRabattType(e, c.type);
    h.skriv(e, "mvaPercentEditbox", c.mva);
    h.ok(e);
    // ASSERT, since after a refusal the newest row would belong to an earlier case and every
    // comparison below would be off.
    ASSERT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(!e || !e->isVisible());
    const auto row = h.siste(
        "SumUMva, MvaSum, VareSum, FakturaID, Beskrivelse, Pris, Antall, Rabatt, RabattType, Mva, "
        "MvaProsent, FakturaNr");
    EXPECT_EQ(ore(row[0]), c.sumUMva);
    EXPECT_EQ(ore(row[1]), c.mvaSum);
    EXPECT_EQ(ore(row[2]), c.vareSum);
    // Exactly the rule's values, not merely the same to the øre.
    const linje::Belop b = linje::Beregn({c.pris, c.antall, c.rabatt, c.type, *linje::GyldigMvaSats(c.mva)});
    EXPECT_EQ(row[0].toDouble(), b.sumUMva);
    EXPECT_EQ(row[1].toDouble(), b.mvaSum);
    EXPECT_EQ(row[2].toDouble(), b.vareSum);
    EXPECT_EQ(row[3].toInt(), 1);
    EXPECT_EQ(row[4].toString(), c.name);
    // An empty price text stores 0, otherwise the rule's own text-to-number reading of the typed
    // price.
    EXPECT_EQ(row[5].toDouble(), *c.pris ? double(linje::TekstTilTall(c.pris)) : 0.0);
    EXPECT_EQ(row[7].toDouble(), *c.rabatt ? double(linje::TekstTilTall(c.rabatt)) : 0.0);
    EXPECT_EQ(row[8].toString(), c.type);
    // Mva and MvaProsent hold the same rate on a product line.
    EXPECT_EQ(row[9].toDouble(), row[10].toDouble());
    // A product line leaves FakturaNr null, while a text line stores -9999 there.
    EXPECT_TRUE(row[11].isNull());
    // The invoice window shows the new line, last, and sums that include it.
    EXPECT_EQ(h.f().adoqPoster->fieldByName("PostID").asLargeInt(),
              scalar(h.db(), "SELECT max(PostID) FROM Post").toLongLong());
    EXPECT_EQ(h.f().adoqSum->fieldByName("Total").asFloat(),
              scalar(h.db(), "SELECT sum(VareSum) FROM Post WHERE FakturaID = 1").toDouble());
  }
  // Any wait cursor set during OK must be removed again, also across eleven stores.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(NyVare, RefusalsLeaveTheEditorOpenAndNothingStored) {
  Linjer h;
  // Counted once; every refused OK and every Avbryt must leave exactly this many lines.
  const int before = h.linjer();
  const struct {
    const char *name, *pris, *mva, *melding;
    bool tekst;
  } cases[] = {
      {"rate -1", "10", "-1", "Du må skrive inn en gyldig mva sats.", false},
      {"rate no number", "10", "mva", "Du må skrive inn en gyldig mva sats.", false},
      {"a text line needs a rate too", "", "", "Du må skrive inn en gyldig mva sats.", true},
      {"a point is no decimal separator", "1.5", "25", "TfrmNyVare::BitBtn1Click: «1.5» er ikke et gyldig tall. ",
       false},
      // Amounts too large for a number are never stored as infinity.
      {"the sum overflows", "1e308", "25", "TfrmNyVare::BitBtn1Click: Tallet er for stort for feltet «SumUMva». ",
       false},
      {"the VAT overflows", "5e307", "250", "TfrmNyVare::BitBtn1Click: Tallet er for stort for feltet «VareSum». ",
       false},
      {"only the line sum overflows", "7,5e307", "25",
       "TfrmNyVare::BitBtn1Click: Tallet er for stort for feltet «VareSum». ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog texts are compared as a whole list, so each case starts with none recorded.
    h.dialogs.clear();
    QPointer<TfrmNyVare> e = h.ny();
    h.skriv(e, "DBEdit3", c.pris);
    h.skriv(e, "dbeAntall", "2");
    h.skriv(e, "mvaPercentEditbox", c.mva);
    // Text lines live on the second tab; this case shows that a text line is still refused without
    // a valid rate.
    if (c.tekst) {
      h.del<QTabWidget>(e, "PageControl1")->setCurrentIndex(1);
      h.skriv(e, "edtTekst", "Tekst");
    }
    h.ok(e);
    EXPECT_EQ(h.dialogs.texts(), QStringList{c.melding});
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(h.linjer(), before);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Avbryt must close the editor without storing the refused line.
    QTest::mouseClick(h.del<QPushButton>(e, "btnAvbryt"), Qt::LeftButton);
    EXPECT_TRUE(!e || !e->isVisible());
    EXPECT_EQ(h.linjer(), before);  // Avbryt drops the new line
  }
}

TEST(NyVare, TextLines) {
  Linjer h;
  TfrmNyVare* e = h.ny();
  // The editor is modeless, so the invoice window stays usable while it is open.
  EXPECT_FALSE(e->isModal());  // the other windows go on working meanwhile
  EXPECT_EQ(e->property("helpContext").toInt(), 15);
  auto* tabs = h.del<QTabWidget>(e, "PageControl1");
  auto* hent = h.del<QPushButton>(e, "btnVareliste");
  EXPECT_EQ(tabs->tabText(0), "Varelinje");
  EXPECT_EQ(tabs->tabText(1), "Tekstlinje");
  EXPECT_TRUE(hent->isVisibleTo(e));
  tabs->setCurrentIndex(1);
  // The product picker button belongs to the product tab and is hidden on the text tab.
  EXPECT_FALSE(hent->isVisibleTo(e));
  // The column holds 250 characters: the edit takes no more.
  auto* tekst = h.del<QLineEdit>(e, "edtTekst");
  tekst->setFocus();
  // 260 characters typed, only 250 kept, matching the column width.
  QTest::keyClicks(tekst, QString(260, u'x'));
  EXPECT_EQ(tekst->text().size(), 250);
  h.skriv(e, "edtTekst", "Arbeidet er utført i uke 12.");
  // A price typed on the product tab is ignored when the text tab is stored; the row below has all
  // amounts 0.
  h.skriv(e, "DBEdit3", "99");  // typed on the product tab first: a text line has no price
  h.ok(e);
  EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
  // A text line is stored with FakturaNr -9999, VareNr "-1" and every amount and rate 0.
  EXPECT_EQ(
      h.siste("FakturaID, FakturaNr, VareNr, Beskrivelse, Pris, Antall, Mva, MvaProsent, SumUMva, MvaSum, VareSum"),
      QVector<QVariant>({1, -9999, "-1", "Arbeidet er utført i uke 12.", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

  // "Endre vare" on a text line: only its tab, holding its text; the change is stored on it.
  TfrmNyVare* endre = h.endre(11);
  EXPECT_EQ(endre->windowTitle(), "Endre vare");
  auto* endreTabs = h.del<QTabWidget>(endre, "PageControl1");
  // Editing a text line hides the product tab so the line cannot be turned into a product line.
  EXPECT_FALSE(endreTabs->isTabVisible(0));
  EXPECT_TRUE(endreTabs->isTabVisible(1));
  EXPECT_EQ(endreTabs->currentIndex(), 1);
  EXPECT_FALSE(h.del<QPushButton>(endre, "btnVareliste")->isVisibleTo(endre));
  EXPECT_EQ(h.del<QLineEdit>(endre, "edtTekst")->text(), "Utført etter avtale.");
  h.skriv(endre, "edtTekst", "Utført etter avtale av 3. mars.");
  h.ok(endre);
  EXPECT_EQ(h.stored("SELECT Beskrivelse FROM Post WHERE PostID = 11"), "Utført etter avtale av 3. mars.");
  // After the OK the edited text line is the one selected in the grid.
  EXPECT_EQ(h.valgtLinje(), 11);
}

TEST(NyVare, AChangedLineIsSelectedAgainAndANewOneLast) {
  Linjer h;
  TfrmNyVare* e = h.endre(10);
  auto* tabs = h.del<QTabWidget>(e, "PageControl1");
  EXPECT_TRUE(tabs->isTabVisible(0));
  EXPECT_FALSE(tabs->isTabVisible(1));
  EXPECT_EQ(h.del<QLineEdit>(e, "DBEdit3")->text(), "100");
  EXPECT_EQ(h.del<QLineEdit>(e, "mvaPercentEditbox")->text(), "25,00");
  h.skriv(e, "dbeAntall", "3");
  // The user moves in the grid meanwhile: the changed line is selected all the same.
  h.f().adoqPoster->last();
  h.ok(e);
  EXPECT_EQ(h.valgtLinje(), 10);
  // 3 × 100 = 300 without VAT, +25 % gives 375.
  EXPECT_EQ(h.stored("SELECT Antall || '|' || SumUMva || '|' || VareSum FROM Post WHERE PostID = 10"),
            "3.0|300.0|375.0");
  EXPECT_EQ(h.linjer(), 3);

  h.f().adoqPoster->first();
  TfrmNyVare* ny = h.ny();
  h.skriv(ny, "DBEdit3", "5");
  h.skriv(ny, "dbeAntall", "1");
  h.ok(ny);
  // recNo counts from 0, so 3 is the fourth and last row: a new line is selected at the end.
  EXPECT_EQ(h.f().adoqPoster->recNo(), 3);
  EXPECT_EQ(h.f().adoqPoster->fieldByName("SumUMva").asFloat(), 5.0);
  EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
}

TEST(NyVare, StoringALineSavesTheVouchersUnsavedChanges) {
  Linjer h;
  // The customer is changed in the invoice window but not saved before the line's OK.
  h.skriv(h.f().findChild<QLineEdit*>("edtKunde"), "Ola Nordmann");
  TfrmNyVare* e = h.ny();
  h.skriv(e, "DBEdit3", "7");
  h.ok(e);
  EXPECT_EQ(h.stored("SELECT Kunde FROM Devared WHERE FakturaID = 1"), "Ola Nordmann");
  // The OK stored the pending customer change along with the line, so none is left waiting.
  EXPECT_FALSE(h.f().endring.kundeVenter());
  EXPECT_EQ(h.f().findChild<QLineEdit*>("edtKunde")->text(), "Ola Nordmann");
}

TEST(NyVare, TheLineStaysWithTheVoucherItWasWrittenFor) {
  Linjer h;
  TfrmNyVare* e = h.ny();
  // The editor records the voucher it was opened on.
  EXPECT_EQ(e->fakturaId(), 1);
  h.skriv(e, "DBEdit3", "7");
  h.skriv(e, "dbeAntall", "1");
  // The invoice window moves on to another voucher before the line is stored: the line goes on
  // the voucher it was written for, and the window stays on the one it shows.
  h.f().VisBilag(2);
  h.ok(e);
  EXPECT_EQ(h.siste("FakturaID")[0].toInt(), 1);
  EXPECT_EQ(h.stored("SELECT count(*) FROM Post WHERE FakturaID = 1"), "4");
  EXPECT_EQ(h.vist("FakturaID"), "2");
  // Voucher 2 has no lines and the window still shows it, not voucher 1.
  EXPECT_EQ(h.f().adoqPoster->recordCount(), 0);
  EXPECT_EQ(h.stored("SELECT count(*) FROM Post WHERE FakturaID = 2"), "0");
}

namespace {

// Alpha (10000, one line) and invoice 10001 with its first reminder.
const QString kToFakturaer =
    QString(kSerier) + bilagRad(1, "10000", "Alpha") + bilagRad(2, "10001", "Beta") +
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Purring, FakturaNr, PurreNummer, Dato, Forfall, Purredato,"
    " Betalt, Kunde) VALUES (3, 1, '1. purring', 1, 10001, 200, '2026-01-05', '2026-01-19', '2026-01-20', 'Nei',"
    " 'Beta');"
    "UPDATE Devared SET Purret = 1 WHERE FakturaID = 2;";

// "Ny vare" or "Endre vare" (Alpha's line) on Alpha, a price typed, no OK.
TfrmNyVare* apneEditor(Linjer& h, bool endreVare) {
  // In "Endre vare" mode Alpha's only line is looked up by its voucher and edited; otherwise a new
  // line is started.
  TfrmNyVare* e = endreVare ? h.endre(scalar(h.db(), "SELECT PostID FROM Post WHERE FakturaID = 1").toInt()) : h.ny();
  h.skriv(e, "DBEdit3", "62,50");
  h.skriv(e, "dbeAntall", "1");
  h.skriv(e, "mvaPercentEditbox", "25");
  return e;
}

}  // namespace

// An editor left open on Alpha while the user goes on to set invoice 10001 paid: its OK stores the
// line on Alpha and leaves 10001 shown, in its edit, with the payment change for its own save,
// which then spreads it over the invoice and its reminder.
TEST(NyVare, AnEditorLeftOpenLeavesAnotherVoucherAndItsPaymentChangeToItsOwnSave) {
  // Both editor modes run on a fresh fixture each, so the counts below start from the same rows.
  for (bool endreVare : {false, true}) {
    SCOPED_TRACE(endreVare ? "Endre vare" : "Ny vare");
    Linjer h(kToFakturaer);
    QPointer<TfrmNyVare> e = apneEditor(h, endreVare);
    // Alpha is saved so the window can move on to 10001 with nothing pending on Alpha.
    h.action("actLagreFaktura")->trigger();
    QPointer<TfrmFakturaListe> liste = h.visFraFakturaliste(2);
    ASSERT_EQ(h.vist("FakturaID"), "2");
    h.action("actEndreFaktura")->trigger();
    // Setting Betalt to "Ja" is left unsaved, so the editor's OK meets a voucher with a pending
    // change.
    h.velgBetalt("Ja");
    ASSERT_TRUE(e && e->isVisible());
    h.ok(e);

    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(!e || !e->isVisible());
    EXPECT_EQ(h.stored("SELECT group_concat(FakturaID || ':' || Pris) FROM Post WHERE Pris = 62.5"), "1:62.5");
    // A new line gives Alpha two lines; editing keeps its single line, now at 62.5.
    EXPECT_EQ(h.stored("SELECT count(*) FROM Post WHERE FakturaID = 1"), endreVare ? "1" : "2");
    // 10001 is still the voucher shown, being edited, its change stored on no row yet.
    EXPECT_EQ(h.vist("FakturaID"), "2");
    EXPECT_TRUE(h.redigerer());
    EXPECT_EQ(h.f().findChild<QComboBox*>("dbcboBetalt")->currentText(), "Ja");
    // Before 10001 is saved no voucher is marked paid.
    EXPECT_EQ(h.betaltStatus(), "1Nei 2Nei 3Nei");

    h.action("actLagreFaktura")->trigger();
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
    // Saving 10001 marks it and its reminder, voucher 3 with the same invoice number, paid; Alpha
    // stays unpaid.
    EXPECT_EQ(h.betaltStatus(), "1Nei 2Ja 3Ja");
    EXPECT_EQ(h.vist("FakturaID"), "2");
    EXPECT_FALSE(h.redigerer());
    // The invoice list is deleted here so it does not outlive the fixture of this round.
    delete liste.data();
  }
}

TEST(NyVare, ProductLookupByNumberAndTheQuantityKeys) {
  Linjer h;
  TfrmNyVare* e = h.ny();
  auto* nr = h.del<QLineEdit>(e, "DBEdit1");
  // Sends a focus-out with a chosen reason straight to the number edit, as leaving the field
  // would.
  auto forlat = [&](Qt::FocusReason reason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(nr, &out);
  };
  // Joins the editor's line fields, so an empty product shows only the default rate 25.
  auto linje = [&] {
    QStringList v;
    for (const char* f : {"Beskrivelse", "Pris", "Enhet", "Mva", "Antall"})
      v << e->adoqNyVare()->fieldByName(f).asString();
    return v.join('|');
  };
  const struct {
    const char* tekst;
    Qt::FocusReason reason;
    const char* linje;
  } cases[] = {
      {"ukjent", Qt::TabFocusReason, "|||25|"},
      {"   ", Qt::TabFocusReason, "|||25|"},
      {"r-100", Qt::ActiveWindowFocusReason, "|||25|"},  // another window took the focus: no exit
      {"r-100", Qt::TabFocusReason, "Rørkobling|199,9|stk|25|1"},
      {"O'B", Qt::MouseFocusReason, "Kran|1250|stk|15|1"},  // another company's product, a quote bound
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tekst);
    h.skriv(e, "DBEdit1", c.tekst);
    forlat(c.reason);
    EXPECT_EQ(linje(), c.linje);
  }
  // The lookup dataset is closed again after each lookup.
  EXPECT_FALSE(e->findChild<data::Dataset*>("adoqVarer")->isActive());
  // A found product brings its own VAT rate into the rate edit, here 15.
  EXPECT_EQ(h.del<QLineEdit>(e, "mvaPercentEditbox")->text(), "15,00");  // the product's rate

  // No exponent in a quantity, and letters in capitals.
  auto* antall = h.del<QLineEdit>(e, "dbeAntall");
  antall->clear();
  // The quantity edit drops "e" and "E" and turns letters into capitals, so "1e0E2x" becomes
  // "102X".
  QTest::keyClicks(antall, "1e0E2x");
  EXPECT_EQ(antall->text(), "102X");
  h.skriv(e, "dbeAntall", "2");
  h.ok(e);
  // 2 × 1250 = 2500 without VAT, 15 % gives 375.
  EXPECT_EQ(h.siste("VareNr, Beskrivelse, Pris, Enhet, Mva, Antall, SumUMva, MvaSum"),
            QVector<QVariant>({"O'B", "Kran", 1250.0, "stk", 15.0, 2.0, 2500.0, 375.0}));
  EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
}

TEST(NyVare, ThePickerFillsTheEditorThatOpenedIt) {
  Linjer h;
  TfrmNyVare* forste = h.ny();
  // Opening a second editor replaces frmNyVare while the first stays open.
  TfrmNyVare* andre = h.ny();
  ASSERT_NE(forste, andre);
  EXPECT_EQ(h.frmHoved->frmNyVare, andre);
  bool valgt = false;
  // Runs from the event loop once the click has opened the picker; valgt stays false unless a
  // visible picker was found there.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* p = qobject_cast<TfrmVareliste*>(w);
      if (!p || !p->isVisible()) continue;
      // The picker is parented to the editor whose button opened it, not the one the main window
      // holds.
      EXPECT_EQ(p->parentWidget(), forste);
      p->adoqVareliste()->locate("VareNr", "A-1");
      QTest::mouseClick(p->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
      valgt = true;
    }
  });
  QTest::mouseClick(h.del<QPushButton>(forste, "btnVareliste"), Qt::LeftButton);
  ASSERT_TRUE(valgt);
  EXPECT_EQ(forste->adoqNyVare()->fieldByName("VareNr").asString(), "A-1");
  // A picked product starts with a quantity of 1.
  EXPECT_EQ(h.del<QLineEdit>(forste, "dbeAntall")->text(), "1");
  EXPECT_TRUE(andre->adoqNyVare()->fieldByName("VareNr").isNull());
  h.ok(forste);
  EXPECT_EQ(h.siste("VareNr, Beskrivelse, Pris, Enhet, Mva, Antall, SumUMva, MvaSum, VareSum"),
            QVector<QVariant>({"A-1", "Arbeid", 650.0, "t", 25.0, 1.0, 650.0, 162.5, 812.5}));
  EXPECT_TRUE(andre->isVisible());
  EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('\n').toStdString();
}

// A voucher printed while an editor is left open on it takes no line from that editor: the OK
// finds it printed inside the transaction that would store the line, also when another program
// marks it printed while the OK runs, stores nothing and keeps the editor open.
TEST(NyVare, APrintedVoucherTakesNoLineFromAnEditorLeftOpen) {
  const struct {
    const char* name;
    bool endreVare;
    bool annetProgram;
  } cases[] = {
      {"Ny vare, printed here", false, false},
      {"Endre vare, printed here", true, false},
      {"Ny vare, printed by another program while the OK runs", false, true},
      {"Endre vare, printed by another program while the OK runs", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Linjer h(kToFakturaer);
    // A recording sink stands as the only printer so the print job can be counted.
    auto skriver = std::make_shared<report::RecordingSink>("Skriver");
    report::ScopedPrinters printers({skriver});
    QPointer<TfrmNyVare> e = apneEditor(h, c.endreVare);
    h.action("actLagreFaktura")->trigger();
    if (!c.annetProgram) {
      // Print dialog choice and a Yes answer are queued before the print action asks for them.
      h.dialogs.queuePrint(ui::PrintChoice{0, 1, 0});
      h.dialogs.queueAnswer(ui::Answer::Yes);
      h.action("actSkrivUt")->trigger();
      ASSERT_EQ(skriver->jobs().size(), 1);
      ASSERT_EQ(h.stored("SELECT SkrevetUt FROM Devared WHERE FakturaID = 1"), "1");
    }
    // Snapshot of every line, compared in full after the refused OK and after Avbryt.
    const QStringList linjerFoer = rader(h.db(), "SELECT * FROM Post ORDER BY PostID");
    h.dialogs.clear();
    {
      // Another connection to the same data file marks voucher 1 printed; it exists only for the
      // duration of this OK.
      std::optional<AnnetProgram> annet;
      if (c.annetProgram)
        annet.emplace(h.dataFile(),
                      [](data::Connection& db) { db.exec("UPDATE Devared SET SkrevetUt = 1 WHERE FakturaID = 1"); });
      h.ok(e);
    }
    EXPECT_EQ(h.dialogs.texts(), QStringList{"Fakturaen er skrevet ut, og kan derfor ikke endres.\nOm den er feil, "
                                             "kan du kreditere denne, og lage en ny faktura."});
    EXPECT_TRUE(e && e->isVisible());
    // The refused OK stores, changes and deletes no line.
    EXPECT_EQ(rader(h.db(), "SELECT * FROM Post ORDER BY PostID"), linjerFoer);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseClick(h.del<QPushButton>(e, "btnAvbryt"), Qt::LeftButton);
    EXPECT_TRUE(!e || !e->isVisible());
    EXPECT_EQ(rader(h.db(), "SELECT * FROM Post ORDER BY PostID"), linjerFoer);
  }
}

// The invoice list stays on top of the program's windows; an editor opened while it is shown must
// stand above it (and stay on top with it), or it opens hidden behind the list with the keyboard.
TEST(NyVare, TheEditorOpensAboveTheStayOnTopInvoiceList) {
  for (bool endreVare : {false, true}) {
    SCOPED_TRACE(endreVare ? "Endre vare" : "Ny vare");
    Linjer h;
    // The invoice list is shown modeless with the main window as owner and must carry the
    // stay-on-top flag.
    auto* liste = ui::showModeless<TfrmFakturaListe>(h.frmHoved.get(), h.frmHoved->listeHoved());
    ASSERT_TRUE(liste->windowFlags() & Qt::WindowStaysOnTopHint);
    h.frmHoved->activateWindow();
    // The main window is made active first so the editor must take the focus from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.frmHoved.get()));
    TfrmNyVare* e = endreVare ? h.endre(10) : h.ny();
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(QTest::qWaitForWindowActive(e));
    // The editor is owned by the main window, not by the list, while still standing above it.
    EXPECT_EQ(e->parentWidget(), h.frmHoved.get());
    delete liste;
  }
}
