#include "faktura/links/Pristilbud.h"

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"

namespace pristilbud {
namespace {

QVariant felt(const data::ResultSet& rs, int row, const char* name) {
  for (int c = 0; c < rs.columns.size(); ++c)
    if (rs.columns[c].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return rs.rows[row][c];
  throw data::DbError(QStringLiteral("Finner ikke feltet %1.").arg(QLatin1String(name)).toStdString());
}

}  // namespace

Utfall ImporterTilbud(data::Connection& prisverk, const QString& prosjektId, data::Dataset& faktura,
                      data::Dataset& poster) {
  if (!faktura.isActive() || faktura.isEmpty()) return Utfall::IngenFaktura;
  if (faktura.fieldByName(QStringLiteral("SkrevetUt")).asBoolean()) return Utfall::SkrevetUt;

  const data::ResultSet tilbud =
      prisverk.query(QStringLiteral("SELECT * FROM pristilbud WHERE id_prosjekt = :p"), {{"p", prosjektId}});
  if (tilbud.rows.isEmpty()) return Utfall::IngenTilbud;

  faktura.edit();
  const struct {
    const char* kolonne;
    const char* kilde;
  } kunde[] = {{"Kunde", "Kundenavn"},    {"Adresse1", "KundeAdresse"}, {"PostNr", "KundePostNr"},
               {"Sted", "KundePoststed"}, {"VorRef", "VarRef"},         {"DeresRef", "DeresRef"}};
  for (const auto& k : kunde)
    faktura.fieldByName(QString::fromLatin1(k.kolonne)).setAsString(felt(tilbud, 0, k.kilde).toString());
  const double sats = felt(tilbud, 0, "MvaSats").toDouble();
  const QString tilbudId = felt(tilbud, 0, "id_pristilbud").toString();
  // Stored before the lines: the post reads the voucher's lines again, while they are the few it
  // had, and the lines' own refresh is then the only read of them all.
  faktura.post();

  const data::ResultSet linjer =
      prisverk.query(QStringLiteral("SELECT * FROM pristilbud_detaljer WHERE id_pristilbud = :q"), {{"q", tilbudId}});
  data::BulkAppend linje(poster);
  data::keepingWhatWasStored(*poster.connection(), [&] {
    for (int r = 0; r < linjer.rows.size(); ++r) {
      const double pris = felt(linjer, r, "pris").toDouble();
      const double mva = pris * sats * 0.01;
      linje.setValue(QStringLiteral("Beskrivelse"), felt(linjer, r, "varetekst").toString());
      linje.setValue(QStringLiteral("Pris"), pris);
      linje.setValue(QStringLiteral("Antall"), 1);
      linje.setValue(QStringLiteral("Mva"), sats);
      // The rate the invoice window and the printout show for the line.
      linje.setValue(QStringLiteral("MvaProsent"), sats);
      linje.setValue(QStringLiteral("MvaType"), QStringLiteral("3"));
      // Kept as computed, not brought to øre as the line editor does.
      linje.setValue(QStringLiteral("SumUMva"), pris);
      linje.setValue(QStringLiteral("MvaSum"), mva);
      linje.setValue(QStringLiteral("VareSum"), pris + mva);
      linje.post();
    }
  });
  return Utfall::Importert;
}

}  // namespace pristilbud
