#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>

#include "faktura/invoicing/Bilagslister.h"
#include "platform/data/dataset.h"
#include "tests/faktura/lister_fixture.h"
#include "tests/fixtures/qt_printers.h"

using lister_test::Lister;

namespace {

QList<qint64> ids(data::Connection& db, const QString& sql, const data::Params& p = {}) {
  QList<qint64> out;
  for (const auto& row : db.query(sql, p).rows) out << row.value(0).toLongLong();
  return out;
}

QList<qint64> idsOf(data::Connection& db, const QString& sql, const QString& field, const data::Params& p = {}) {
  data::Dataset ds(&db);
  ds.setSql(sql);
  for (auto it = p.begin(); it != p.end(); ++it) ds.setParam(it.key(), it.value());
  ds.open();
  QList<qint64> out;
  for (ds.first(); !ds.eof(); ds.next()) out << ds.fieldByName(field).asLargeInt();
  return out;
}

QList<qint64> sorted(QList<qint64> l) {
  std::sort(l.begin(), l.end());
  return l;
}

struct Art {
  const char* navn;
  const char* flagg;  // the voucher's columns besides the common ones
  bool apen;          // the open claim of its number
};

}  // namespace

// Every kind and mark against every payment text, due date and with or without lines: which
// vouchers the outstanding and overdue lists take, and that each total is the sum of what it
// should count.
TEST(Bilagslister, UtestaendeOgForfalteTarDeApneKraveneOgTotalerStemmerMedRadene) {
  Lister t;
  const QDate idag(2025, 3, 10);
  const Art arter[] = {
      {"faktura", "Devared", true},
      {"purring", "Purring", true},
      {"purret faktura", "Devared Purret", false},
      {"kreditert faktura", "Devared Kreditert", false},
      {"kreditnota", "Kreditnota", false},
  };
  const QVariant betalte[] = {"Ja", "ja", "Nei", "Delvis", "", QVariant()};
  QList<qint64> utestaende, forfalte;
  double utestaendeTotal = 0, forfaltUMva = 0, forfaltInkMva = 0;
  int nr = 1000;
  t.db->beginTransaction();
  for (const Art& art : arter)
    for (const QVariant& betalt : betalte)
      for (const QDate& forfall : {idag.addDays(-1), idag})
        for (const int linjer : {2, 0}) {
          QVariantMap felter{{"FakturaNr", ++nr},
                             {"Betalt", betalt},
                             {"Forfall", forfall},
                             {"Dato", QDate(2025, 1, 5)},
                             {"Kunde", QString::fromLatin1(art.navn)}};
          for (const QString& flagg : QString::fromLatin1(art.flagg).split(' ')) felter.insert(flagg, 1);
          const double sum = 10.0 * (nr - 1000);
          const qint64 id = t.bilag(felter, linjer, sum);
          const QString b = betalt.toString().toLower();
          const bool listet = art.apen && linjer > 0 && !betalt.isNull() && b != "ja";
          if (listet) utestaende << id;
          if (art.apen && b == "nei") utestaendeTotal += linjer ? sum : 0;
          if (listet && forfall < idag) forfalte << id, forfaltUMva += sum * 0.8, forfaltInkMva += sum;
        }
  // Another company's overdue invoice: the outstanding list and the overdue printout take it,
  // the overdue window does not.
  const qint64 annet = t.bilag(
      {{"FakturaNr", 5000}, {"Betalt", "Nei"}, {"Forfall", idag.addDays(-30)}, {"Devared", 1}, {"BedriftID", 2}}, 1,
      7.5);
  t.db->commit();

  data::Connection& db = *t.db;
  auto utestaendeMed = utestaende;
  utestaendeMed << annet;
  EXPECT_EQ(idsOf(db, bilagslister::kUtestaendeSql, "FakturaID"), utestaendeMed) << "by invoice number";
  EXPECT_NEAR(db.query(bilagslister::kUtestaendeTotalSql).rows[0][0].toDouble(), utestaendeTotal + 7.5, 1e-6);

  const data::Params vindu = bilagslister::ForfaltParametre(idag, 1);
  EXPECT_EQ(sorted(idsOf(db, bilagslister::ForfaltSql(true), "FakturaID", vindu)), sorted(forfalte));
  const auto total = db.query(bilagslister::ForfaltTotalSql(true), vindu).rows.value(0);
  EXPECT_NEAR(total.value(0).toDouble(), forfaltUMva, 1e-6);
  EXPECT_NEAR(total.value(1).toDouble(), forfaltInkMva, 1e-6);

  // The totals are the sums of the rows shown.
  double radUMva = 0, radInkMva = 0;
  for (const auto& row : db.query(bilagslister::ForfaltSql(true), vindu).rows) {
    radUMva += row.value(7).toDouble();
    radInkMva += row.value(8).toDouble();
  }
  EXPECT_NEAR(radUMva, total.value(0).toDouble(), 1e-6);
  EXPECT_NEAR(radInkMva, total.value(1).toDouble(), 1e-6);

  auto forfalteAlle = forfalte;
  forfalteAlle << annet;
  EXPECT_EQ(sorted(idsOf(db, bilagslister::ForfaltSql(false), "FakturaID", vindu)), sorted(forfalteAlle));
  const auto alle = db.query(bilagslister::ForfaltTotalSql(false), vindu).rows.value(0);
  EXPECT_NEAR(alle.value(0).toDouble(), forfaltUMva + 6.0, 1e-6);
  EXPECT_NEAR(alle.value(1).toDouble(), forfaltInkMva + 7.5, 1e-6);
}

