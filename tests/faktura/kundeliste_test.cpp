#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "faktura/invoicing/Kundeliste.h"
#include "faktura/invoicing/okFaktura.h"
#include "faktura/links/formTLTKundevalg.h"
#include "platform/data/dataset.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/okfaktura_fixture.h"

using namespace devared_test;

namespace {

// Customers with and without a reference and terms; one more in another company.
const char* kKunder =
    "INSERT INTO Kunde (BedriftID, KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted, Referanse, Betalingsbet) VALUES"
    " (1, 'K1', 'Alfa AS', 'Gate 1', 'Bygg A', '0150', 'OSLO', '', ''),"
    " (1, 'K2', 'Beta AS', 'Gate 2', '', '5003', 'BERGEN', 'Per Hansen', NULL),"
    " (1, 'K3', 'Gamma AS', 'Gate 3', '', '5003', 'BERGEN', NULL, 'Netto pr. 30 dg'),"
    " (1, 'K4', 'Delta AS', 'Gate 4', '', '0150', 'OSLO', 'Kari', 'Netto pr. 10 dg'),"
    " (1, 'K5', 'Epsilon AS', 'Gate 5', '', '0150', 'OSLO', '   ', ''),"
    " (2, 'K6', 'Zeta i annet firma', 'Vei 6', '', '5003', 'BERGEN', 'Ola', 'Netto pr. 20 dg');"
    "UPDATE Devared SET DeresRef = 'Gammel ref' WHERE FakturaID IN (1, 4);";

// The invoice window over the fixture, in its edit state on voucher 4 (dated 2024-04-02, "Omgående").
struct Vindu {
  FakturaDb db;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  data::Dataset bedrift{db.db.get()};
  bool kontaktDb = false;
  std::unique_ptr<TfrmFaktura> w;

  explicit Vindu(const QString& sql = {}) : db(QString::fromUtf8(kBilag) + kKunder + sql) {
    openCompany(bedrift);
    TfrmFaktura::Hoved h;
    h.connection = db.db.get();
    h.bedrift = &bedrift;
    h.avslutter = [] { return true; };
    h.kontaktDbTilkoblet = [this] { return kontaktDb; };
    w = std::make_unique<TfrmFaktura>(nullptr, h);
    w->show();
    w->VisBilag(4);
    w->settRedigering(true);
  }
  // "Hent kunde", and the customer picker it opened.
  TfrmKundeliste* hentKunde() {
    w->findChild<QPushButton*>("btnHentKunde")->click();
    const auto pickers = w->findChildren<TfrmKundeliste*>();
    return pickers.isEmpty() ? nullptr : pickers.last();
  }
  QString bilag(int id) const {
    return scalar(
               *db.db,
               "SELECT KundeNr || '|' || Kunde || '|' || Adresse1 || '|' || Adresse2 || '|' || PostNr || '|' ||"
               " Sted || '|' || DeresRef || '|' || BetalingsBet || '|' || Forfall FROM Devared WHERE FakturaID = :id",
               {{"id", id}})
        .toString();
  }
};

QStringList kolonne(TfrmKundeliste* p, int column) {
  QStringList out;
  auto* model = p->findChild<QTableView*>("DBAdvStringGrid1")->model();
  for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, column).data().toString();
  return out;
}

void velg(TfrmKundeliste* p, const QString& kundeNr) {
  ASSERT_TRUE(p->adoqKunder()->locate("KundeNr", kundeNr));
  p->findChild<QPushButton*>("btnOK")->click();
}

