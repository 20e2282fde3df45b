#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Innstillinger.h"
#include "faktura/invoicing/Utskriftsjustering.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/machine/inifile.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/temp_machine.h"

using namespace devared_test;

namespace {

const QString kDataFolder = "home/.local/share/Grenvik_Tavlund_AS/Tavlund Devared";

// The main window's part of the dialog: the invoice database, its company table and the
// customer-list report item.
struct Settings {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  std::unique_ptr<data::SqliteConnection> db;
  data::Dataset* adotBedrift = nullptr;
  QAction mnuKundeliste{"Kundeliste"};
  std::unique_ptr<TfrmInnstillinger> dlg;

  explicit Settings(const QString& sql = {}) {
    db = data::SqliteConnection::open(
        templateCopy(machine.path(kDataFolder + "/Data2000.mdb"),
                     "UPDATE Bedrift SET Navn = 'Berg AS', KreditnotaStart = 1, TLTKunder = 1;" + sql));
    adotBedrift = new data::Dataset(db.get());
    openCompany(*adotBedrift);
  }
  ~Settings() {
    dlg.reset();
    delete adotBedrift;
  }
  void show(bool kontaktDb = false) {
    dlg = std::make_unique<TfrmInnstillinger>(
        nullptr, TfrmInnstillinger::Hoved{db.get(), adotBedrift, &mnuKundeliste, kontaktDb});
    dlg->show();
  }
  template <class W>
  W* child(const char* name) const {
    W* w = dlg->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* button) { child<QPushButton>(button)->click(); }
  // Shown on its second page and active, so clicks and focus changes come as a user's do.
  void showInvoicePage() {
    show(true);
    child<QTabWidget>("PageControl1")->setCurrentWidget(child<QWidget>("tabFakturaopplysninger"));
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }
  // A click through the window, as the pointer gives it: the button takes the focus first.
  void pointAndClick(const char* button) {
    QPushButton* b = child<QPushButton>(button);
    QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, b->mapTo(dlg.get(), b->rect().center()));
    QCoreApplication::processEvents();
  }
  void type(const char* edit, const QString& text) {
    QLineEdit* e = child<QLineEdit>(edit);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  QVariant stored(const QString& column) {
    return scalar(*db, "SELECT " + column + " FROM Bedrift WHERE BedriftID = 1");
  }
  QString ini() const { return machine.path(kDataFolder + "/Devared.INI"); }
};

TEST(Innstillinger, PrintOffsetsRoundTripThroughTheIniFile) {
  Settings s;
  ASSERT_FALSE(QFile::exists(s.ini()));
  s.show();
  EXPECT_EQ(s.child<QSpinBox>("spinVertikal")->value(), 0);
  EXPECT_EQ(s.child<QSpinBox>("spinHorisontal")->value(), 0);
  EXPECT_EQ(s.child<QSpinBox>("spinVertikal")->minimum(), -25);
  EXPECT_EQ(s.child<QSpinBox>("spinHorisontal")->maximum(), 25);
  s.child<QSpinBox>("spinVertikal")->setValue(5);
  s.child<QSpinBox>("spinHorisontal")->setValue(-12);
  s.click("btnOK");
  EXPECT_FALSE(s.dlg->isVisible());
  EXPECT_EQ(s.dlg->result(), QDialog::Accepted);
  const machine::IniFile ini(s.ini());
  EXPECT_EQ(ini.readString("Utskrift", "Vertikal", "?"), "5");
  EXPECT_EQ(ini.readString("Utskrift", "Horisontal", "?"), "-12");
  EXPECT_TRUE(s.dialogs.texts().isEmpty()) << s.dialogs.texts().join('|').toStdString();

  // The keys in another letter case, and one key missing; a value that is no number reads 0.
  s.machine.writeFile(kDataFolder + "/Devared.INI", "[UTSKRIFT]\nVERTIKAL = -25\n");
  s.show();
  EXPECT_EQ(s.child<QSpinBox>("spinVertikal")->value(), -25);
  EXPECT_EQ(s.child<QSpinBox>("spinHorisontal")->value(), 0);
  s.machine.writeFile(kDataFolder + "/devared.ini", "[utskrift]\nvertikal=tre\nhorisontal=7\n");
  QFile::remove(s.ini());
  EXPECT_EQ(LesUtskriftsjustering(DevaredIniFil()).vertikal, 0);
  EXPECT_EQ(LesUtskriftsjustering(DevaredIniFil()).horisontal, 7);
}

TEST(Innstillinger, CreditNoteStartBelowOneKeepsTheDialogOpen) {
  Settings s;
  s.show();
  s.child<QSpinBox>("spinVertikal")->setValue(3);
  s.child<QCheckBox>("chkForetaksregisteret")->setChecked(true);
  s.type("DBEdit1", "Nytt navn");
  s.type("DBEdit15", "0");
  s.click("btnOK");
  EXPECT_TRUE(s.dlg->isVisible());
  EXPECT_EQ(s.dialogs.texts(), QStringList{"Kreditnota nummer kan ikke være minder enn 1"});
  // The offsets and the choice are already written; the company row is not.
  EXPECT_EQ(machine::IniFile(s.ini()).readString("Utskrift", "Vertikal", "?"), "3");
  EXPECT_EQ(GetSystemValue(*s.db, "chkForetaksregisteret"), "true");
  EXPECT_EQ(s.stored("Navn").toString(), "Berg AS");
  EXPECT_EQ(s.child<QLineEdit>("DBEdit1")->text(), "Nytt navn");

  // A start that is no number is reported with the prefix.
  s.dialogs.clear();
  s.type("DBEdit15", "x");
  s.click("btnOK");
  EXPECT_TRUE(s.dlg->isVisible());
  EXPECT_EQ(s.dialogs.texts(), QStringList{"Innstillinger - btnOKClick: «x» er ikke et gyldig heltall. "});

  s.dialogs.clear();
  s.child<QCheckBox>("chkForetaksregisteret")->setChecked(false);
  s.type("DBEdit15", "7");
  s.click("btnOK");
  EXPECT_FALSE(s.dlg->isVisible());
  EXPECT_TRUE(s.dialogs.texts().isEmpty()) << s.dialogs.texts().join('|').toStdString();
  EXPECT_EQ(s.stored("Navn").toString(), "Nytt navn");
  EXPECT_EQ(s.stored("KreditnotaStart").toInt(), 7);
  EXPECT_EQ(GetSystemValue(*s.db, "chkForetaksregisteret"), "false");
}

// Left for the OK button, the credit-note start that is no number must not be reported bare by
// the edit (which swallowed the click): the first OK gives the dialog's own report.
TEST(Innstillinger, ANonNumericCreditNoteStartIsReportedByTheFirstOk) {
  Settings s;
  s.showInvoicePage();
  QLineEdit* start = s.child<QLineEdit>("DBEdit15");
  start->setFocus();
  start->selectAll();
  QTest::keyClicks(start, "x");
  s.pointAndClick("btnOK");
  EXPECT_TRUE(s.dlg->isVisible());
  EXPECT_EQ(s.dialogs.texts(), QStringList{"Innstillinger - btnOKClick: «x» er ikke et gyldig heltall. "});
  EXPECT_EQ(s.stored("KreditnotaStart").toInt(), 1);

  // Mended, the same click closes the dialog and stores the start.
  s.dialogs.clear();
  start->setFocus();
  start->selectAll();
  QTest::keyClicks(start, "12");
  s.pointAndClick("btnOK");
  EXPECT_FALSE(s.dlg->isVisible());
  EXPECT_TRUE(s.dialogs.texts().isEmpty()) << s.dialogs.texts().join('|').toStdString();
  EXPECT_EQ(s.stored("KreditnotaStart").toInt(), 12);
}

// The VAT box's list is no taller than its entries; a click on the list's frame closes it and
// reaches the control beneath, so the next digits go where the user clicked, not into the rate.
TEST(Innstillinger, TheVatListCoversNoMoreThanItsEntriesAndPassesOtherClicksOn) {
  Settings s;
  s.showInvoicePage();
  QComboBox* box = s.child<QComboBox>("DBComboBox1");
  box->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "2");
  QAbstractItemView* list = box->completer()->popup();
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(list->model()->rowCount(), 1);  // "25"
  EXPECT_LE(list->height(), list->sizeHintForRow(0) + 2 * static_cast<QFrame*>(list)->frameWidth());