// The invoice list of a year: every voucher dated in it but reminders, with its total (0 without
// lines) and the paid mark whatever the case of "Ja"; the years come from every voucher.
TEST(Bilagslister, FakturalistenViserEttAarsBilagUtenPurringer) {
  Lister t;
  const qint64 faktura =
      t.bilag({{"FakturaNr", 1}, {"Devared", 1}, {"Dato", QDate(2024, 1, 1)}, {"Betalt", "JA"}}, 2, 50);
  const qint64 kreditnota =
      t.bilag({{"FakturaNr", 1}, {"Kreditnota", 1}, {"Dato", QDate(2024, 12, 31)}, {"Betalt", "Nei"}}, 0);
  t.bilag({{"FakturaNr", 1}, {"Purring", 1}, {"Dato", QDate(2024, 6, 1)}});
  t.bilag({{"FakturaNr", 2}, {"Devared", 1}, {"Dato", QDate(2023, 12, 31)}});
  t.bilag({{"FakturaNr", 3}, {"Purring", 1}, {"Dato", QDate(2026, 2, 1)}});

  EXPECT_EQ(bilagslister::Aarliste(*t.db), QStringList({"2023", "2024", "2026"}));
  const auto rs = t.db->query(bilagslister::kFakturalisteSql, bilagslister::AarParametre("2024"));
  ASSERT_EQ(rs.rows.size(), 2);
  EXPECT_EQ(rs.rows[0][8].toLongLong(), faktura);
  EXPECT_DOUBLE_EQ(rs.rows[0][9].toDouble(), 50);
  EXPECT_EQ(rs.rows[0][13].toInt(), 1) << "\"JA\" is paid";
  EXPECT_EQ(rs.rows[1][8].toLongLong(), kreditnota);
  EXPECT_DOUBLE_EQ(rs.rows[1][9].toDouble(), 0);
  EXPECT_EQ(rs.rows[1][13].toInt(), 0);
  for (const QString& aar : {QString(), QString("2025"), QString("abc")})
    EXPECT_TRUE(t.db->query(bilagslister::kFakturalisteSql, bilagslister::AarParametre(aar)).rows.isEmpty())
        << aar.toStdString();
}

