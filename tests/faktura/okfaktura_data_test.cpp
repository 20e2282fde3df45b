/*
 * Tests TFakturaData, the data layer under the invoice window, on the fixture database of company
 * 1. The Data fixture opens a company row, builds the datasets on it for company 1 and opens them;
 * VisBilag then narrows the vouchers to one and reads its lines and sums. Further tests check the
 * formatted line and company texts, the due date, and lookups of customers, postal codes and
 * payment terms.
 */
#include <gtest/gtest.h>

#include <QObject>

#include "faktura/invoicing/okFakturaData.h"
#include "platform/data/dataset.h"
#include "tests/faktura/okfaktura_fixture.h"

using namespace devared_test;

namespace {

// db is declared before hoved so the connection exists when hoved is built from it; the datasets
// are built on hoved for company 1 and opened unless open is false.
struct Data : TFakturaData {
  FakturaDb db;
  QObject owner;
  data::Dataset hoved{db.db.get()};
  explicit Data(bool open = true) {
    openCompany(hoved);
    lagDatasett(db.db.get(), &hoved, 1, &owner);
    if (open) aapneDatasett();
  }
  QString text(data::Dataset* ds, const char* field) const { return ds->fieldByName(field).displayText(); }
  // PostIDs of the shown lines in the dataset's order.
  QStringList lines() const {
    QStringList out;
    for (int r = 0; r < adoqPoster->recordCount(); ++r)
      out << adoqPoster->valueAt(r, adoqPoster->fieldByName("PostID")).toString();
    return out;
  }
};

}  // namespace

TEST(OkFakturaData, OpensOnTheCompanysVouchersWithTheirLinesAndSums) {
  Data d;
  EXPECT_EQ(d.adotFaktura->filter(), "BedriftID = 1");
  // Four of the five vouchers belong to company 1.
  EXPECT_EQ(d.adotFaktura->recordCount(), 4);  // not company 2's voucher
  d.adotFaktura->last();
  EXPECT_EQ(d.adotFaktura->fieldByName("FakturaID").asInteger(), 4);
  // Voucher 4 has no lines, so the lines are empty and the total is null rather than 0.
  EXPECT_TRUE(d.adoqPoster->isEmpty());
  EXPECT_TRUE(d.adoqSum->fieldByName("Total").isNull());
  d.adotFaktura->first();
  EXPECT_EQ(d.lines(), (QStringList{"10", "11", "12"}));
  // 674.66 + 1562.5 + 0 for the text line gives 2 237.16.
  EXPECT_EQ(d.text(d.adoqSum, "Total"), "kr 2 237,16");
}

TEST(OkFakturaData, HandOverSelectsTheVoucherItsLinesAndSums) {
  Data d;
  d.VisBilag(2);
  // Showing one voucher replaces the company filter by a filter on its ID.
  EXPECT_EQ(d.adotFaktura->filter(), "FakturaID = 2");
  ASSERT_EQ(d.adotFaktura->recordCount(), 1);
  EXPECT_EQ(d.adotFaktura->fieldByName("Type").asString(), "Kreditnota");
  EXPECT_EQ(d.lines(), QStringList{"13"});
  EXPECT_DOUBLE_EQ(d.adoqSum->fieldByName("Total").asFloat(), -249.88);
  EXPECT_DOUBLE_EQ(d.qryMvaSum->fieldByName("SumMva").asFloat(), -49.98);

  d.VisBilag(1);
  EXPECT_EQ(d.lines(), (QStringList{"10", "11", "12"}));
  // 539.73 + 1250 = 1 789.73 without VAT; 134.93 + 312.5 = 447.43 VAT.
  EXPECT_EQ(d.text(d.adoqSum, "SumUMva"), "kr 1 789,73");
  EXPECT_EQ(d.text(d.qryMvaSum, "SumMva"), "kr 447,43");

  // Showing the same voucher again reads what was stored meanwhile.
  d.db.db->exec("INSERT INTO Post (FakturaID, SumUMva, MvaSum, VareSum) VALUES (1, 10, 2.5, 12.5)");
  // Showing the same voucher again reads a line stored meanwhile.
  d.VisBilag(1);
  EXPECT_EQ(d.adoqPoster->recordCount(), 4);
  EXPECT_DOUBLE_EQ(d.adoqSum->fieldByName("Total").asFloat(), 2237.16 + 12.5);

  // A voucher that is not there shows nothing.
  d.VisBilag(999);
  EXPECT_FALSE(d.harBilag());
  EXPECT_TRUE(d.adoqPoster->isEmpty());
}

