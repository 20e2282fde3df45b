/*
 * Checks how product lines are priced, rounded and stored, and how text lines are written and
 * recognised. Beregn turns a Varelinje of texts into amounts, SkrivBelop writes them into the
 * current Post row, and SkrivTekstlinje fills a row as a text line whose marks ErTekstlinje
 * recognises. Linjer gives each test a fresh database with an open Post query. Each case runs in
 * the same order: append, write, post, then read back with stored.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "faktura/invoicing/Linjebelop.h"
#include "platform/data/dataset.h"
#include "tests/faktura/devared_fixture.h"

using namespace linje;
using namespace devared_test;

namespace {
// Formats to exactly two decimals so stored doubles compare as fixed text, for example 539.73.
QString ore(double v) { return QString::number(v, 'f', 2); }

// A voucher's line query over a fresh database.
struct Linjer {
  // Declared before db, so the database file is removed only after the connection is closed.
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  data::Dataset post;
  Linjer() {
    db = data::SqliteConnection::open(templateCopy(dir.filePath("Data2000.mdb")));
    post.setConnection(db.get());
    post.setSql("SELECT * FROM Post");
    post.open();
  }
  // The stored row as the database holds it.
  QVector<QVariant> stored(const QString& columns) {
    // Uses the last inserted id, so this reads the row just posted and is only meaningful right
    // after an append and post.
    return db->query("SELECT " + columns + " FROM Post WHERE PostID = :id", {{"id", db->lastInsertId()}}).rows.value(0);
  }
};
}  // namespace

TEST(Linjebelop, StoredAmountsOfProductLines) {
  // A Varelinje holds price, quantity, discount, discount type and VAT rate as texts plus a
  // numeric rate; the first case traces as 199,90 × 3 = 599.70, less 10 % = 539.73, VAT 25 % =
  // 134.93, total 674.66.
  struct Case {
    const char* name;
    Varelinje linje;
    const char *sumUMva, *mvaSum, *vareSum;
  } cases[] = {
      {"percent discount", {"199,90", "3", "10", "%", 25}, "539.73", "134.93", "674.66"},
      {"krone discount; VAT 147.425 goes up", {"199,90", "3", "10", "kr", 25}, "589.70", "147.43", "737.13"},
      {"half øre 0.125 goes down", {"0,125", "1", "", "", 0}, "0.12", "0.00", "0.12"},
      {"half øre 0.025 goes up", {"0,025", "1", "", "", 0}, "0.03", "0.00", "0.03"},
      {"negative half øre down in size", {"-0,125", "1", "", "", 25}, "-0.12", "-0.03", "-0.15"},
      {"negative half øre up in size", {"0,025", "-1", "", "", 0}, "-0.03", "0.00", "-0.03"},
      {"krone discount above the sum", {"10", "1", "12,5", "kr", 25}, "-2.50", "-0.62", "-3.12"},
      {"empty texts count as 0", {"", "", "", "%", 25}, "0.00", "0.00", "0.00"},
      {"discount without type is not applied", {"100", "1", "10", "", 25}, "100.00", "25.00", "125.00"},
      {"rate 0", {"100", "2", "", "", 0}, "200.00", "0.00", "200.00"},
      // 0.085 as the product with the double nearest 0.01 rounds up; with an exact 0.01 it would go down.
      {"VAT multiplied by the double 0.01", {"0,85", "1", "", "", 10}, "0.85", "0.09", "0.94"},
      // The difference 0.07 - 0.01 is kept unrounded (just above 0.06): its VAT 0.015 goes up.
      {"unrounded percent difference decides the VAT", {"0,07", "1", "10", "%", 25}, "0.06", "0.02", "0.08"},
      // Read through double, 0,025 × 3 would give 0.08 and 0,015 × 11 would give 0.16.
      {"price read in extended precision", {"0,025", "3", "", "", 0}, "0.07", "0.00", "0.07"},
      {"price read in extended precision, 11 units", {"0,015", "11", "", "", 0}, "0.17", "0.00", "0.17"},
      {"exponent and blanks as the locale reads them", {" 1,5E1 ", "2", "", "", 0}, "30.00", "0.00", "30.00"},
  };
  // One database serves every case; each case appends its own row, and stored reads that row back.
  Linjer t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.post.append();
    SkrivBelop(t.post, Beregn(c.linje));
    t.post.post();
    const auto row = t.stored("SumUMva, MvaSum, VareSum, MvaProsent");
    EXPECT_EQ(ore(row[0].toDouble()), c.sumUMva);
    EXPECT_EQ(ore(row[1].toDouble()), c.mvaSum);
    EXPECT_EQ(ore(row[2].toDouble()), c.vareSum);
    // The rate is stored as given, with no rounding.
    EXPECT_EQ(row[3].toDouble(), c.linje.sats);
  }
  // Not rounded again: the stored sum is the double just above 0.06.
  t.post.append();
  SkrivBelop(t.post, Beregn({"0,07", "1", "10", "%", 25}));
  t.post.post();
  const double sum = t.stored("SumUMva")[0].toDouble();
  // Compared bit for bit: the stored sum must be the unrounded difference, not 0.06.
  EXPECT_EQ(sum, 0.060000000000000005);
  EXPECT_NE(sum, 0.06);
}

TEST(Linjebelop, TextLines) {
  Linjer t;
  t.post.append();
  // The quantity set here is expected back as 0, so writing a text line overwrites the amount
  // columns.
  t.post.fieldByName("Antall").setAsFloat(3);
  SkrivTekstlinje(t.post, "Arbeid utført i uke 12");
  t.post.post();
  // A text line is marked with -9999 as voucher number and "-1" as product number, and every
  // amount is 0.
  EXPECT_EQ(t.stored("FakturaNr, VareNr, Beskrivelse, SumUMva, VareSum, Antall, Pris, Mva, MvaSum, MvaProsent"),
            QVector<QVariant>({-9999, "-1", "Arbeid utført i uke 12", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

  // 250 characters fit; one more is refused, not stored cut.
  t.post.append();
  // length counts characters, so 250 two-byte characters still fit.
  SkrivTekstlinje(t.post, QString(250, u'å'));
  t.post.post();
  EXPECT_EQ(t.stored("length(Beskrivelse)")[0].toInt(), 250);
  t.post.append();
  // The error is thrown by the write itself, before any post.
  EXPECT_THROW(SkrivTekstlinje(t.post, QString(251, u'x')), data::DbError);
}

// The marks a written text line carries are the ones each reader recognises, read back as stored.
TEST(Linjebelop, TextLineMarks) {
  Linjer t;
  t.post.append();
  SkrivTekstlinje(t.post, "Utført etter avtale");
  t.post.post();
  t.post.append();
  SkrivBelop(t.post, Beregn({"100", "1", "", "", 25}));
  // An amount line with a real voucher number and a negative product number other than -1 must not
  // read as a text line.
  t.post.fieldByName("FakturaNr").setAsInteger(1001);
  t.post.fieldByName("VareNr").setAsString("-10");
  t.post.post();
  const auto rows = t.db->query("SELECT FakturaNr, VareNr FROM Post ORDER BY PostID").rows;
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(ErTekstlinje(Merke::FakturaNr, rows[0][0]));
  EXPECT_TRUE(ErTekstlinje(Merke::VareNr, rows[0][1]));
  EXPECT_FALSE(ErTekstlinje(Merke::FakturaNr, rows[1][0]));
  EXPECT_FALSE(ErTekstlinje(Merke::VareNr, rows[1][1]));

  // Only the exact mark in its own column counts: a trailing blank, the integer -1 or the other
  // column's mark is rejected.
  struct Case {
    const char* name;
    Merke merke;
    QVariant verdi;
    bool tekst;
  } cases[] = {
      {"empty product number", Merke::VareNr, QVariant(), false},
      {"empty voucher number", Merke::FakturaNr, QVariant(), false},
      {"product number 1", Merke::VareNr, QStringLiteral("1"), false},
      {"product number -1 with a blank", Merke::VareNr, QStringLiteral("-1 "), false},
      {"voucher number -1", Merke::FakturaNr, -1, false},
      {"the voucher mark in the product column", Merke::VareNr, QStringLiteral("-9999"), false},
      {"the product mark in the voucher column", Merke::FakturaNr, QStringLiteral("-1"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ErTekstlinje(c.merke, c.verdi), c.tekst) << c.name;
}

TEST(Linjebelop, TextsThatAreNoNumbers) {
  // A decimal point, a space used as grouping and a unit after the number are each rejected with
  // Tallfeil.
  for (const Varelinje& l : {Varelinje{"1.5", "1", "", "", 25}, Varelinje{"10", "tre", "", "", 25},
                             Varelinje{"10", "1", "5 kr", "kr", 25}, Varelinje{"1 000", "1", "", "", 25}})
    EXPECT_THROW(Beregn(l), Tallfeil) << l.pris.toStdString() << " " << l.antall.toStdString();

  struct {
    const char* tekst;
    std::optional<double> sats;
  } satser[] = {{"25", 25.0}, {"12,5", 12.5},        {"0", 0.0},         {"-1", std::nullopt}, {"-1,00", std::nullopt},
                {"-2", -2.0}, {"2.5", std::nullopt}, {"", std::nullopt}, {"mva", std::nullopt}};
  // Empty, non-numeric and dotted rates give no rate, and so do -1 and -1,00, while -2 is accepted
  // as a rate.
  for (const auto& s : satser) EXPECT_EQ(GyldigMvaSats(s.tekst), s.sats) << s.tekst;
}