  // The fee edit lies under the list's lower edge here; the click there lands on the fee.
  QLineEdit* gebyr = s.child<QLineEdit>("DBEdit5");
  const QPoint edge = list->mapToGlobal(QPoint(list->width() / 2, list->height() - 1));
  gebyr->move(gebyr->parentWidget()->mapFromGlobal(edge) - QPoint(gebyr->width() / 2, gebyr->height() / 2));
  ASSERT_EQ(QApplication::widgetAt(edge), list) << "the click must land on the list";
  QTest::mouseClick(list->windowHandle(), Qt::LeftButton, {}, QPoint(list->width() / 2, list->height() - 1));
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(gebyr->hasFocus());
  EXPECT_EQ(box->currentText(), "2");
}

// Typing into the VAT box drops its list; one click on OK must still store the rate and close,
// and a click in the list still picks a rate.
TEST(Innstillinger, OneClickOnOkAfterTypingTheVatRate) {
  const struct {
    const char* typed;
    int picked;  // the list's row clicked, -1 for none
    double stored;
  } cases[] = {{"1", -1, 1}, {"15", -1, 15}, {"12", -1, 12}, {"1", 1, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " " << c.picked);
    Settings s;
    s.showInvoicePage();
    QComboBox* box = s.child<QComboBox>("DBComboBox1");
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), c.typed);
    QAbstractItemView* list = box->completer()->popup();
    EXPECT_EQ(list->isVisible(), QString(c.typed) != "12");
    // Clicks through the windows, as real ones come: the open list sees them first.
    if (c.picked >= 0) {
      const QRect row = list->visualRect(list->model()->index(c.picked, 0));
      QTest::mouseClick(list->windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(list, row.center()));
      EXPECT_FALSE(list->isVisible());
      EXPECT_EQ(box->currentText(), "15");
    }
    s.pointAndClick("btnOK");
    EXPECT_FALSE(s.dlg->isVisible());
    EXPECT_EQ(s.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(s.stored("MvaProsent").toDouble(), c.stored);
    EXPECT_TRUE(s.dialogs.texts().isEmpty()) << s.dialogs.texts().join('|').toStdString();
  }
}

