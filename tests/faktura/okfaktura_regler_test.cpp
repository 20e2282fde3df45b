/*
 * Tests the invoice rules that the invoice window and voucher printing build on, each against a
 * table of inputs and expected results. The rules covered are: reading a day count out of a
 * payment-terms text and finding the text for a day count, the due date, splitting a total into
 * the giro's amount, krone and øre texts, the company texts, the discount text, the layout chosen
 * by voucher kind, and the 16-line cap on the remark. The cap is tested twice: once by hard line
 * breaks, and once by the lines the text lays out to at the remark's font and width.
 */
#include <gtest/gtest.h>

#include "faktura/invoicing/Giroskjema.h"
#include "faktura/invoicing/okFakturaRegler.h"
#include "platform/report/textlayout.h"
#include "tests/fixtures/qt_printers.h"

using namespace faktura;

// The digits in the text are joined in order and read as one number. "30 dager 2" joins 30 and 2
// into 302, "007" drops its zeros, and a text without digits, the empty one included, gives 0. One
// past the int maximum of 2147483647 gives no value instead of wrapping.
TEST(OkFakturaRegler, DaysOfPaymentTerms) {
  const struct {
    const char* text;
    std::optional<int> days;
  } cases[] = {
      {"Omgående", 0},
      {"", 0},
      {"Netto pr. 10 dg", 10},
      {"30 dager 2", 302},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"99999999999 dager", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dagerITekst(QString::fromUtf8(c.text)), c.days) << c.text;
  // Digits of other scripts are not decimal digits here.
  EXPECT_EQ(dagerITekst(QStringLiteral("٣ dager")), 0);
}

// Returns the first text whose day count matches, or an empty text when there is none. A text
// whose digits overflow throws runtime_error instead of being skipped.
TEST(OkFakturaRegler, TermsTextForDays) {
  const QStringList terms{"Omgående", "Netto pr. 10 dg", "10 dager", "Netto pr. 30 dg"};
  EXPECT_EQ(tekstForDager(terms, 0), "Omgående");
  EXPECT_EQ(tekstForDager(terms, 10), "Netto pr. 10 dg");  // the first of two with the same days
  EXPECT_EQ(tekstForDager(terms, 30), "Netto pr. 30 dg");
  EXPECT_EQ(tekstForDager(terms, 14), "");
  EXPECT_EQ(tekstForDager({}, 0), "");
  EXPECT_THROW(tekstForDager({"Netto 99999999999"}, 5), std::runtime_error);
}

// 20 February 2024 plus 10 days crosses the 29-day leap-year February to 1 March. Plus 302 days
// runs to 18 December.
TEST(OkFakturaRegler, DueDate) {
  EXPECT_EQ(forfallsdato(QDate(2024, 2, 20), 10), QDate(2024, 3, 1));
  EXPECT_EQ(forfallsdato(QDate(2024, 2, 20), 0), QDate(2024, 2, 20));
  EXPECT_EQ(forfallsdato(QDate(2024, 2, 20), 302), QDate(2024, 12, 18));
  EXPECT_FALSE(forfallsdato(QDate(), 14).isValid());
}

// The total is rounded to whole øre before it is split, so the three texts always agree. A
// negative amount keeps its sign on the krone part even when that part is zero (-0,50 gives "-0").
// An amount that rounds to zero drops the sign, and a missing value counts as zero. Totals far
// past 64-bit øre are still written out in full.
TEST(OkFakturaRegler, GiroAmountSplit) {
  const struct {
    QVariant total;
    QString belop, kroner, ore;
  } cases[] = {
      {125.5, "125,50", "125", "50"},
      {-99.99, "-99,99", "-99", "99"},
      {0.0, "0,00", "0", "00"},
      {QVariant(), "0,00", "0", "00"},
      {1234.5, "1234,50", "1234", "50"},
      {-150.25, "-150,25", "-150", "25"},
      {0.01 + 2.07 + 0.92, "3,00", "3", "00"},  // just below 3 as a double: never "100" øre
      {2.9999999999999996, "3,00", "3", "00"},
      {-0.5, "-0,50", "-0", "50"},
      {-0.001, "0,00", "0", "00"},
      {0.07, "0,07", "0", "07"},
      {1.005, "1,01", "1", "01"},  // rounded as the voucher's sum shows it
      {-999999999999.99, "-999999999999,99", "-999999999999", "99"},
      // Beyond whole øre in 64 bits, up to the largest total a column holds.
      {1e17, "100000000000000000,00", "100000000000000000", "00"},
      {-9.3e18, "-9300000000000000000,00", "-9300000000000000000", "00"},
      {1e300, "1" + QString(300, u'0') + ",00", "1" + QString(300, u'0'), "00"},
      {-1.7976931348623157e308, "-179769313486232" + QString(294, u'0') + ",00",
       "-179769313486232" + QString(294, u'0'), "00"},
  };
  for (const auto& c : cases) {
    const GiroBelop g = giroBelop(c.total);
    EXPECT_EQ(g.belop, c.belop) << c.total.toDouble();
    EXPECT_EQ(g.kroner, c.kroner) << c.total.toDouble();
    EXPECT_EQ(g.ore, c.ore) << c.total.toDouble();
  }
}

