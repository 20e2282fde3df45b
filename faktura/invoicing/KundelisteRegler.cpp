/*
 * The picker's rules apart from its window: the sort over its five grid columns, and the copy of
 * one customer row into a voucher's fields.
 */
#include "faktura/invoicing/KundelisteRegler.h"

#include "platform/data/dataset.h"

namespace kundeliste {

vareliste::Sortering Sortering() {
  return vareliste::Sortering(QStringLiteral("kunde"), {"KundeNr", "Kunde", "Adresse1", "PostNr", "Sted"});
}

void FyllBilag(data::Dataset& bilag, const data::Dataset& kunde) {
  // edit() comes first so that every write lands in the voucher's edit buffer; posting is left to
  // the caller.
  bilag.edit();
  for (const char* felt : {"KundeNr", "Kunde", "Adresse1", "Adresse2", "PostNr", "Sted"})
    bilag.fieldByName(felt).setAsString(kunde.fieldByName(felt).asString());
  const QString referanse = kunde.fieldByName(QStringLiteral("Referanse")).asString();
  // A reference of spaces only counts as blank and leaves DeresRef as it was.
  if (!referanse.trimmed().isEmpty()) bilag.fieldByName(QStringLiteral("DeresRef")).setAsString(referanse);
  const QString betalingsbet = kunde.fieldByName(QStringLiteral("Betalingsbet")).asString();
  if (!betalingsbet.isEmpty()) bilag.fieldByName(QStringLiteral("BetalingsBet")).setAsString(betalingsbet);
}

}  // namespace kundeliste
