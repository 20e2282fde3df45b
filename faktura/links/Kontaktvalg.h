#pragma once
// The Tavlund Total customer picker's logic without the window: the contacts of one category and
// the chosen contact written into a voucher.
#include <QString>

namespace data {
class Dataset;
}

namespace kontaktvalg {

// The category the picker starts on.
inline const QString kStartKategori = QStringLiteral("Kunder");

// Gives `qryKunder` the contacts linked to the category, by name (a contact linked twice comes
// twice), and opens it.
void VisKategori(data::Dataset& qryKunder, int kategoriId);

// Writes the contact (the current row of `kontakt`) into the voucher's six customer fields, as
// text, with the second address line emptied; the voucher is left in edit mode, not posted. A text
// too long for its voucher field is refused before any field is written.
void FyllBilag(data::Dataset& bilag, const data::Dataset& kontakt);

}  // namespace kontaktvalg