// Credit notes of every company, by number, a blank one without invoice number and without lines
// listed with no sum; reminders and collection notices of the one company, by reminder number.
TEST(Bilagslister, KreditnotaerOgPurringer) {
  Lister t;
  const qint64 k2 = t.bilag({{"KreditnotaNr", 2}, {"FakturaNr", 10}, {"Kreditnota", 1}, {"BedriftID", 2}}, 1, -40);
  const qint64 k1 = t.bilag({{"KreditnotaNr", 1}, {"Kreditnota", 1}}, 0);
  t.bilag({{"FakturaNr", 10}, {"Devared", 1}});
  const qint64 inkasso = t.bilag({{"PurreNummer", 8}, {"Purring", 1}, {"Type", "Inkassovarsel"}, {"SkrevetUt", 1}});
  const qint64 purring = t.bilag({{"PurreNummer", 7}, {"Purring", 1}, {"Type", "1. purring"}});
  t.bilag({{"PurreNummer", 9}, {"Purring", 1}, {"BedriftID", 2}});

  const auto kreditnotaer = t.db->query(bilagslister::kKreditnotaSql);
  EXPECT_EQ(ids(*t.db, "SELECT FakturaID FROM (" + bilagslister::kKreditnotaSql + ")"), QList<qint64>({k1, k2}));
  EXPECT_TRUE(kreditnotaer.rows[0][5].isNull()) << "a blank credit note has no invoice number";
  EXPECT_TRUE(kreditnotaer.rows[0][14].isNull()) << "and no sum without lines";
  EXPECT_DOUBLE_EQ(kreditnotaer.rows[1][14].toDouble(), -40);

  data::Dataset purringer(t.db.get());
  purringer.setSql(bilagslister::kPurringSql);
  purringer.setParam("BedriftID", 1);
  purringer.open();
  ASSERT_EQ(purringer.recordCount(), 2);
  EXPECT_EQ(purringer.fieldByName("FakturaID").asLargeInt(), purring);
  EXPECT_EQ(purringer.fieldByName("Fakturert").asString(), "Nei");
  purringer.next();
  EXPECT_EQ(purringer.fieldByName("FakturaID").asLargeInt(), inkasso);
  EXPECT_EQ(purringer.fieldByName("Fakturert").asString(), "Ja");
}

// The credit-note list's hidden paid button turns exactly "Ja" into "Nei", anything else into
// "Ja", and only on its own row.
TEST(Bilagslister, KreditnotalistensSettBetaltEndrerBareSinRad) {
  Lister t;
  const qint64 faktura = t.bilag({{"FakturaNr", 10}, {"Devared", 1}, {"Betalt", "Nei"}});
  const qint64 kreditnota = t.bilag({{"FakturaNr", 10}, {"Kreditnota", 1}, {"Betalt", "Nei"}});
  auto betalt = [&](qint64 id) {
    return t.db->query("SELECT Betalt FROM Devared WHERE FakturaID = :id", {{"id", id}}).rows[0][0].toString();
  };
  const struct {
    const char* foer;
    const char* etter;
  } tilfeller[] = {{"Nei", "Ja"}, {"Ja", "Nei"}, {"ja", "Ja"}, {"", "Ja"}};
  for (const auto& c : tilfeller) {
    bilagslister::VekslBetalt(*t.db, kreditnota, c.foer);
    EXPECT_EQ(betalt(kreditnota), c.etter) << c.foer;
  }
  EXPECT_EQ(betalt(faktura), "Nei");
}

// The outstanding and overdue windows' lists and totals read the unpaid vouchers through their
// indexes, not every voucher of the file: how the database plans each statement.
TEST(Bilagslister, UtestaendeOgForfalteLeserBareDeUbetalteBilagene) {
  Lister t;
  const data::Params vindu = bilagslister::ForfaltParametre(QDate(2025, 3, 10), 1);
  const struct {
    const char* navn;
    QString sql;
  } setninger[] = {
      {"utestående", bilagslister::kUtestaendeSql},
      {"utestående total", bilagslister::kUtestaendeTotalSql},
      {"forfalte", bilagslister::ForfaltSql(true)},
      {"forfalte totaler", bilagslister::ForfaltTotalSql(true)},
  };
  for (const auto& s : setninger) {
    QStringList bilag;
    for (const auto& row : t.db->query("EXPLAIN QUERY PLAN " + s.sql, vindu).rows)
      if (row.value(3).toString().contains(" Devared")) bilag << row.value(3).toString();
    ASSERT_EQ(bilag.size(), 1) << s.navn << ": " << bilag.join(" / ").toStdString();
    EXPECT_TRUE(bilag[0].contains("USING INDEX Devared_Ubetalt")) << s.navn << ": " << bilag[0].toStdString();
  }
}