TEST(Innstillinger, ContactDatabaseChoiceAndTheCustomerListItem) {
  {
    // Without the contact database the stored choice is cleared on every showing.
    Settings s;
    s.show(false);
    EXPECT_FALSE(s.child<QCheckBox>("DBCheckBox2")->isEnabled());
    EXPECT_FALSE(s.child<QCheckBox>("DBCheckBox2")->isChecked());
    EXPECT_EQ(s.stored("TLTKunder").toInt(), 0);
    s.click("btnAvbryt");
    EXPECT_EQ(s.stored("TLTKunder").toInt(), 0);
    EXPECT_TRUE(s.mnuKundeliste.isVisible());
  }
  {
    Settings s;
    s.show(true);
    QCheckBox* box = s.child<QCheckBox>("DBCheckBox2");
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    s.click("btnOK");
    EXPECT_FALSE(s.mnuKundeliste.isVisible());
    s.show(true);
    s.child<QCheckBox>("DBCheckBox2")->click();
    s.click("btnOK");
    EXPECT_EQ(s.stored("TLTKunder").toInt(), 0);
    EXPECT_TRUE(s.mnuKundeliste.isVisible());
  }
}

TEST(Innstillinger, LogoFromAFileIsPostedAndANonPictureIsRefused) {
  Settings s;
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString bmp = s.machine.path("logo.bmp");
  ASSERT_TRUE(picture.save(bmp, "BMP"));
  const QString text = s.machine.writeFile("ikke-bilde.bmp", "dette er tekst");

  s.show(true);
  s.dialogs.queueFile(text);
  s.click("BitBtn2");
  ASSERT_EQ(s.dialogs.shown().size(), 2);
  EXPECT_EQ(s.dialogs.shown()[0].kind, ui::ShownDialog::Kind::OpenFile);
  EXPECT_EQ(s.dialogs.shown()[0].file.filter, "Bilder (*.bmp)|*.bmp");
  EXPECT_EQ(s.dialogs.shown()[1].kind, ui::ShownDialog::Kind::Message);
  EXPECT_TRUE(s.dialogs.lastText().contains(text)) << s.dialogs.lastText().toStdString();
  EXPECT_FALSE(s.dlg->LogoEndret);
  EXPECT_FALSE(s.adotBedrift->isEditing());

  s.dialogs.clear();
  s.dialogs.queueFile(bmp);
  s.click("BitBtn2");
  EXPECT_TRUE(s.dlg->LogoEndret);
  s.click("btnOK");
  EXPECT_FALSE(s.dlg->isVisible());
  EXPECT_EQ(s.dialogs.shown().size(), 1);  // the file dialog only
  QFile f(bmp);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(s.stored("Logo").toByteArray(), f.readAll());  // the file's bytes unchanged

  // Cut leaves the row without a logo and the picture on the clipboard; paste brings it back.
  s.show(true);
  EXPECT_FALSE(s.dlg->LogoEndret);
  s.dlg->findChild<QAction*>("Klipput2")->trigger();
  EXPECT_TRUE(s.dlg->LogoEndret);
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(40, 20));
  s.click("btnOK");
  EXPECT_TRUE(s.stored("Logo").isNull());
  s.show(true);
  s.dlg->findChild<QAction*>("Liminn2")->trigger();
  s.click("btnOK");
  EXPECT_EQ(QImage::fromData(s.stored("Logo").toByteArray()).pixelColor(3, 3), QColor(Qt::red));
}