TEST(OkFakturaData, LinesShowTheirDiscountAndAmountsFormatted) {
  Data d;
  d.VisBilag(1);
  const struct {
    const char *visRabatt, *pris, *sum;
  } expected[] = {{"10%", "199,90", "539,73"}, {"50,00", "650,00", "1 250,00"}, {"", "0,00", "0,00"}};
  for (int r = 0; r < 3; ++r) {
    d.adoqPoster->setRecNo(r);
    EXPECT_EQ(d.adoqPoster->fieldByName("VisRabatt").asString(), expected[r].visRabatt) << r;
    EXPECT_EQ(d.text(d.adoqPoster, "Pris"), expected[r].pris) << r;
    EXPECT_EQ(d.text(d.adoqPoster, "SumUMva"), expected[r].sum) << r;
  }
}

TEST(OkFakturaData, CompanyRowWithItsCalculatedTexts) {
  Data d;
  EXPECT_EQ(d.adotBedrift->fieldByName("Navn").asString(), "Grenvik Rør AS");
  EXPECT_EQ(d.adotBedrift->fieldByName("PostNrSted").asString(), "0150 Oslo");
  EXPECT_EQ(d.adotBedrift->fieldByName("TelefonFaks").asString(), "Telefon: 22 11 00 00, Faks: 22 11 00 01");
  EXPECT_EQ(d.adotBedrift->fieldByName("OrgNr").asString(), "Foretaksnummer: 987 654 321");
  // The row follows the main window's company row.
  d.db.db->exec("UPDATE Bedrift SET Telefon = '' WHERE BedriftID = 1");
  // The company dataset follows the main window's row: refreshing hoved drops the empty phone from
  // the text.
  d.hoved.refresh();
  EXPECT_EQ(d.adotBedrift->fieldByName("TelefonFaks").asString(), "Faks: 22 11 00 01");
}

TEST(OkFakturaData, DueDateIsPostedAndTheVoucherStaysInEdit) {
  Data d;
  d.VisBilag(1);
  // 1 May 2024 plus 30 days gives 31 May; the row is posted but the voucher stays in edit.
  d.settForfall(QDate(2024, 5, 1), 30);
  EXPECT_TRUE(d.adotFaktura->isEditing());
  EXPECT_EQ(scalar(*d.db.db, "SELECT Forfall FROM Devared WHERE FakturaID = 1").toString(), "2024-05-31");
  d.adotFaktura->cancel();

  // No date, no voucher: nothing changes.
  d.settForfall(QDate(), 30);
  EXPECT_EQ(scalar(*d.db.db, "SELECT Forfall FROM Devared WHERE FakturaID = 1").toString(), "2024-05-31");
  d.VisBilag(999);
  EXPECT_NO_THROW(d.settForfall(QDate(2024, 5, 1), 30));
}

TEST(OkFakturaData, CustomerLookupInTheCompanysRegister) {
  Data d;
  const auto ola = d.finnKunde("100");
  ASSERT_TRUE(ola);
  EXPECT_EQ(ola->Kunde, "Ola Nordmann");
  EXPECT_EQ(ola->Adresse2, "Bakgården");
  EXPECT_EQ(ola->PostNr, "0150");
  // Bound, not pasted into the statement.
  const auto obrien = d.finnKunde("O'B");
  ASSERT_TRUE(obrien);
  EXPECT_EQ(obrien->Kunde, "O'Brien AS");
  EXPECT_FALSE(d.finnKunde("200"));  // another company's customer
  // The value is bound, so this text matches no customer number.
  EXPECT_FALSE(d.finnKunde("' OR '1'='1"));
  EXPECT_FALSE(d.finnKunde("999"));

  d.VisBilag(4);
  d.settKunde(*obrien);
  d.adotFaktura->post();
  EXPECT_EQ(scalar(*d.db.db,
                   "SELECT Kunde || '|' || Adresse1 || '|' || Adresse2 || '|' || PostNr || '|' || Sted"
                   " FROM Devared WHERE FakturaID = 4")
                .toString(),
            "O'Brien AS|Kaia 2||5003|BERGEN");
}

TEST(OkFakturaData, PostalCodeLookup) {
  Data d;
  EXPECT_EQ(d.finnPoststed("0150"), "OSLO");
  // The postal code is found both as "0150" and as "150".
  EXPECT_EQ(d.finnPoststed("150"), "OSLO");
  EXPECT_EQ(d.finnPoststed("5003"), "BERGEN");
  for (const char* none : {"9999", "", "abc", "150 OR 1=1", "0150 Oslo"}) EXPECT_FALSE(d.finnPoststed(none)) << none;
}

TEST(OkFakturaData, PaymentTermsInTheirOrder) {
  Data d;
  const auto terms = d.lesBetalingsBet();
  ASSERT_GE(terms.size(), 3);
  EXPECT_EQ(terms[0], qMakePair(QStringLiteral("Omgående"), 0));
  EXPECT_EQ(terms[1], qMakePair(QStringLiteral("Netto pr. 10 dg"), 10));
}
