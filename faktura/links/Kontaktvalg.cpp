/*
 * Loads the contacts of one category into a dataset through a single parameterised join. It also
 * copies the current contact's number, name and address into a voucher's customer fields, but only
 * after every text has been checked against its field's width.
 */
#include "faktura/links/Kontaktvalg.h"

#include <QList>
#include <QPair>
#include <stdexcept>

#include "platform/data/dataset.h"

namespace kontaktvalg {

void VisKategori(data::Dataset& qryKunder, int kategoriId) {
  // The dataset is closed before its SQL and parameter change, and opened again once both are set.
  qryKunder.close();
  qryKunder.setSql(QStringLiteral(
      "SELECT * FROM kontakt INNER JOIN kontakt_kategori ON kontakt.kontakt_id = kontakt_kategori.kontakt_id "
      "WHERE kontakt_kategori.kategori_id = :kategori ORDER BY navn"));
  qryKunder.setParam(QStringLiteral("kategori"), kategoriId);
  qryKunder.open();
}

void FyllBilag(data::Dataset& bilag, const data::Dataset& kontakt) {
  const auto fra = [&](const char* felt) { return kontakt.fieldByName(QString::fromLatin1(felt)).asString(); };
  const QList<QPair<QString, QString>> verdier = {
      {QStringLiteral("KundeNr"), fra("kundenr")},  {QStringLiteral("Kunde"), fra("navn")},
      {QStringLiteral("Adresse1"), fra("adresse")}, {QStringLiteral("Adresse2"), QString()},
      {QStringLiteral("PostNr"), fra("postnr")},    {QStringLiteral("Sted"), fra("poststed")},
  };
  // Tavlund Total's fields are wider than the voucher's: half a customer must not be written.
  for (const auto& [felt, tekst] : verdier) {
    const int bredde = bilag.fieldByName(felt).size();
    // A width of zero or less counts as no limit. For example, a field 30 wide and a 31-character
    // name throw a message that names the text, the field and the width.
    if (bredde > 0 && tekst.size() > bredde)
      throw std::runtime_error(QStringLiteral("«%1» er for lang for feltet %2 på fakturaen (høyst %3 tegn).")
                                   .arg(tekst, felt)
                                   .arg(bredde)
                                   .toStdString());
  }
  // Edit begins only after all six checks pass, so a refused contact leaves the voucher as it was.
  bilag.edit();
  for (const auto& [felt, tekst] : verdier) bilag.fieldByName(felt).setAsString(tekst);
}

}  // namespace kontaktvalg