TEST(Kundeliste, ChoosingCopiesTheCustomerAndTheReferenceAndTermsOnlyWhereGiven) {
  const struct {
    const char* kunde;
    const char* bilag;
  } cases[] = {
      // Neither: the voucher keeps its reference and terms; the due date from "Omgående".
      {"K1", "K1|Alfa AS|Gate 1|Bygg A|0150|OSLO|Gammel ref|Omgående|2024-04-02"},
      {"K2", "K2|Beta AS|Gate 2||5003|BERGEN|Per Hansen|Omgående|2024-04-02"},
      {"K3", "K3|Gamma AS|Gate 3||5003|BERGEN|Gammel ref|Netto pr. 30 dg|2024-05-02"},
      {"K4", "K4|Delta AS|Gate 4||0150|OSLO|Kari|Netto pr. 10 dg|2024-04-12"},
      // A reference of blanks only is no reference.
      {"K5", "K5|Epsilon AS|Gate 5||0150|OSLO|Gammel ref|Omgående|2024-04-02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kunde);
    Vindu v;
    TfrmKundeliste* p = v.hentKunde();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(p->isModal());
    EXPECT_EQ(p->windowTitle(), "Kundeliste");
    velg(p, c.kunde);
    // Posted by the due-date step, which leaves the voucher in edit mode again.
    EXPECT_EQ(v.bilag(4), c.bilag);
    EXPECT_TRUE(v.w->adotFaktura->isEditing());
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(p->adoqKunder()->isActive());
    EXPECT_TRUE(v.dialogs.texts().isEmpty()) << v.dialogs.texts().join('|').toStdString();
  }
}

TEST(Kundeliste, OnlyTheCompanysCustomersAlsoAfterSorting) {
  Vindu v;
  TfrmKundeliste* p = v.hentKunde();
  ASSERT_NE(p, nullptr);
  const QStringList titles = {"Kundenr.", "Kunde", "Adresse", "Postnr.", "Sted"};
  for (int i = 0; i < titles.size(); ++i)
    EXPECT_EQ(p->findChild<QTableView*>("DBAdvStringGrid1")->model()->headerData(i, Qt::Horizontal), titles[i]);
  // By name at first; customers of company 2 never.
  EXPECT_EQ(kolonne(p, 1),
            (QStringList{"Alfa AS", "Beta AS", "Delta AS", "Epsilon AS", "Gamma AS", "O'Brien AS", "Ola Nordmann"}));
  QHeaderView* header = p->findChild<QTableView*>("DBAdvStringGrid1")->horizontalHeader();
  emit header->sectionClicked(0);
  EXPECT_EQ(p->SortRetning(), "DESC");
  EXPECT_EQ(kolonne(p, 0), (QStringList{"O'B", "K5", "K4", "K3", "K2", "K1", "100"}));
  emit header->sectionClicked(0);
  EXPECT_EQ(p->SortRetning(), "ASC");
  EXPECT_EQ(kolonne(p, 0), (QStringList{"100", "K1", "K2", "K3", "K4", "K5", "O'B"}));
  emit header->sectionClicked(4);
  EXPECT_FALSE(kolonne(p, 1).contains("Zeta i annet firma"));
  EXPECT_EQ(kolonne(p, 4).first(), "OSLO");
  EXPECT_EQ(kolonne(p, 1).size(), 7);
}

TEST(Kundeliste, FindNextLooksInTheNameThenTheNumber) {
  Vindu v;
  TfrmKundeliste* p = v.hentKunde();
  ASSERT_NE(p, nullptr);
  auto* finn = p->findChild<QLineEdit*>("edtFinn");
  auto* sok = p->findChild<QPushButton*>("btnSok");
  auto rad = [&] { return p->adoqKunder()->fieldByName("KundeNr").asString(); };
  finn->setText("as");  // a to z compared as capitals: every "AS" after the first row
  sok->click();
  EXPECT_EQ(rad(), "K2");
  sok->click();
  EXPECT_EQ(rad(), "K4");
  finn->setText("100");  // only Ola Nordmann's number, the last row
  sok->click();
  EXPECT_EQ(rad(), "100");
  EXPECT_TRUE(v.dialogs.texts().isEmpty());
  finn->setText("Øst");
  sok->click();
  EXPECT_EQ(v.dialogs.texts(), QStringList{"'Øst' ikke funnet."});
  EXPECT_EQ(rad(), "K1");

  // Enter in the search edit searches; it does not choose.
  p->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(p));
  finn->setFocus();
  finn->setText("delta");
  QTest::keyClick(finn, Qt::Key_Return);
  EXPECT_EQ(rad(), "K4");
  EXPECT_TRUE(p->isVisible());
  EXPECT_FALSE(v.w->adotFaktura->isEditing());  // nothing chosen
}

TEST(Kundeliste, AReadOnlyVoucherIsNotChangedAndTheChoiceGoesToTheCurrentVoucher) {
  Vindu v;
  TfrmKundeliste* p = v.hentKunde();
  ASSERT_NE(p, nullptr);
  const QString before = v.bilag(4);
  // The window left its edit state while the picker stood open.
  v.w->settRedigering(false);
  velg(p, "K4");
  EXPECT_EQ(v.dialogs.texts(), QStringList{kBilagKanIkkeEndres});
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(v.bilag(4), before);
  EXPECT_FALSE(v.w->adotFaktura->isEditing());

  // Back in the edit state on another voucher: that voucher takes the customer.
  v.w->VisBilag(1);
  v.w->settRedigering(true);
  velg(p, "K4");
  EXPECT_EQ(v.bilag(1), "K4|Delta AS|Gate 4||0150|OSLO|Kari|Netto pr. 10 dg|2024-03-11");
  EXPECT_EQ(v.bilag(4), before);
}

TEST(Kundeliste, CancelLeavesTheVoucherAndEachClickMakesANewPicker) {
  Vindu v;
  const QString before = v.bilag(4);
  TfrmKundeliste* first = v.hentKunde();
  ASSERT_NE(first, nullptr);
  first->findChild<QPushButton*>("BitBtn2")->click();
  EXPECT_FALSE(first->isVisible());
  TfrmKundeliste* second = v.hentKunde();
  EXPECT_NE(second, first);
  QTest::keyClick(second, Qt::Key_Escape);
  EXPECT_FALSE(second->isVisible());
  EXPECT_EQ(v.bilag(4), before);
  EXPECT_TRUE(v.dialogs.texts().isEmpty());
}

TEST(Kundeliste, ContactCustomersWithoutTheContactDatabasePickFromTheOwnCustomers) {
  Vindu v("UPDATE Bedrift SET TLTKunder = 1;");
  v.bedrift.refresh();
  // The stored choice without a connection: the own list, not a contact picker that cannot work.
  EXPECT_NE(v.hentKunde(), nullptr);
  EXPECT_TRUE(v.w->findChildren<TfrmTLTKundevalg*>().isEmpty());
}

// For a look at the picker: TAVLUND_GRAB_DIR=<folder>.
TEST(Kundeliste, Renders) {
  Vindu v;
  TfrmKundeliste* p = v.hentKunde();
  ASSERT_NE(p, nullptr);
  const QString folder = qEnvironmentVariable("TAVLUND_GRAB_DIR");
  if (!folder.isEmpty()) p->grab().save(folder + "/Kundeliste.png");
  EXPECT_FALSE(p->grab().isNull());
}

}  // namespace
