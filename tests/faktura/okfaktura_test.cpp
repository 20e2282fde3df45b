/*
 * Drives the invoice window over a database built from fixture SQL, through the struct Vindu: it
 * builds the window, hands it the main window's actions, and records every message the window
 * shows. Each test shows a voucher with VisBilag, often turns editing on with settRedigering, and
 * acts through widget signals and focus events. It then checks what the widgets show, what was
 * stored in the database, which messages appeared, and what the printer sink received. A last
 * group moves between two vouchers that differ in every shown field. It checks each field and grid
 * row, and compares the window's screen pixels with a fresh paint of it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>

#include "faktura/invoicing/Bilagsutskrift.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/report/printers.h"
#include "platform/report/textlayout.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/okfaktura_fixture.h"
#include "tests/fixtures/shown_texts.h"

using namespace devared_test;

namespace {

// The invoice window over the fixture database, with the main window's parts it uses.
struct Vindu {
  // Members are built in declaration order, so the database exists before bedrift and the window
  // read it. w is declared last and so is destroyed first, before the database and the actions it
  // points to.
  FakturaDb db;
  // The texts of the messages the window shows are read back through texts() and emptied with
  // clear().
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  data::Dataset bedrift{db.db.get()};
  // These actions are handed to the window through Hoved. Tests check their enabled state, the
  // triggered signal, and their place in the grid's popup menu.
  QAction actEndreFaktura{"Endre faktura"}, actEndreVare{"Endre vare"}, actSlettVare{"Slett vare"},
      actnyVare{"Ny vare"};
  // The window reads this through the lambda each time it asks, so setting it later changes how
  // close() behaves.
  bool avslutter = false;
  std::unique_ptr<TfrmFaktura> w;

  // Passing only an UPDATE, as one test does, leaves the company without vouchers, because the
  // vouchers come from kBilag.
  explicit Vindu(const QString& sql = QString::fromUtf8(kBilag), bool show = true) : db(sql) {
    // The company is opened before the window is built; the first show already displays its name
    // and postal line.
    openCompany(bedrift);
    TfrmFaktura::Hoved h;
    h.connection = db.db.get();
    h.bedrift = &bedrift;
    h.actEndreFaktura = &actEndreFaktura;
    h.actEndreVare = &actEndreVare;
    h.actSlettVare = &actSlettVare;
    h.actnyVare = &actnyVare;
    h.avslutter = [this] { return avslutter; };
    w = std::make_unique<TfrmFaktura>(nullptr, h);
    if (show) w->show();
  }
  // A missing child fails the test with its object name before the caller uses the null pointer.
  template <class T>
  T* child(const char* name) const {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  QString text(const char* label) const { return child<QLabel>(label)->text(); }
  // Reads the first value of a query straight from the database, bypassing the window, to prove
  // what was posted.
  QString stored(const QString& sql) const { return scalar(*db.db, sql).toString(); }
  // Sends the focus events directly, so the window's focus handlers run without moving real
  // keyboard focus.
  static void leave(QWidget* edit) {
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
  }
  static void enter(QWidget* edit) {
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(edit, &in);
  }
};

// The controls that are enabled only while the voucher is being edited.
const char* const kEditControls[] = {
    "btnHentKunde",      "edtKundeNr",  "edtKunde",       "editAdresse1", "edtAdresse2",     "edtPostNr",
    "edtSted",           "edtDeresRef", "edtVorRef",      "edtMerknad",   "edtLeveringsAdr", "dbedtType",
    "edtBetBetingelser", "dbcboBetalt", "edtFakturaDato", "edtForfall",   "dbePurreDato",    "edtLeveringsDato"};

}  // namespace

// Building the window, without any VisBilag call, already shows voucher 4 and enables the edit
// action. It also fills the terms list with each text's day count as item data, so item 2 carries
// 14.
TEST(OkFaktura, FirstShowGoesToTheNewestVoucherAndFillsTheTerms) {
  Vindu v;
  EXPECT_EQ(v.w->objectName(), "frmFaktura");
  EXPECT_EQ(v.w->size(), QSize(830, 1160));
  EXPECT_EQ(v.w->adotFaktura->fieldByName("FakturaID").asInteger(), 4);
  EXPECT_TRUE(v.actEndreFaktura.isEnabled());
  EXPECT_EQ(v.w->windowTitle(), "Devared");
  auto* terms = v.child<QComboBox>("edtBetBetingelser");
  ASSERT_EQ(terms->count(), 7);
  EXPECT_EQ(terms->itemText(0), "Omgående");
  EXPECT_EQ(terms->itemData(2).toInt(), 14);
  EXPECT_EQ(terms->currentText(), "Omgående");  // the voucher's own terms
  EXPECT_TRUE(v.child<QTableView>("DBAdvStringGrid1")->isColumnHidden(0));
  // A voucher without lines.
  EXPECT_EQ(v.text("lblBelop"), "0,00");
  EXPECT_EQ(v.text("lblKroner"), "0");
  EXPECT_EQ(v.text("lblOre"), "00");
  EXPECT_EQ(v.text("DBText3"), "Grenvik Rør AS");
  EXPECT_EQ(v.text("DBText5"), "0150 Oslo");
  for (const char* name : kEditControls) EXPECT_FALSE(v.child<QWidget>(name)->isEnabled()) << name;
}

// With no voucher, the giro still shows zero amounts, and no message appears.
TEST(OkFaktura, ACompanyWithoutVouchersOpensEmpty) {
  Vindu v(QStringLiteral("UPDATE Bedrift SET Navn = 'Tom AS'"));
  EXPECT_FALSE(v.w->harBilag());
  EXPECT_FALSE(v.actEndreFaktura.isEnabled());
  EXPECT_EQ(v.w->windowTitle(), "Devared");
  EXPECT_EQ(v.text("lblBelop"), "0,00");
  EXPECT_EQ(v.text("lblKroner"), "0");
  EXPECT_EQ(v.text("lblOre"), "00");
  EXPECT_TRUE(v.dialogs.texts().isEmpty());
}

// The giro texts follow the total in DBText10: 2 237,16 splits into 2237 and 16. In the grid
// model, column 1 holds the item number, column 6 the discount and column 8 the line's sum.
TEST(OkFaktura, HandOverShowsTheVoucherAsItsPage) {
  Vindu v;
  v.w->VisBilag(1);
  EXPECT_EQ(v.child<QLineEdit>("edtKunde")->text(), "Ola Nordmann");
  EXPECT_EQ(v.child<QLineEdit>("edtFakturanummer")->text(), "1001");
  EXPECT_EQ(v.child<ui::DateEdit>("edtForfall")->text(), "15.03.2024");
  EXPECT_EQ(v.child<QComboBox>("edtBetBetingelser")->currentText(), "Netto pr. 14 dg");
  EXPECT_EQ(v.text("DBText8"), "kr 1 789,73");
  EXPECT_EQ(v.text("DBText9"), "kr 447,43");
  EXPECT_EQ(v.text("DBText10"), "kr 2 237,16");
  EXPECT_EQ(v.text("Label33"), "+ mva");
  EXPECT_EQ(v.text("lblBelop"), "2237,16");
  EXPECT_EQ(v.text("lblKroner"), "2237");
  EXPECT_EQ(v.text("lblOre"), "16");
  EXPECT_EQ(v.text("DBText12"), "15.03.2024");  // giro due date
  EXPECT_EQ(v.text("DBText24"), "0010010");     // KID
  EXPECT_EQ(v.text("DBText13"), "Ola Nordmann");
  EXPECT_EQ(v.text("DBText25"), "1234.56.78903");

  auto* grid = v.child<QTableView>("DBAdvStringGrid1");
  auto* model = v.w->linjer();
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->data(model->index(0, 1)).toString(), "R-100");
  EXPECT_EQ(model->data(model->index(0, 6)).toString(), "10%");
  EXPECT_EQ(model->data(model->index(1, 6)).toString(), "50,00");
  EXPECT_EQ(model->data(model->index(0, 8)).toString(), "539,73");
  // The text line runs from the first shown column to the VAT rate; the sum column stays.
  EXPECT_EQ(grid->columnSpan(2, 1), 7);
  EXPECT_EQ(grid->columnSpan(0, 1), 1);
  EXPECT_EQ(model->data(model->index(2, 1)).toString(), "Arbeidet er utført etter avtale.");
  for (int c = 0; c < model->columnCount(); ++c)
    EXPECT_FALSE(model->flags(model->index(0, c)) & Qt::ItemIsEditable) << c;

  // Moving to a voucher without a text line removes the merge.
  v.w->VisBilag(2);
  // The negative total of voucher 2 keeps its sign on the krone part.
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_EQ(grid->columnSpan(0, 1), 1);
  EXPECT_EQ(v.text("lblBelop"), "-249,88");
  EXPECT_EQ(v.text("lblKroner"), "-249");
  EXPECT_EQ(v.text("lblOre"), "88");
}

TEST(OkFaktura, LayoutFollowsTheVoucherKind) {
  // The appended UPDATE adds the credit-note flag to voucher 3.
  Vindu v(QString::fromUtf8(kBilag) + "UPDATE Devared SET Kreditnota = 1 WHERE FakturaID = 3;");
  // isHidden looks at the widget's own hidden state, so the check holds whether or not the window
  // is on screen.
  auto visible = [&](const char* name) { return !v.child<QWidget>(name)->isHidden(); };
  v.w->VisBilag(2);
  EXPECT_EQ(v.w->windowTitle(), "Kreditnota");
  EXPECT_TRUE(visible("lblKreditnotaNr") && visible("dbKretitNotaNr"));
  EXPECT_EQ(v.text("lblKreditnotaNr"), "Kreditnotanummer:");
  EXPECT_EQ(v.child<QLineEdit>("dbKretitNotaNr")->text(), "7");
  EXPECT_EQ(v.text("lblForfall"), "Kreditdato:");
  EXPECT_FALSE(visible("lblPurreDato") || visible("dbePurreDato"));

  // Voucher 3 carries both flags: the reminder layout.
  v.w->VisBilag(3);
  EXPECT_EQ(v.w->windowTitle(), "Purring");
  EXPECT_EQ(v.text("lblKreditnotaNr"), "Purrenummer:");
  EXPECT_EQ(v.child<QLineEdit>("dbKretitNotaNr")->text(), "3");
  EXPECT_EQ(v.text("lblForfall"), "Forfall:");
  EXPECT_TRUE(visible("lblPurreDato") && visible("dbePurreDato"));
  EXPECT_EQ(v.child<ui::DateEdit>("dbePurreDato")->text(), "31.03.2024");

  // Going back to an invoice hides again what the reminder showed, so layout changes are undone
  // and not only added.
  v.w->VisBilag(1);
  EXPECT_EQ(v.w->windowTitle(), "Devared");
  EXPECT_FALSE(visible("lblKreditnotaNr") || visible("dbKretitNotaNr"));
  EXPECT_FALSE(visible("lblPurreDato") || visible("dbePurreDato"));
  EXPECT_EQ(v.text("lblForfall"), "Forfall:");
}

// The terms of voucher 1 are 14 days, so a pick of 10 June gives 24 June. The stored row already
// holds both dates while the dataset stays in edit mode.
TEST(OkFaktura, APickedDateMovesTheDueDateAndPosts) {
  Vindu v;
  v.w->VisBilag(1);
  v.w->settRedigering(true);
  auto* dato = v.child<ui::DateEdit>("edtFakturaDato");
  emit dato->calendar()->clicked(QDate(2024, 6, 10));
  EXPECT_EQ(v.stored("SELECT Dato || ' ' || Forfall FROM Devared WHERE FakturaID = 1"), "2024-06-10 2024-06-24");
  EXPECT_TRUE(v.w->adotFaktura->isEditing());
  EXPECT_EQ(v.child<ui::DateEdit>("edtForfall")->text(), "24.06.2024");

  // Choosing other terms moves it from the voucher date.
  auto* terms = v.child<QComboBox>("edtBetBetingelser");
  // setCurrentIndex alone is not a user choice; the textActivated signal is what moves the date.
  // The 0-day terms put the due date on the voucher date.
  terms->setCurrentIndex(terms->findText("Omgående"));
  emit terms->textActivated("Omgående");
  EXPECT_EQ(v.stored("SELECT Forfall || ' ' || BetalingsBet FROM Devared WHERE FakturaID = 1"), "2024-06-10 Omgående");
}

TEST(OkFaktura, PaymentTermsList) {
  // The added text has 10 days, like the existing "Netto pr. 10 dg", so the lookup must keep the
  // one met first.
  Vindu v(QString::fromUtf8(kBilag) + "INSERT INTO betalingsbet (Tekst, dager) VALUES ('Netto 10 dager', 10);");
  EXPECT_EQ(v.w->FinnForfallsBet(10), "Netto pr. 10 dg");  // the first of two
  EXPECT_EQ(v.w->FinnForfallsBet(14), "Netto pr. 14 dg");
  EXPECT_EQ(v.w->FinnForfallsBet(99), "");
  EXPECT_EQ(v.w->ValueOf("30 dager 2"), 302);

  auto* terms = v.child<QComboBox>("edtBetBetingelser");
  const int count = terms->count();
  v.w->VisBilag(1);
  // Rebuilding twice must neither duplicate items nor lose the voucher's selected terms.
  v.w->OppdaterBetalingsBet();
  v.w->OppdaterBetalingsBet();
  EXPECT_EQ(terms->count(), count);
  EXPECT_EQ(terms->findText("Netto pr. 14 dg"), terms->currentIndex());
  EXPECT_FALSE(v.w->adotFaktura->isEditing());  // the rebuild changed nothing on the voucher

  // Digits beyond the integer range: the error report, and the search goes on.
  v.db.db->exec("INSERT INTO betalingsbet (Tekst, dager) VALUES ('99999999999', 0)");
  v.w->OppdaterBetalingsBet();
  EXPECT_EQ(v.w->FinnForfallsBet(5), "");
  EXPECT_EQ(v.dialogs.texts(), QStringList{"TfrmFaktura::ValueOf: «99999999999» er ikke et gyldig heltall. "});
}

TEST(OkFaktura, DateChecks) {
  Vindu v;
  v.w->VisBilag(1);
  v.w->settRedigering(true);
  // sjekkFelt takes the stored field name and checks the date control bound to it.
  EXPECT_TRUE(v.w->sjekkFelt("Dato"));
  EXPECT_TRUE(v.w->sjekkFelt("Forfall"));
  EXPECT_TRUE(v.w->sjekkFelt("LevDato"));
  EXPECT_TRUE(v.w->sjekkFelt("Purredato"));  // hidden on an invoice: no check
  EXPECT_TRUE(v.dialogs.texts().isEmpty());

  // An impossible date, free text and an empty edit each fail with the same message, three in all.
  v.child<ui::DateEdit>("edtFakturaDato")->setText("31.02.2024");
  v.child<ui::DateEdit>("edtForfall")->setText("i morgen");
  v.child<ui::DateEdit>("edtLeveringsDato")->setText("");
  EXPECT_FALSE(v.w->sjekkFelt("Dato"));
  EXPECT_FALSE(v.w->sjekkFelt("Forfall"));
  EXPECT_FALSE(v.w->sjekkFelt("LevDato"));
  EXPECT_EQ(v.dialogs.texts(), QStringList(3, "Ikke gyldig dato."));

  // Voucher 3 is a reminder, so its reminder date is shown and an empty one now fails.
  v.w->VisBilag(3);
  v.dialogs.clear();
  v.child<ui::DateEdit>("dbePurreDato")->setText("");
  EXPECT_FALSE(v.w->sjekkFelt("Purredato"));
  EXPECT_EQ(v.dialogs.texts(), QStringList{"Ikke gyldig dato."});
}

TEST(OkFaktura, RemarkKeepsSixteenLines) {
  Vindu v;
  v.w->VisBilag(1);
  v.w->settRedigering(true);
  auto* merknad = v.child<QPlainTextEdit>("edtMerknad");
  QStringList lines;
  for (int i = 1; i <= 20; ++i) lines << QString("Linje %1").arg(i);
  // The paste is cut at once to 16 lines, with one message for the whole paste.
  merknad->insertPlainText(lines.join('\n'));  // a paste of 20 lines
  EXPECT_EQ(merknad->toPlainText(), lines.mid(0, 16).join('\n'));
  EXPECT_EQ(v.dialogs.texts(), QStringList{"Det er ikke plass til flere linjer i merknadsfeltet!"});
  EXPECT_TRUE(merknad->document()->isModified());
  // Typing goes on at the end, not at the top of the memo.
  EXPECT_EQ(merknad->textCursor().position(), merknad->toPlainText().size());
  // Posting stores the cut text, not what was pasted.
  v.w->adotFaktura->post();
  EXPECT_EQ(v.stored("SELECT Merknad FROM Devared WHERE FakturaID = 1"), lines.mid(0, 16).join('\n'));

  // One paragraph counts as the lines it prints as: what is kept prints on 16 lines and the
  // voucher prints, its giro on page 1.
  v.w->settRedigering(true);
  merknad->clear();
  v.dialogs.clear();
  QString avsnitt;
  for (int i = 1; avsnitt.size() < 3059; ++i) avsnitt += QString("ord%1 ").arg(i);
  merknad->insertPlainText(avsnitt.left(3059));
  EXPECT_EQ(v.dialogs.texts(), QStringList{"Det er ikke plass til flere linjer i merknadsfeltet!"});
  EXPECT_EQ(report::layoutLines(MerknadFont(), merknad->toPlainText(), true, report::mm(kMerknadBredde)).size(), 16);
  v.w->adotFaktura->post();
  // The recording sink becomes the only printer. selectedPrinterSettings(0) picks it, so the
  // printed job can be read back page by page.
  auto skriver = std::make_shared<report::RecordingSink>();
  report::ScopedPrinters printers({skriver});
  EXPECT_NO_THROW(SkrivUtBilag(GiroKilde{v.w.get(), QStringLiteral("+ mva")}, report::selectedPrinterSettings(0)));
  ASSERT_FALSE(skriver->jobs().isEmpty());
  EXPECT_FALSE(skriver->jobs()[0].document.pages.value(0).byItem("QRDBText43").isEmpty());
}

// A remark stored longer than the printed limit (one paragraph of 3,059 characters, from an older
// build or another program) stays stored whole. The window shows its first 16 printed lines and
// says so once each time the voucher is shown; the voucher prints those lines, its giro on page 1.
TEST(OkFaktura, AStoredRemarkBeyondTheLimitShowsAndPrintsItsFirstLines) {
  QString avsnitt;
  for (int i = 1; avsnitt.size() < 3059; ++i) avsnitt += QString("ord%1 ").arg(i);
  avsnitt = avsnitt.left(3059);
  // The generated paragraph holds no quote marks, so it can stand inside the SQL literal as it is.
  Vindu v(QString::fromUtf8(kBilag) + "UPDATE Devared SET Merknad = '" + avsnitt + "' WHERE FakturaID = 1;");
  const auto linjer = [](const QString& t) {
    return report::layoutLines(MerknadFont(), t, true, report::mm(kMerknadBredde));
  };
  auto* merknad = v.child<QPlainTextEdit>("edtMerknad");
  // Showing the voucher twice, with voucher 4 shown in between, checks that the message comes on
  // every show and not only the first.
  for (int gang = 1; gang <= 2; ++gang) {
    SCOPED_TRACE(gang);
    v.dialogs.clear();
    v.w->VisBilag(1);
    EXPECT_EQ(v.dialogs.texts(), QStringList{"Det er ikke plass til flere linjer i merknadsfeltet!"});
    EXPECT_EQ(linjer(merknad->toPlainText()), linjer(avsnitt).mid(0, 16));
    // Cutting what is shown writes nothing back, so the stored remark stays whole.
    EXPECT_EQ(v.stored("SELECT Merknad FROM Devared WHERE FakturaID = 1"), avsnitt);
    v.w->VisBilag(4);
  }

  v.w->VisBilag(1);
  v.dialogs.clear();
  auto skriver = std::make_shared<report::RecordingSink>();
  report::ScopedPrinters printers({skriver});
  EXPECT_NO_THROW(SkrivUtBilag(GiroKilde{v.w.get(), QStringLiteral("+ mva")}, report::selectedPrinterSettings(0)));
  ASSERT_FALSE(skriver->jobs().isEmpty());
  const report::Page& side = skriver->jobs()[0].document.pages.value(0);
  EXPECT_FALSE(side.byItem("QRDBText43").isEmpty()) << "the giro on page 1";
  // The printed remark is a single item, laid out as the same lines the edit shows. Printing
  // itself raises no message.
  const auto trykt = side.byItem("qrdbMerknad");
  ASSERT_EQ(trykt.size(), 1);
  EXPECT_EQ(trykt.front()->lines, linjer(merknad->toPlainText()));
  EXPECT_TRUE(v.dialogs.texts().isEmpty()) << v.dialogs.texts().join('|').toStdString();
  EXPECT_EQ(v.stored("SELECT Merknad FROM Devared WHERE FakturaID = 1"), avsnitt);
}

TEST(OkFaktura, CustomerNumberAndPostalCodeLookups) {
  Vindu v;
  v.w->VisBilag(4);
  v.w->settRedigering(true);
  auto* kundeNr = v.child<QLineEdit>("edtKundeNr");
  // Focus entering the customer number marks a lookup as pending.
  Vindu::enter(kundeNr);
  EXPECT_TRUE(v.w->endring.kundeVenter());
  kundeNr->setText("O'B");
  // QLineEdit::setText does not emit textEdited, so the test emits it as typing would. The quote
  // in "O'B" goes through the lookup's SQL.
  emit kundeNr->textEdited("O'B");
  Vindu::leave(kundeNr);
  EXPECT_EQ(v.child<QLineEdit>("edtKunde")->text(), "O'Brien AS");
  EXPECT_EQ(v.child<QLineEdit>("editAdresse1")->text(), "Kaia 2");
  EXPECT_EQ(v.child<QLineEdit>("edtSted")->text(), "BERGEN");

  // Another company's customer is not found: nothing changes, nothing is said.
  kundeNr->setText("200");
  emit kundeNr->textEdited("200");
  Vindu::leave(kundeNr);
  EXPECT_EQ(v.child<QLineEdit>("edtKunde")->text(), "O'Brien AS");

  auto* postNr = v.child<QLineEdit>("edtPostNr");
  postNr->setText("0150");
  emit postNr->textEdited("0150");
  Vindu::leave(postNr);
  EXPECT_EQ(v.child<QLineEdit>("edtSted")->text(), "OSLO");
  // An unknown postal code leaves the place as it was.
  postNr->setText("abc");
  emit postNr->textEdited("abc");
  Vindu::leave(postNr);
  EXPECT_EQ(v.child<QLineEdit>("edtSted")->text(), "OSLO");
  // The typed customer number is stored even though its lookup found nothing. The name is still
  // the one from the earlier lookup, and the place comes from the postal code lookup.
  v.w->adotFaktura->post();
  EXPECT_EQ(v.stored("SELECT KundeNr || '|' || Kunde || '|' || Sted FROM Devared WHERE FakturaID = 4"),
            "200|O'Brien AS|OSLO");
  EXPECT_TRUE(v.dialogs.texts().isEmpty());
}

TEST(OkFaktura, ContactCustomersGoThroughTheContactLookup) {
  // With this flag on, customer numbers are looked up through kontaktOppslag and not in the local
  // register.
  Vindu v(QString::fromUtf8(kBilag) + "UPDATE Bedrift SET TLTKunder = 1 WHERE BedriftID = 1;");
  v.w->VisBilag(4);
  v.w->settRedigering(true);
  auto* kundeNr = v.child<QLineEdit>("edtKundeNr");
  // Without the contact module nothing is found, not even in the local register.
  kundeNr->setText("100");
  emit kundeNr->textEdited("100");
  Vindu::leave(kundeNr);
  EXPECT_EQ(v.child<QLineEdit>("edtKunde")->text(), "");

  QStringList asked;
  // The callback records each number it is asked for and returns fixed customer fields.
  v.w->kontaktOppslag = [&](const QString& nr) -> std::optional<KundeFelter> {
    asked << nr;
    return KundeFelter{"Kontakt AS", "Veien 9", "", "5003", "BERGEN"};
  };
  // Leaving again, without a new edit, still asks, with the number still in the edit.
  Vindu::leave(kundeNr);
  EXPECT_EQ(asked, QStringList{"100"});
  EXPECT_EQ(v.child<QLineEdit>("edtKunde")->text(), "Kontakt AS");
}

TEST(OkFaktura, EditStateSwitchesTheControls) {
  Vindu v;
  v.w->settRedigering(true);
  for (const char* name : kEditControls) EXPECT_TRUE(v.child<QWidget>(name)->isEnabled()) << name;
  // The grid's base colour is white while editing.
  EXPECT_EQ(v.child<QTableView>("DBAdvStringGrid1")->palette().color(QPalette::Base), QColor(Qt::white));
  v.w->settRedigering(false);
  for (const char* name : kEditControls) EXPECT_FALSE(v.child<QWidget>(name)->isEnabled()) << name;

  // The payment field marks the change of the voucher shown when the user changes it.
  v.w->settRedigering(true);
  auto* betalt = v.child<QComboBox>("dbcboBetalt");
  // Qt emits QComboBox::activated only on a user's choice, not on setCurrentIndex. So only the
  // emit below marks the change, and it is marked for the voucher now shown.
  betalt->setCurrentIndex(1);
  EXPECT_FALSE(v.w->endring.betaltVenter());
  emit betalt->activated(1);
  EXPECT_TRUE(v.w->endring.betaltVenter());
  EXPECT_EQ(v.w->endring.merketBilag(), v.w->adotFaktura->fieldByName("FakturaID").asLargeInt());
}

TEST(OkFaktura, DoubleClickOpensTheLineEditorOnlyWhileAllowed) {
  Vindu v;
  v.w->VisBilag(1);
  // The spy counts each time the double-click passes the command on to the action.
  QSignalSpy runs(&v.actEndreVare, &QAction::triggered);
  auto* grid = v.child<QTableView>("DBAdvStringGrid1");
  v.actEndreVare.setEnabled(false);
  emit grid->doubleClicked(grid->model()->index(0, 1));
  EXPECT_EQ(runs.count(), 0);
  v.actEndreVare.setEnabled(true);
  emit grid->doubleClicked(grid->model()->index(0, 1));
  EXPECT_EQ(runs.count(), 1);
  // The popup menu carries the main window's line commands.
  auto* menu = v.child<QMenu>("PopUpGrid");
  QStringList items;
  for (QAction* a : menu->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{"Endre vare", "Slett vare", "Ny vare"}));
}

// close() returns false and minimises the window until the program is ending.
TEST(OkFaktura, ClosingOnlyMinimisesUntilTheProgramEnds) {
  Vindu v;
  EXPECT_FALSE(v.w->close());
  EXPECT_TRUE(v.w->isMinimized());
  v.avslutter = true;
  EXPECT_TRUE(v.w->close());
}

TEST(OkFaktura, ThePageRendersWithAVoucherAndItsLines) {
  Vindu v;
  v.w->VisBilag(1);
  // For a look at the page: TAVLUND_GRAB_DIR=<folder>.
  const QString folder = qEnvironmentVariable("TAVLUND_GRAB_DIR");
  if (!folder.isEmpty()) v.w->grab().save(folder + "/okFaktura.png");
  const QStringList shown = fixtures::shownTexts(v.w.get());
  // What the page shows: the company, the customer and the terms,
  for (const char* text : {"Grenvik Rør AS", "0150 Oslo", "Fakturanummer:", "1001", "Ola Nordmann", "Storgata 1",
                           "Bakgården", "Fakturadato:", "01.03.2024", "Forfall:", "15.03.2024", "Netto pr. 14 dg"})
    EXPECT_TRUE(shown.contains(text)) << text;
  // the lines (the text line among them) and the totals,
  for (const char* text : {"R-100", "Rørkobling", "10%", "539,73", "Arbeidet er utført etter avtale.", "kr 1 789,73",
                           "kr 447,43", "kr 2 237,16"})
    EXPECT_TRUE(shown.contains(text)) << text;
  // and the giro with its amount, account and KID.
  for (const char* text : {"GIRO", "2237", "16", "1234.56.78903", "0010010"}) EXPECT_TRUE(shown.contains(text)) << text;
  // Nothing of a credit note or a reminder on an invoice.
  for (const char* text : {"Kreditnotanr.:", "Purredato:", "Kreditdato:"}) EXPECT_FALSE(shown.contains(text)) << text;
}

// The longest amounts a voucher can show stand whole in the page's sum boxes and the giro's boxes.
TEST(OkFaktura, TheLongestAmountsShowWholeInTheirBoxes) {
  // All line sums of voucher 1 become 0, then the line with PostID 10 gets -999999999999.99. Every
  // total then equals that amount.
  Vindu v(QString::fromUtf8(kBilag) +
          "UPDATE Post SET SumUMva = 0, MvaSum = 0, VareSum = 0 WHERE FakturaID = 1;"
          "UPDATE Post SET SumUMva = -999999999999.99, MvaSum = -999999999999.99, VareSum = -999999999999.99"
          " WHERE PostID = 10;");
  v.w->VisBilag(1);
  const struct {
    const char *label, *text;
  } cases[] = {
      {"DBText8", "kr -999 999 999 999,99"},  {"DBText9", "kr -999 999 999 999,99"},
      {"DBText10", "kr -999 999 999 999,99"}, {"lblBelop", "-999999999999,99"},
      {"lblKroner", "-999999999999"},         {"lblOre", "99"},
  };
  for (const auto& c : cases) {
    const QLabel* box = v.child<QLabel>(c.label);
    EXPECT_EQ(box->text(), c.text) << c.label;
    // The text's advance width in the label's own font must fit the label's contents width.
    EXPECT_LE(QFontMetricsF(box->font()).horizontalAdvance(box->text()), box->contentsRect().width()) << c.label;
  }
  // A short amount after it keeps the giro's own size.
  const QFont stor = v.child<QLabel>("lblOre")->font();
  v.w->VisBilag(2);
  for (const char* label : {"lblBelop", "lblKroner"})
    EXPECT_EQ(v.child<QLabel>(label)->font().pointSizeF(), stor.pointSizeF()) << label;
}

TEST(OkFaktura, TheMainWindowKeepsItAsItsChildAndSwitchesItsState) {
  // The whole main program runs over its own data file, filled with one invoice.
  DevaredWindow d;
  templateCopy(d.dataFile(),
               "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Betalt) VALUES"
               " (1, 1, 'Devared', 1, 1000, 'Nei');");
  ASSERT_TRUE(d.start());
  TfrmFaktura* f = d.frmHoved->fakturaVindu();
  ASSERT_NE(f, nullptr);
  // The invoice window is the widget of the main window's MDI subwindow, whose title follows the
  // voucher kind.
  EXPECT_EQ(d.frmHoved->frmFaktura()->widget(), f);
  EXPECT_EQ(d.frmHoved->frmFaktura()->windowTitle(), "Devared");
  EXPECT_FALSE(f->findChild<QLineEdit*>("edtKundeNr")->isEnabled());
  d.frmHoved->TillatEndreFaktura();
  EXPECT_TRUE(f->findChild<QLineEdit*>("edtKundeNr")->isEnabled());
  EXPECT_TRUE(f->findChild<ui::DateEdit*>("edtFakturaDato")->isEnabled());
  d.frmHoved->IkkeEndreFaktura();
  EXPECT_FALSE(f->findChild<QLineEdit*>("edtKundeNr")->isEnabled());
  // The window's payment field marks the change of the voucher it shows.
  d.frmHoved->TillatEndreFaktura();
  // The activated signal is emitted directly, as a user's choice would emit it, so the change is
  // marked.
  emit f->findChild<QComboBox*>("dbcboBetalt")->activated(1);
  EXPECT_TRUE(f->endring.betaltVenter());
  // Closing the frame before the program ends only minimises it.
  EXPECT_FALSE(d.frmHoved->frmFaktura()->close());
  EXPECT_NE(d.frmHoved->fakturaVindu(), nullptr);
}

TEST(OkFaktura, EditsCarryTheStandardEditMenu) {
  Vindu v;
  v.w->VisBilag(1);
  v.w->settRedigering(true);
  auto* edit = v.child<QLineEdit>("edtKundeNr");
  // The menu is opened by emitting the request signal directly, at a point inside the edit.
  emit edit->customContextMenuRequested(QPoint(2, 2));
  auto* menu = v.child<QMenu>("PopUpStandard");
  QStringList items;
  // Separators read as "-"; every other entry reads as its text and its first shortcut.
  for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
  EXPECT_EQ(items, (QStringList{"Angre Alt+Backspace", "-", "&Rediger Ctrl+C", "Klipp &ut Ctrl+X", "&Slett Del",
                                "&Lim inn Ctrl+V", "-", "Marker &Alt Ctrl+A"}));
  // The "&Slett" entry carries Ctrl+S as its second shortcut.
  EXPECT_EQ(menu->actions()[4]->shortcuts().value(1), QKeySequence("Ctrl+S"));
  // "Marker Alt" works on the edit the menu was opened for.
  menu->actions()[7]->trigger();
  EXPECT_EQ(edit->selectedText(), "100");
  // Hidden so the open menu does not outlive the test.
  menu->hide();
}

namespace {

// Two invoices of company 1 that differ in every field the page shows; each leaves some field
// empty that the other fills. 21 has a text line in its second row, 22 a product there.
const char* const kToBilag =
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, LevDato, BetalingsBet,"
    " Betalt, KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted, DeresRef, VorRef, LevAdr, Merknad, KID) VALUES"
    " (21, 1, 'Devared', 1, 2001, '2024-03-01', '2024-03-15', '2024-03-02', 'Netto pr. 14 dg', 'Nei', '100',"
    "  'Ola Nordmann', 'Storgata 1', 'Bakgården', '0150', 'OSLO', NULL, 'Kari', 'Lager 3', 'Levert på døra', NULL),"
    " (22, 1, 'Sluttfaktura', 1, 2002, '2024-04-02', '2024-04-09', NULL, 'Omgående', 'Ja', 'O''B',"
    "  'O''Brien AS', 'Kaia 2', NULL, '5003', 'BERGEN', 'Per', 'Nils', NULL, NULL, '0020022');"
    "INSERT INTO Post (PostID, FakturaID, VareNr, Beskrivelse, Pris, Antall, Enhet, Rabatt, RabattType, Mva,"
    " MvaProsent, SumUMva, MvaSum, VareSum) VALUES"
    " (30, 21, 'R-100', 'Rørkobling', 199.9, 3, 'stk', 10, '%', 25, 25, 539.73, 134.93, 674.66),"
    " (31, 21, '-1', 'Arbeidet er utført etter avtale.', 0, 0, NULL, 0, NULL, 0, 0, 0, 0, 0),"
    " (32, 21, 'A-1', 'Arbeid', 65, 2, 't', 5, 'kr', 25, 25, 125, 31.25, 156.25),"
    " (33, 22, 'K-7', 'Kran', 400, 1, 'dag', 0, '%', 15, 15, 400, 60, 460),"
    " (34, 22, 'F-2', 'Frakt', 50, 4, 'tur', 2, 'kr', 12, 12, 192, 23.04, 215.04);";

// What the page shows of the current voucher, by widget (and by grid cell).
QMap<QString, QString> shownFields(const TfrmFaktura& w) {
  // Only visible line edits with a name are taken, so the hidden credit-note number drops out. All
  // combo boxes, the remark and a fixed set of labels are taken as well.
  QMap<QString, QString> out;
  for (const auto* e : w.findChildren<QLineEdit*>())
    if (!e->objectName().isEmpty() && e->isVisibleTo(&w)) out[e->objectName()] = e->text();
  for (const auto* b : w.findChildren<QComboBox*>()) out[b->objectName()] = b->currentText();
  for (const char* name : {"edtMerknad"}) out[name] = w.findChild<QPlainTextEdit*>(name)->toPlainText();
  for (const char* name : {"DBText8", "DBText9", "DBText10", "DBText12", "DBText13", "DBText14", "DBText15", "DBText16",
                           "DBText17", "DBText24", "lblBelop", "lblKroner", "lblOre"})
    out[name] = w.findChild<QLabel*>(name)->text();
  return out;
}

// Each row reads as the span at column 1, then its shown cells.
QStringList gridRows(const TfrmFaktura& w) {
  const auto* grid = w.findChild<QTableView*>("DBAdvStringGrid1");
  const QAbstractItemModel* m = grid->model();
  QStringList rows;
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList cells;
    // Stepping by the span reads a merged cell once. For a text line, column 1 spans 7 columns, so
    // the next cell read is column 8, the sum.
    for (int c = 0; c < m->columnCount(); c += grid->columnSpan(r, c))
      if (!grid->isColumnHidden(c)) cells << m->data(m->index(r, c)).toString();
    rows << QString::number(grid->columnSpan(r, 1)) + ": " + cells.join(" | ");
  }
  return rows;
}

// The window as it is on the screen, and as a whole fresh paint of it draws it.
QImage onScreen(QWidget* w) {
  // Both images are converted to the same format so they compare pixel for pixel.
  return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
QImage freshPaint(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

TEST(OkFaktura, AMoveShowsAndPaintsEveryFieldOfTheNewVoucher) {
  // Voucher 21's lines give 539,73 + 0 + 125 = 664,73 before VAT and 134,93 + 31,25 = 166,18 VAT,
  // so the total is 830,91. Voucher 22's lines give 592,00 and 83,04, so its total is 675,04.
  const QMap<QString, QString> a{
      {"edtKundeNr", "100"},
      {"edtKunde", "Ola Nordmann"},
      {"editAdresse1", "Storgata 1"},
      {"edtAdresse2", "Bakgården"},
      {"edtPostNr", "0150"},
      {"edtSted", "OSLO"},
      {"edtFakturanummer", "2001"},
      {"edtDeresRef", ""},
      {"edtVorRef", "Kari"},
      {"dbedtType", "Devared"},
      {"edtLeveringsAdr", "Lager 3"},
      {"edtFakturaDato", "01.03.2024"},
      {"edtForfall", "15.03.2024"},
      {"edtLeveringsDato", "02.03.2024"},
      {"edtBetBetingelser", "Netto pr. 14 dg"},
      {"dbcboBetalt", "Nei"},
      {"edtMerknad", "Levert på døra"},
      {"DBText8", "kr 664,73"},
      {"DBText9", "kr 166,18"},
      {"DBText10", "kr 830,91"},
      {"DBText12", "15.03.2024"},
      {"DBText13", "Ola Nordmann"},
      {"DBText14", "Storgata 1"},
      {"DBText15", "Bakgården"},
      {"DBText16", "0150"},
      {"DBText17", "OSLO"},
      {"DBText24", ""},
      {"lblBelop", "830,91"},
      {"lblKroner", "830"},
      {"lblOre", "91"},
  };
  const QMap<QString, QString> b{
      {"edtKundeNr", "O'B"},         {"edtKunde", "O'Brien AS"}, {"editAdresse1", "Kaia 2"},
      {"edtAdresse2", ""},           {"edtPostNr", "5003"},      {"edtSted", "BERGEN"},
      {"edtFakturanummer", "2002"},  {"edtDeresRef", "Per"},     {"edtVorRef", "Nils"},
      {"dbedtType", "Sluttfaktura"}, {"edtLeveringsAdr", ""},    {"edtFakturaDato", "02.04.2024"},
      {"edtForfall", "09.04.2024"},  {"edtLeveringsDato", ""},   {"edtBetBetingelser", "Omgående"},
      {"dbcboBetalt", "Ja"},         {"edtMerknad", ""},         {"DBText8", "kr 592,00"},
      {"DBText9", "kr 83,04"},       {"DBText10", "kr 675,04"},  {"DBText12", "09.04.2024"},
      {"DBText13", "O'Brien AS"},    {"DBText14", "Kaia 2"},     {"DBText15", ""},
      {"DBText16", "5003"},          {"DBText17", "BERGEN"},     {"DBText24", "0020022"},
      {"lblBelop", "675,04"},        {"lblKroner", "675"},       {"lblOre", "04"},
  };
  const QStringList linesA{
      "1: R-100 | Rørkobling | 199,90 | 3 | stk | 10% | 25 | 539,73",
      "7: Arbeidet er utført etter avtale. | 0,00",
      "1: A-1 | Arbeid | 65,00 | 2 | t | 5,00 | 25 | 125,00",
  };
  const QStringList linesB{
      "1: K-7 | Kran | 400,00 | 1 | dag | 0% | 15 | 400,00",
      "1: F-2 | Frakt | 50,00 | 4 | tur | 2,00 | 12 | 192,00",
  };
  // Every shown field differs between the two, so a field left as it was shows.
  for (auto it = a.begin(); it != a.end(); ++it) ASSERT_NE(it.value(), b.value(it.key())) << it.key().toStdString();

  // Events are handled once first, so the first paint is over before the first move.
  Vindu v(QString::fromUtf8(kBilag) + QString::fromUtf8(kToBilag));
  QCoreApplication::processEvents();
  const struct {
    int id;
    const QMap<QString, QString>& fields;
    const QStringList& lines;
  } moves[] = {{21, a, linesA}, {22, b, linesB}, {21, a, linesA}, {22, b, linesB}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.id);
    v.w->VisBilag(m.id);
    QCoreApplication::processEvents();  // the paint of the move
    const QMap<QString, QString> shown = shownFields(*v.w);
    for (auto it = m.fields.begin(); it != m.fields.end(); ++it)
      EXPECT_EQ(shown.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    EXPECT_EQ(gridRows(*v.w).join("\n").toStdString(), m.lines.join("\n").toStdString());
    // What was painted of the move leaves the screen as a whole paint of the voucher draws it.
    EXPECT_TRUE(onScreen(v.w.get()) == freshPaint(v.w.get()));
  }
}