TEST(Innstillinger, PostalCodeFillsThePlace) {
  Settings s("DELETE FROM Poststed; INSERT INTO Poststed (Postnr, Poststed) VALUES (150, 'OSLO');");
  s.show(true);
  const struct {
    const char* code;
    const char* place;
  } cases[] = {{"9999", "Før"}, {"abc", "Før"}, {"0150", "OSLO"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    s.type("edtSted", "Før");
    s.type("edtPostNr", c.code);
    emit s.child<QLineEdit>("edtPostNr")->editingFinished();
    EXPECT_EQ(s.child<QLineEdit>("edtSted")->text(), c.place);
  }
  s.click("btnOK");
  EXPECT_EQ(s.stored("PostNr").toString(), "0150");
  EXPECT_EQ(s.stored("Sted").toString(), "OSLO");
  EXPECT_TRUE(s.dialogs.texts().isEmpty()) << s.dialogs.texts().join('|').toStdString();
}

TEST(Innstillinger, PaymentTerms) {
  Settings s;
  const int before = scalar(*s.db, "SELECT COUNT(*) FROM betalingsbet").toInt();
  s.show(true);
  auto* grid = s.child<QTableView>("DBAdvGrid1");
  EXPECT_EQ(grid->model()->rowCount(), before);

  // A term added and filled in stays, also after cancel.
  s.click("btnNyBetalingsBet");
  const QModelIndex cell = grid->model()->index(grid->model()->rowCount() - 1, 0);
  ASSERT_TRUE(grid->model()->setData(cell, "Netto pr. 60 dg"));
  s.click("btnAvbryt");
  EXPECT_EQ(scalar(*s.db, "SELECT COUNT(*) FROM betalingsbet WHERE Tekst = 'Netto pr. 60 dg'").toInt(), 1);

  // A term added and never filled in is dropped; "Slett" removes the current one at once.
  s.show(true);
  grid = s.child<QTableView>("DBAdvGrid1");
  s.click("btnNyBetalingsBet");
  s.click("btnOK");
  EXPECT_EQ(scalar(*s.db, "SELECT COUNT(*) FROM betalingsbet").toInt(), before + 1);
  s.show(true);
  grid = s.child<QTableView>("DBAdvGrid1");
  grid->setCurrentIndex(grid->model()->index(0, 0));
  s.click("btnSlettBetalingsBet");
  s.click("btnOK");
  EXPECT_EQ(scalar(*s.db, "SELECT COUNT(*) FROM betalingsbet").toInt(), before);
  EXPECT_EQ(scalar(*s.db, "SELECT COUNT(*) FROM betalingsbet WHERE Tekst = 'Omgående'").toInt(), 0);
  EXPECT_TRUE(s.dialogs.texts().isEmpty()) << s.dialogs.texts().join('|').toStdString();
}

TEST(Innstillinger, CancelDropsTheCompanyEdits) {
  Settings s;
  s.show(true);
  s.type("DBEdit1", "Annet navn");
  s.type("DBEdit11", "post@berg.no");
  QTest::keyClick(s.dlg.get(), Qt::Key_Escape);
  EXPECT_FALSE(s.dlg->isVisible());
  EXPECT_EQ(s.dlg->result(), QDialog::Rejected);
  EXPECT_FALSE(s.adotBedrift->isEditing());
  EXPECT_EQ(s.adotBedrift->fieldByName("Navn").asString(), "Berg AS");
  EXPECT_EQ(s.stored("Navn").toString(), "Berg AS");
}

TEST(Innstillinger, TheFirstShowOpensThemForACompanyWithoutAName) {
  {
    // The copied template's company has no name: the settings come before the invoice window.
    DevaredWindow d;
    bool beforeInvoiceWindow = false;
    d.innstillinger.svar = [&](QDialog* dlg) {
      beforeInvoiceWindow = d.frmHoved->fakturaVindu() == nullptr;
      QLineEdit* name = dlg->findChild<QLineEdit*>("DBEdit1");
      name->selectAll();
      QTest::keyClicks(name, "Berg AS");
      QLineEdit* start = dlg->findChild<QLineEdit*>("DBEdit15");
      start->selectAll();
      QTest::keyClicks(start, "1");
      dlg->findChild<QPushButton*>("btnOK")->click();
    };
    ASSERT_TRUE(d.start());
    EXPECT_EQ(d.innstillinger.vist, 1);
    EXPECT_TRUE(beforeInvoiceWindow);
    EXPECT_NE(d.frmHoved->fakturaVindu(), nullptr);
    EXPECT_EQ(scalar(*d.frmHoved->connection(), "SELECT Navn FROM Bedrift WHERE BedriftID = 1").toString(), "Berg AS");
    EXPECT_EQ(d.frmHoved->fakturaVindu()->findChild<QLabel*>("DBText3")->text(), "Berg AS");
  }
  {
    DevaredWindow d;
    templateCopy(d.dataFile(), "UPDATE Bedrift SET Navn = 'Berg AS';");
    ASSERT_TRUE(d.start());
    EXPECT_EQ(d.innstillinger.vist, 0);
  }
  {
    // Nobody to answer: the program does not wait for the dialog.
    DevaredWindow d;
    ASSERT_TRUE(d.start(false));
    d.frmHoved->Uovervaket = true;
    d.frmHoved->show();
    EXPECT_EQ(d.innstillinger.vist, 0);
    EXPECT_NE(d.frmHoved->fakturaVindu(), nullptr);
  }
}

TEST(Innstillinger, TheMenuCommandLeavesTheInvoiceWindowWithTheNewCompanyAndTerms) {
  DevaredWindow d;
  templateCopy(d.dataFile(), "UPDATE Bedrift SET Navn = 'Berg AS', KreditnotaStart = 1;");
  ASSERT_TRUE(d.start());
  d.innstillinger.svar = [](QDialog* dlg) {
    QLineEdit* name = dlg->findChild<QLineEdit*>("DBEdit1");
    name->selectAll();
    QTest::keyClicks(name, "Berg og Sønn AS");
    dlg->findChild<QPushButton*>("btnNyBetalingsBet")->click();
    auto* grid = dlg->findChild<QTableView*>("DBAdvGrid1");
    grid->model()->setData(grid->model()->index(grid->model()->rowCount() - 1, 0), "Netto pr. 45 dg");
    dlg->findChild<QPushButton*>("btnOK")->click();
  };
  d.action("Innstillinger1")->trigger();
  EXPECT_EQ(d.innstillinger.vist, 1);
  TfrmFaktura* f = d.frmHoved->fakturaVindu();
  EXPECT_EQ(f->findChild<QLabel*>("DBText3")->text(), "Berg og Sønn AS");
  auto* terms = f->findChild<QComboBox*>("edtBetBetingelser");
  EXPECT_GE(terms->findText("Netto pr. 45 dg"), 0);
  EXPECT_TRUE(d.dialogs.texts().isEmpty()) << d.dialogs.texts().join('|').toStdString();
}

}  // namespace