// Each filled phone kind adds a labelled part, and the parts are joined by comma and space. No
// separator appears whichever fields are empty, and an empty organisation number gives no bare
// label.
TEST(OkFakturaRegler, CompanyCalculatedTexts) {
  const struct {
    const char *telefon, *faks, *mobil, *expected;
  } cases[] = {
      {"", "", "", ""},
      {"22 11 00 00", "", "", "Telefon: 22 11 00 00"},
      {"1", "2", "", "Telefon: 1, Faks: 2"},
      {"1", "", "3", "Telefon: 1, Mobil: 3"},
      {"1", "2", "3", "Telefon: 1, Faks: 2, Mobil: 3"},
      {"", "2", "", "Faks: 2"},
      {"", "2", "3", "Faks: 2, Mobil: 3"},
      {"", "", "3", "Mobil: 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(telefonFaks(c.telefon, c.faks, c.mobil), c.expected) << c.expected;
  EXPECT_EQ(postNrSted("0150", "Oslo"), "0150 Oslo");
  EXPECT_EQ(orgNr("987 654 321"), "Foretaksnummer: 987 654 321");
  EXPECT_EQ(orgNr(""), "");
}

// The type must match "kr" or "%" exactly, case included. With "kr", 12.345 rounds to 12,35. With
// "%", the rate keeps only the decimals it needs.
TEST(OkFakturaRegler, DiscountText) {
  const struct {
    const char* type;
    double rabatt;
    const char* expected;
  } cases[] = {
      {"kr", 50, "50,00"}, {"kr", 12.345, "12,35"}, {"kr", 0, "0,00"},
      {"%", 10, "10%"},    {"%", 12.5, "12,5%"},    {"%", 0.125, "0,125%"},
      {"", 10, ""},        {"KR", 10, ""},          {"prosent", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(visRabatt(c.type, c.rabatt), c.expected) << c.type << " " << c.rabatt;
}

// The arguments are the invoice, credit-note and reminder flags. The text fields are optional: an
// unset one, tested by its truth value, leaves that label or title unchanged.
TEST(OkFakturaRegler, LayoutByKind) {
  const BilagOppsett faktura = oppsettFor(true, false, false);
  EXPECT_FALSE(faktura.kreditnotaNrSynlig);
  EXPECT_FALSE(faktura.kreditnotaTekst);
  EXPECT_FALSE(faktura.kreditnotaFelt);
  EXPECT_EQ(faktura.forfallTekst, "Forfall:");
  EXPECT_EQ(faktura.purreDatoSynlig, false);
  EXPECT_EQ(faktura.vindusTekst, "Devared");
  // The invoice flag wins over the others.
  EXPECT_EQ(oppsettFor(true, true, true).vindusTekst, "Devared");

  const BilagOppsett kreditnota = oppsettFor(false, true, false);
  EXPECT_TRUE(kreditnota.kreditnotaNrSynlig);
  EXPECT_EQ(kreditnota.kreditnotaTekst, "Kreditnotanummer:");
  EXPECT_EQ(kreditnota.kreditnotaFelt, "KreditnotaNr");
  EXPECT_EQ(kreditnota.forfallTekst, "Kreditdato:");
  EXPECT_EQ(kreditnota.purreDatoSynlig, false);
  EXPECT_EQ(kreditnota.vindusTekst, "Kreditnota");

  const BilagOppsett purring = oppsettFor(false, false, true);
  EXPECT_TRUE(purring.kreditnotaNrSynlig);
  EXPECT_EQ(purring.kreditnotaTekst, "Purrenummer:");
  EXPECT_EQ(purring.kreditnotaFelt, "PurreNummer");
  EXPECT_EQ(purring.forfallTekst, "Forfall:");
  EXPECT_EQ(purring.purreDatoSynlig, true);
  EXPECT_EQ(purring.vindusTekst, "Purring");

  // Both flags: the reminder layout, reached after the credit-note one.
  const BilagOppsett begge = oppsettFor(false, true, true);
  EXPECT_EQ(begge.kreditnotaTekst, "Purrenummer:");
  EXPECT_EQ(begge.kreditnotaFelt, "PurreNummer");
  EXPECT_EQ(begge.forfallTekst, "Forfall:");
  EXPECT_EQ(begge.purreDatoSynlig, true);
  EXPECT_EQ(begge.vindusTekst, "Purring");

  // No flag: shown, the rest as it was.
  const BilagOppsett ingen = oppsettFor(false, false, false);
  EXPECT_TRUE(ingen.kreditnotaNrSynlig);
  EXPECT_FALSE(ingen.kreditnotaTekst || ingen.kreditnotaFelt || ingen.forfallTekst || ingen.purreDatoSynlig ||
               ingen.vindusTekst);
}

TEST(OkFakturaRegler, RemarkLimit) {
  QStringList twenty;
  for (int i = 1; i <= 20; ++i) twenty << QString("linje %1").arg(i);
  QString text = twenty.join('\n');
  EXPECT_TRUE(begrensMerknad(text));
  EXPECT_EQ(text, twenty.mid(0, 16).join('\n'));

  QString sixteen = twenty.mid(0, 16).join('\n');
  EXPECT_FALSE(begrensMerknad(sixteen));
  EXPECT_EQ(sixteen.count('\n'), 15);

  // A line break after the 16th line opens a 17th line, which goes.
  QString opened = twenty.mid(0, 16).join('\n') + '\n';
  EXPECT_TRUE(begrensMerknad(opened));
  EXPECT_EQ(opened, twenty.mid(0, 16).join('\n'));

  QString empty;
  EXPECT_FALSE(begrensMerknad(empty));
}

// Lines are counted as the voucher prints them: a paragraph that wraps counts each printed line,
// and what is cut ends exactly where the 16th printed line ends.
TEST(OkFakturaRegler, RemarkLimitCountsPrintedLines) {
  // Lays the text out as the voucher prints the remark: its font, wrapping on, and its width
  // converted from millimetres.
  const auto printed = [](const QString& t) {
    return report::layoutLines(MerknadFont(), t, true, report::mm(kMerknadBredde));
  };
  QString paragraph;  // one paragraph of 3,059 characters
  for (int i = 1; paragraph.size() < 3059; ++i) paragraph += QStringLiteral("betalingsbetingelse%1 ").arg(i);
  paragraph.truncate(3059);
  QStringList wrapping;  // sixteen hard lines that each wrap
  for (int i = 1; i <= 16; ++i) wrapping << QStringLiteral("Linje %1 ").arg(i) + QString(70, u'm');
  QStringList fits;  // fifteen short lines and a sixteenth
  for (int i = 1; i <= 15; ++i) fits << QStringLiteral("Linje %1").arg(i);
  const QString full = fits.join('\n') + QStringLiteral("\nSiste ") + QString(20, u'm');
  // These two asserts pin the boundary the cases rely on. A last line of 20 'm' still fits on the
  // 16th printed line, while 36 'm' wraps onto a 17th.
  ASSERT_EQ(printed(full).size(), 16);
  ASSERT_EQ(printed(fits.join('\n') + QStringLiteral("\nSiste ") + QString(36, u'm')).size(), 17);

  struct Case {
    const char* what;
    QString text;
    bool cut;
  } cases[] = {
      {"one long paragraph", paragraph, true},
      {"hard lines that wrap", wrapping.join('\n'), true},
      {"a line that wraps into the 17th", fits.join('\n') + QStringLiteral("\nSiste ") + QString(36, u'm'), true},
      {"sixteen printed lines", full, false},
      {"Windows line breaks", wrapping.join(QStringLiteral("\r\n")), true},
  };
  // Each kept text must print on at most 16 lines, as the original's first 16 printed lines, and
  // be a prefix of the original. The CRLF text must meet the same rules as plain breaks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString text = c.text;
    EXPECT_EQ(begrensMerknad(text), c.cut);
    EXPECT_LE(printed(text).size(), 16);
    EXPECT_EQ(printed(text), printed(c.text).mid(0, 16));
    EXPECT_TRUE(c.text.startsWith(text));
  }
}
