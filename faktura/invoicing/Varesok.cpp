/*
 * Holds the picker logic that works straight on a data::Dataset: a find-next that moves the
 * dataset's cursor, a sort that builds a new statement from a fixed table and column list, and the
 * copy of a product row into a line. SokNeste and Sorter wrap FinnNeste and Sortering::Klikk for
 * the windows' buttons.
 */
#include "faktura/invoicing/Varesok.h"

#include <QStringList>
#include <stdexcept>

#include "platform/data/dataset.h"
#include "platform/ui/dialogs.h"

namespace vareliste {

QString AsciiStore(const QString& tekst) {
  QString s = tekst;
  for (QChar& c : s)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  return s;
}

Sokeresultat FinnNeste(data::Dataset& varer, const QString& tekst) {
  return FinnNeste(varer, tekst, {QStringLiteral("Beskrivelse"), QStringLiteral("VareNr")});
}

Sokeresultat FinnNeste(data::Dataset& rader, const QString& tekst, const QStringList& felter) {
  const QString sok = AsciiStore(tekst);
  auto holder = [&](const QString& felt) {
    // An empty search text makes every field test false, so the loop walks to its end and reports
    // IkkeFunnet with the list moved to its first row.
    return !sok.isEmpty() && AsciiStore(rader.fieldByName(felt).asString()).contains(sok);
  };
  for (;;) {
    if (rader.eof()) return Sokeresultat::Ingenting;
    rader.next();
    for (const QString& felt : felter)
      if (holder(felt)) return Sokeresultat::Funnet;
    // The move comes before this test, so the row the list stood on at the start is never checked.
    if (rader.recNo() == rader.recordCount() - 1) break;
  }
  rader.first();
  return Sokeresultat::IkkeFunnet;
}

void SokNeste(data::Dataset& liste, const QString& tekst, const QStringList& felter) {
  if (FinnNeste(liste, tekst, felter) == Sokeresultat::IkkeFunnet) ui::dialogs().message(IkkeFunnetTekst(tekst));
}

void Sorter(data::Dataset& liste, Sortering& sortering, const QString& felt) {
  const QString sql = sortering.Klikk(felt);
  liste.close();
  liste.setSql(sql);
  liste.open();
}

Sortering::Sortering() : Sortering(QStringLiteral("vare"), {"VareNr", "Beskrivelse", "Pris", "Mva", "Enhet"}) {}

Sortering::Sortering(const QString& tabell, const QStringList& felter) : tabell_(tabell), felter_(felter) {}

QString Sortering::Klikk(const QString& felt) {
  // Only the list's own columns: the name goes into the statement.
  const int i = felter_.indexOf(felt, 0);
  // This throws before the direction turns, so an unknown field leaves Retning unchanged.
  if (i < 0) throw std::invalid_argument("ukjent sorteringsfelt");
  // From the starting ASC, a first click on Pris gives "SELECT * FROM vare ORDER BY Pris DESC",
  // and the next click on any column gives ASC.
  retning_ = retning_ == QLatin1String("ASC") ? QStringLiteral("DESC") : QStringLiteral("ASC");
  return QStringLiteral("SELECT * FROM ") + tabell_ + QStringLiteral(" ORDER BY ") + felter_[i] + QLatin1Char(' ') +
         retning_;
}

void FyllLinje(data::Dataset& linje, const data::Dataset& vare) {
  // This only edits the line; nothing here posts it.
  linje.edit();
  for (const char* felt : {"VareNr", "Beskrivelse", "Enhet"})
    linje.fieldByName(felt).setValue(vare.fieldByName(felt).asString());
  linje.fieldByName("Pris").setAsFloat(vare.fieldByName("Pris").asFloat());
  linje.fieldByName("Mva").setAsFloat(vare.fieldByName("MvaProsent").asFloat());
  linje.fieldByName("Antall").setAsFloat(1);
}

}  // namespace vareliste
