#include "faktura/invoicing/Bilagslister.h"

#include "faktura/invoicing/Bilagsregler.h"

namespace bilagslister {

namespace {

const QString kApent = QString::fromLatin1(bilag::kApentKrav);

}  // namespace

QStringList Aarliste(data::Connection& db) {
  // The dates are ISO text; each year between the first and the last is looked up in the date
  // index instead of reading every voucher.
  const auto grenser = db.query(QStringLiteral("SELECT min(Dato), max(Dato) FROM Devared")).rows.value(0);
  QStringList years;
  const int first = grenser.value(0).toString().left(4).toInt(), last = grenser.value(1).toString().left(4).toInt();
  for (int year = first; first > 0 && year <= last; ++year) {
    const auto finnes =
        db.query(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Devared WHERE Dato >= :fra AND Dato < :til)"),
                 AarParametre(QString::number(year)));
    if (finnes.rows.value(0).value(0).toInt()) years << QString::number(year);
  }
  return years;
}

// The sum as a sub-select: the year's vouchers use the lines' index instead of grouping a join.
const QString kFakturalisteSql = QStringLiteral(
    "SELECT Devared.Forfall, Devared.Dato, Devared.KundeNr, Devared.Kunde, Devared.FakturaNr, Devared.Type, "
    "Devared.Betalt, Devared.SkrevetUt, Devared.FakturaID, "
    "(SELECT total(Post.VareSum) FROM Post WHERE Post.FakturaID = Devared.FakturaID) AS SumOfVareSum, "
    "Devared.Purring, Devared.DeresRef, Devared.VorRef, (Devared.Betalt = 'Ja') AS BetaltMerke "
    "FROM Devared "
    "WHERE Devared.Purring = 0 AND Devared.Dato >= :fra AND Devared.Dato < :til "
    "ORDER BY Devared.FakturaNr");

data::Params AarParametre(const QString& aar) {
  bool ok = false;
  const int year = aar.trimmed().toInt(&ok);
  const QDate from(year, 1, 1);
  if (!ok || !from.isValid()) return {{"fra", QVariant()}, {"til", QVariant()}};
  return {{"fra", from}, {"til", from.addYears(1)}};
}

// Sums as sub-selects over the lines' index, driven from the vouchers: "with lines" is an EXISTS
// where the old statement had an inner join.
namespace {

const QString kHarLinjer = QStringLiteral("EXISTS (SELECT 1 FROM Post WHERE Post.FakturaID = Devared.FakturaID)");

// Not paid, in any case, written as the indexes of the unpaid vouchers have it: the database then
// reads those vouchers alone. lower() rather than the column's own comparison keeps the indexes
// free of our collation, so a stock SQLite tool can still write the vouchers.
const QString kUbetalt = QStringLiteral("lower(Devared.Betalt) <> 'ja'");

QString linjesum(const char* kolonne, const char* navn) {
  return QStringLiteral("(SELECT Sum(Post.%1) FROM Post WHERE Post.FakturaID = Devared.FakturaID) AS %2")
      .arg(QLatin1String(kolonne), QLatin1String(navn));
}

}  // namespace

const QString kUtestaendeSql =
    QStringLiteral(
        "SELECT Devared.Forfall, Devared.Dato, Devared.KundeNr, Devared.Kunde, Devared.FakturaNr, Devared.Type, "
        "Devared.Betalt, Devared.SkrevetUt, Devared.FakturaID, ") +
    linjesum("VareSum", "SumOfVareSum") +
    QStringLiteral(
        ", Devared.Purret, Devared.Kreditert, Devared.Kreditnota "
        "FROM Devared "
        "WHERE ") +
    kUbetalt + QStringLiteral(" AND ") + kApent + QStringLiteral(" AND ") + kHarLinjer +
    QStringLiteral(" ORDER BY Devared.FakturaNr");

// "Nei" is never "Ja": the first condition changes no row and lets the unpaid vouchers' index serve.
const QString kUtestaendeTotalSql =
    QStringLiteral(
        "SELECT Sum(Post.VareSum) AS Total FROM Devared CROSS JOIN Post ON Post.FakturaID = Devared.FakturaID "
        "WHERE ") +
    kUbetalt + QStringLiteral(" AND Devared.Betalt = 'Nei' AND ") + kApent;

namespace {

QString forfaltVilkar(bool medBedrift) {
  return QStringLiteral("Devared.Forfall < :idag AND ") + kUbetalt + QStringLiteral(" AND ") +
         (medBedrift ? QStringLiteral("Devared.BedriftID = :bedrift AND ") : QString()) + kApent;
}

}  // namespace

QString ForfaltSql(bool medBedrift) {
  return QStringLiteral(
             "SELECT Devared.FakturaID, Devared.Adresse1, Devared.KundeNr, Devared.Kunde, Devared.Sted, "
             "Devared.Forfall, Devared.Dato, ") +
         linjesum("SumUMva", "SumOfSumUMva") + QStringLiteral(", ") + linjesum("VareSum", "SumOfVaresum") +
         QStringLiteral(
             ", Devared.Betalt, Devared.BedriftID, Devared.Devared, Devared.Purring, Devared.Kreditnota, "
             "Devared.Kreditert, Devared.Purret "
             "FROM Devared WHERE ") +
         forfaltVilkar(medBedrift) + QStringLiteral(" AND ") + kHarLinjer +
         QStringLiteral(" ORDER BY Devared.FakturaID");
}

QString ForfaltTotalSql(bool medBedrift) {
  // A WHERE, not a HAVING without grouping: that would test one arbitrary row and sum them all.
  return QStringLiteral(
             "SELECT Sum(Post.SumUMva) AS Total, Sum(Post.VareSum) AS TotalInkMva "
             "FROM Devared CROSS JOIN Post ON Post.FakturaID = Devared.FakturaID WHERE ") +
         forfaltVilkar(medBedrift);
}

data::Params ForfaltParametre(const QDate& idag, int bedriftId) { return {{"idag", idag}, {"bedrift", bedriftId}}; }

const QString kKreditnotaSql = QStringLiteral(
    "SELECT Devared.KreditnotaNr, Devared.Forfall, Devared.Dato, Devared.KundeNr, Devared.Kunde, Devared.FakturaNr, "
    "Devared.Type, Devared.Betalt, Devared.SkrevetUt, Devared.FakturaID, Devared.Purring, Devared.DeresRef, "
    "Devared.VorRef, Devared.Kreditnota, "
    "(SELECT Sum(Post.VareSum) FROM Post WHERE Post.FakturaID = Devared.FakturaID) AS SumOfVareSum "
    "FROM Devared WHERE Devared.Purring = 0 AND Devared.Kreditnota = 1 "
    "ORDER BY Devared.KreditnotaNr");

const QString kPurringSql = QStringLiteral(
    "SELECT *, CASE WHEN SkrevetUt THEN 'Ja' ELSE 'Nei' END AS Fakturert FROM Devared "
    "WHERE Purring = 1 AND BedriftID = :BedriftID ORDER BY PurreNummer");

void VekslBetalt(data::Connection& db, qint64 fakturaId, const QString& betalt) {
  db.exec(QStringLiteral("UPDATE Devared SET Betalt = :betalt WHERE FakturaID = :id"),
          {{"betalt", bilag::BetaltTekst(betalt != QLatin1String("Ja"))}, {"id", fakturaId}});
}

}  // namespace bilagslister
