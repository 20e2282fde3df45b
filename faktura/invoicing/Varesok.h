#pragma once
// The product picker's logic without the window: the find-next search over the product list,
// the title-click sort and the filling of a line from the chosen product.
#include <QString>
#include <QStringList>

namespace data {
class Dataset;
}

namespace vareliste {

// Capitals for a to z only; æ, ø, å and every other letter stay as they are.
QString AsciiStore(const QString& tekst);

enum class Sokeresultat {
  Funnet,      // the list stands on the next row that holds the text
  IkkeFunnet,  // no row after the selected one holds it: the list stands on its first row
  Ingenting,   // the list stood past its last row: nothing moved
};

// Find next: from the row after the current one, the first whose Beskrivelse or VareNr contains
// the text (compared after AsciiStore). An empty text matches nothing.
Sokeresultat FinnNeste(data::Dataset& varer, const QString& tekst);
// The same over any list: a row matches when one of `felter`, in that order, contains the text.
Sokeresultat FinnNeste(data::Dataset& rader, const QString& tekst, const QStringList& felter);

// "'" + text + "' ikke funnet."
inline QString IkkeFunnetTekst(const QString& tekst) {
  return QStringLiteral("'") + tekst + QStringLiteral("' ikke funnet.");
}

// The sort of the list: each title click turns the direction and sorts by the clicked field.
class Sortering {
 public:
  // The product list: table vare and its columns.
  Sortering();
  // Another list: its table and the columns a click may sort by.
  Sortering(const QString& tabell, const QStringList& felter);
  // The statement for a click on `felt`, one of the list's columns; the direction turns first.
  QString Klikk(const QString& felt);
  const QString& Retning() const { return retning_; }

 private:
  QString tabell_;
  QStringList felter_;
  QString retning_ = QStringLiteral("ASC");
};

// The search button of a picker: find next, and "'text' ikke funnet." when nothing after the
// selected row holds the text.
void SokNeste(data::Dataset& liste, const QString& tekst, const QStringList& felter);

// A title click of a picker: the list reopened with the statement the click gives.
void Sorter(data::Dataset& liste, Sortering& sortering, const QString& felt);

inline const QString kVarelisteSql = QStringLiteral("SELECT * FROM vare ORDER BY Beskrivelse");

// Puts the chosen product (the current row of `vare`) into the line: VareNr, Beskrivelse and
// Enhet as text, Pris and the product's MvaProsent (as Mva) as numbers, Antall 1.
void FyllLinje(data::Dataset& linje, const data::Dataset& vare);

}  // namespace vareliste
