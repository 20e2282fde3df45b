#include "faktura/links/Pristilbud.h"

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"

namespace pristilbud {
namespace {

int kolonne(const data::ResultSet& rs, const char* name) {
  for (int c = 0; c < rs.columns.size(); ++c)
    if (rs.columns[c].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return c;
  throw data::DbError(QStringLiteral("Finner ikke feltet %1.").arg(QLatin1String(name)).toStdString());
}

QVariant felt(const data::ResultSet& rs, int row, const char* name) { return rs.rows[row][kolonne(rs, name)]; }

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

  // Only the two columns a line takes: every value read costs, and a quote may have thousands.
  const data::ResultSet linjer = prisverk.query(
      QStringLiteral("SELECT varetekst, pris FROM pristilbud_detaljer WHERE id_pristilbud = :q"), {{"q", tilbudId}});
  data::BulkAppend linje(poster);
  data::keepingWhatWasStored(*poster.connection(), [&] {
    if (linjer.rows.isEmpty()) return;
    // The columns and fields by number, found once: none by name in every line.
    const int prisKolonne = kolonne(linjer, "pris"), tekst = kolonne(linjer, "varetekst");
    enum { Beskrivelse, Pris, Antall, Mva, MvaProsent, MvaType, SumUMva, MvaSum, VareSum, Felt };
    const char* const navn[Felt] = {"Beskrivelse", "Pris",    "Antall", "Mva",    "MvaProsent",
                                    "MvaType",     "SumUMva", "MvaSum", "VareSum"};
    int felt[Felt];
    for (int f = 0; f < Felt; ++f) felt[f] = linje.field(QString::fromLatin1(navn[f]));
    const QVariant en(1), mvaType(QStringLiteral("3")), satsen(sats);
    for (const QVector<QVariant>& rad : linjer.rows) {
      const double pris = rad[prisKolonne].toDouble();
      const double mva = pris * sats * 0.01;
      linje.setValue(felt[Beskrivelse], rad[tekst].toString());
      linje.setValue(felt[Pris], pris);
      linje.setValue(felt[Antall], en);
      linje.setValue(felt[Mva], satsen);
      // The rate the invoice window and the printout show for the line.
      linje.setValue(felt[MvaProsent], satsen);
      linje.setValue(felt[MvaType], mvaType);
      // Kept as computed, not brought to øre as the line editor does.
      linje.setValue(felt[SumUMva], pris);
      linje.setValue(felt[MvaSum], mva);
      linje.setValue(felt[VareSum], pris + mva);
      linje.post();
    }
  });
  return Utfall::Importert;
}

}  // namespace pristilbud
