/*
 * Builds the voucher search in three steps: Kolonne names the column for the chosen field, Monster
 * wraps the typed text in wildcards by mode, and SokSql splices only that fixed column name into
 * the statement while the pattern stays bound.
 */
#include "faktura/invoicing/Bilagssok.h"

namespace bilagssok {

QString Kolonne(Felt felt) {
  switch (felt) {
    case Felt::KundeNr: return QStringLiteral("KundeNr");
    case Felt::Kunde: return QStringLiteral("Kunde");
    case Felt::FakturaNr: break;
  }
  // Any value the switch does not name also searches by invoice number.
  return QStringLiteral("FakturaNr");
}

QString Monster(const QString& modus, const QString& tekst) {
  if (modus == QLatin1String("Begynner med")) return tekst + u'%';
  if (modus == QLatin1String("Inneholder")) return u'%' + tekst + u'%';
  return tekst;
}

QString SokSql(Felt felt) {
  return QStringLiteral("SELECT *, CASE WHEN SkrevetUt THEN 'Ja' ELSE 'Nei' END AS Fakturert FROM Devared WHERE ") +
         Kolonne(felt) + QStringLiteral(" LIKE :monster ORDER BY FakturaNr");
}

}  // namespace bilagssok
