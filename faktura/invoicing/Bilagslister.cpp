#include "faktura/invoicing/Bilagslister.h"

#include "faktura/invoicing/Bilagsregler.h"

namespace bilagslister {

namespace {

const QString kApent = QString::fromLatin1(bilag::kApentKrav);

}  // namespace

QStringList Aarliste(data::Connection& db) {
  // The dates are ISO text: the year is their first four characters.
  const auto rs = db.query(QStringLiteral("SELECT DISTINCT substr(Dato, 1, 4) AS Aar FROM Devared "
                                          "WHERE Dato IS NOT NULL ORDER BY Aar"));
  QStringList years;
  for (const auto& row : rs.rows) years << row.value(0).toString();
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

const QString kUtestaendeSql = QStringLiteral(
    "SELECT Devared.Forfall, Devared.Dato, Devared.KundeNr, Devared.Kunde, Devared.FakturaNr, Devared.Type, "
    "Devared.Betalt, Devared.SkrevetUt, Devared.FakturaID, Sum(Post.VareSum) AS SumOfVareSum, "
    "Devared.Purret, Devared.Kreditert, Devared.Kreditnota "
    "FROM Devared INNER JOIN Post ON Devared.FakturaID = Post.FakturaID "
    "WHERE Devared.Betalt <> 'Ja' AND ") + kApent + QStringLiteral(
    " GROUP BY Devared.FakturaID "
    "ORDER BY Devared.FakturaNr");

const QString kUtestaendeTotalSql = QStringLiteral(
    "SELECT Sum(Post.VareSum) AS Total FROM Post "
    "WHERE Post.FakturaID IN (SELECT Devared.FakturaID FROM Devared WHERE ") + kApent + QStringLiteral(
    " AND Devared.Betalt = 'Nei')");

namespace {

QString forfaltVilkar(bool medBedrift) {
  return QStringLiteral("Devared.Forfall < :idag AND Devared.Betalt <> 'ja' AND ") +
         (medBedrift ? QStringLiteral("Devared.BedriftID = :bedrift AND ") : QString()) + kApent;
}

}  // namespace

QString ForfaltSql(bool medBedrift) {
  return QStringLiteral(
             "SELECT Devared.FakturaID, Devared.Adresse1, Devared.KundeNr, Devared.Kunde, Devared.Sted, "
             "Devared.Forfall, Devared.Dato, Sum(Post.SumUMva) AS SumOfSumUMva, Sum(Post.VareSum) AS SumOfVaresum, "
             "Devared.Betalt, Devared.BedriftID, Devared.Devared, Devared.Purring, Devared.Kreditnota, "
             "Devared.Kreditert, Devared.Purret "
             "FROM Devared INNER JOIN Post ON Devared.FakturaID = Post.FakturaID WHERE ") +
         forfaltVilkar(medBedrift) + QStringLiteral(" GROUP BY Devared.FakturaID ORDER BY Devared.FakturaID");
}

QString ForfaltTotalSql(bool medBedrift) {
  // A WHERE, not a HAVING without grouping: that would test one arbitrary row and sum them all.
  return QStringLiteral(
             "SELECT Sum(Post.SumUMva) AS Total, Sum(Post.VareSum) AS TotalInkMva "
             "FROM Devared INNER JOIN Post ON Devared.FakturaID = Post.FakturaID WHERE ") +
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
