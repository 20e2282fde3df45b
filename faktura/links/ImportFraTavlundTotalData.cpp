/*
 * Reads Tavlund Total's companies, the project ids of a company and each project's number, name
 * and status, each with its own query on the given connection.
 */
#include "faktura/links/ImportFraTavlundTotalData.h"

namespace prosjektleser {

QVector<TotalBedrift> LesBedrifter(data::Connection& db) {
  // The inner join leaves out any company whose contact row is missing.
  const data::ResultSet rs =
      db.query(QStringLiteral("SELECT bedrift.bedrift_id, kontakt.navn FROM bedrift INNER JOIN kontakt ON "
                              "bedrift.kontakt_id = kontakt.kontakt_id"));
  QVector<TotalBedrift> bedrifter;
  for (const auto& rad : rs.rows) bedrifter.append({rad.value(0).toInt(), rad.value(1).toString()});
  return bedrifter;
}

QVector<int> ProsjekterForBedrift(data::Connection& db, int bedriftId) {
  const data::ResultSet rs =
      db.query(QStringLiteral("SELECT entitet_id FROM entitet_register "
                              "WHERE eier_type = 'P' AND entitet_navn = 'prosjekt' AND eier_id = :bedrift"),
               {{QStringLiteral("bedrift"), bedriftId}});
  QVector<int> ider;
  for (const auto& rad : rs.rows) ider << rad.value(0).toInt();
  return ider;
}

TotalProsjekt LesProsjekt(data::Connection& db, int entitetId) {
  // Looks up one named field of the entity; when several rows match, the first one's verdi is
  // taken.
  const auto felt = [&](const char* navn) {
    const data::ResultSet rs =
        db.query(QStringLiteral("SELECT navn, verdi FROM felt WHERE navn = :navn AND entitet_id = :entitet"),
                 {{QStringLiteral("navn"), QString::fromLatin1(navn)}, {QStringLiteral("entitet"), entitetId}});
    return rs.rows.isEmpty() ? QString() : rs.rows.front().value(1).toString();
  };
  // Three queries per project, each bound by field name and entity id.
  TotalProsjekt p;
  p.entitetId = entitetId;
  p.navn = felt("navn");
  p.status = felt("prosjektstatus");
  p.nummer = felt("nummer");
  return p;
}

}  // namespace prosjektleser
