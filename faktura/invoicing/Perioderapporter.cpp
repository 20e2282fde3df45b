/*
 * Builds the statements and parameters of the period reports. Periode binds both dates under the
 * names every statement here uses. The journal and its totals share one condition, so the totals
 * cover exactly the vouchers listed. BeregnSummer runs the same sum twice, once on the invoice
 * flag and once on the credit-note flag, and fills a FakturertKreditert. OmsetningSql wraps
 * bilag::kApentKrav in a subquery over Devared.
 */
#include "faktura/invoicing/Perioderapporter.h"

#include "faktura/invoicing/Bilagsregler.h"

namespace perioderapporter {

// The names match the :fra and :til placeholders in every statement of this file.
data::Params Periode(const QDate& fra, const QDate& til) { return {{"fra", fra}, {"til", til}}; }

namespace {

// A WHERE over the rows, where the grouped statement had a HAVING: the totals' statement has no
// grouping, and a HAVING there would test one arbitrary row and sum them all.
const QString kJournalVilkar = QStringLiteral(
    "(Devared.Dato >= :fra AND Devared.Dato <= :til AND Devared.Devared = 1) "
    "OR (Devared.Kreditnota = 1 AND Devared.Forfall >= :fra AND Devared.Forfall <= :til)");

// art names the Devared flag column tested for 1, here "Devared" or "Kreditnota". SQLite's total()
// answers 0.0 over no rows, so an empty period sums to 0 rather than null.
QString summer(const char* art) {
  return QStringLiteral(
             "SELECT total(Post.SumUMva) AS sumeksmva, total(Post.VareSum) AS suminkmva "
             "FROM Devared INNER JOIN Post ON Devared.FakturaID = Post.FakturaID "
             "WHERE Devared.Dato BETWEEN :fra AND :til AND Devared.") +
         QLatin1String(art) + QStringLiteral(" = 1");
}

}  // namespace

// One line per voucher, grouped on the voucher's columns. Vouchers without lines drop out through
// the inner join.
const QString kJournalSql =
    QStringLiteral(
        "SELECT Devared.FakturaNr, Devared.KreditnotaNr, Devared.KundeNr, Devared.Kunde, Devared.Dato, "
        "Devared.Purredato, Devared.Forfall, Sum(Post.VareSum) AS SumAvVareSum, Sum(Post.MvaSum) AS SumMva, "
        "Devared.Kreditnota "
        "FROM Devared INNER JOIN Post ON Devared.FakturaID = Post.FakturaID WHERE ") +
    kJournalVilkar +
    QStringLiteral(
        " GROUP BY Devared.FakturaNr, Devared.KreditnotaNr, Devared.KundeNr, Devared.Kunde, Devared.Dato, "
        "Devared.Purredato, Devared.Forfall, Devared.Devared, Devared.Kreditnota");

const QString kJournalSumSql = QStringLiteral(
                                   "SELECT Sum(Post.VareSum) AS SumAvVareSum, Sum(Post.MvaSum) AS SumMva "
                                   "FROM Devared INNER JOIN Post ON Devared.FakturaID = Post.FakturaID WHERE ") +
                               kJournalVilkar;

FakturertKreditert BeregnSummer(data::Connection& db, const QDate& fra, const QDate& til) {
  FakturertKreditert s;
  const auto fakturert = db.query(summer("Devared"), Periode(fra, til)).rows.value(0);
  s.faktEksMva = fakturert.value(0).toDouble();
  s.faktInkMva = fakturert.value(1).toDouble();
  const auto kreditert = db.query(summer("Kreditnota"), Periode(fra, til)).rows.value(0);
  s.kredEksMva = kreditert.value(0).toDouble();
  s.kredInkMva = kreditert.value(1).toDouble();
  return s;
}

// Without a period every open claim counts, whatever its date; with one, only vouchers dated from
// :fra to :til.
QString OmsetningSql(bool medPeriode) {
  return QStringLiteral(
             "SELECT Sum(SumUMva) AS SumEksMva, Sum(MvaSum) AS Mva, Sum(VareSum) AS SumInkMva FROM Post "
             "WHERE FakturaID IN (SELECT FakturaID FROM Devared WHERE ") +
         QLatin1String(bilag::kApentKrav) +
         (medPeriode ? QStringLiteral(" AND Devared.Dato >= :fra AND Devared.Dato <= :til") : QString()) +
         QStringLiteral(")");
}

}  // namespace perioderapporter
