#pragma once
// The giro print offsets in "Devared.INI" of the data folder, section "Utskrift": whole
// millimetres, a positive "Vertikal" moving the giro fields down, a positive "Horisontal" right.
#include <QString>

struct Utskriftsjustering {
  int vertikal = 0;
  int horisontal = 0;
};

// "Devared.INI" in the data folder (the file's own letter case when it exists).
QString DevaredIniFil();

// A missing file or key reads 0; so does a value that is not a whole number.
Utskriftsjustering LesUtskriftsjustering(const QString& iniFil);
// As the giro forms read them: a value that is not a whole number throws (std::runtime_error).
Utskriftsjustering LesUtskriftsjusteringStrengt(const QString& iniFil);
// Writes both keys (the file is created when missing). Throws when it cannot be written.
void SkrivUtskriftsjustering(const QString& iniFil, const Utskriftsjustering& justering);
