#pragma once
// What the invoice list remembers between openings in the current user's registry: its sort
// column and direction, the position of the chosen year and the line that was current.
#include <QString>

namespace fakturaliste {

inline const QString kInnstillingsnokkel = QStringLiteral("Software\\Tavlund\\Devared\\Settings");

struct Tilstand {
  int sortKolonne = 0;  // "Fakturaliste_SortCol", 0-9
  int sortRetning = 0;  // "Fakturaliste_SortDir", 0 ascending, 1 descending
  int aarIndeks = -1;   // "Fakturaliste_SelectedYear": a position in the year list, -1 for none
  int linje = 1;        // "Fakturaliste_SelectedLine": 1 is the first voucher row
};

// The year position and line (the key is made when missing). Defaults: the last of `antallAar`
// years and line 1. A missing value or a failure ends the reading; what was read stays.
void LesAarOgLinje(Tilstand& tilstand, int antallAar);
// The sort (the key is not made). Defaults 0 and 0, by the same rule.
void LesSortering(Tilstand& tilstand);
// All four values (the key is made when missing); failures are ignored.
void Skriv(const Tilstand& tilstand);

}  // namespace fakturaliste
