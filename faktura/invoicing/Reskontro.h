#pragma once
// The customer ledger without its window: which vouchers belong to the customer, their lines with
// the discount as one text, and the total excluding VAT of the product lines.
#include <QString>

namespace data {
class Dataset;
}

namespace reskontro {

// Makes `linjer` the lines of `bilag`'s current voucher, in the order they were written, with two
// calculated fields: `RabattTekst`, the discount's number directly followed by its kind ("10%",
// "50kr"), and `LinjeSum`, the line's sum excluding VAT, empty on a text line.
void KobleLinjer(data::Dataset& bilag, data::Dataset& linjer);

// Opens `bilag` on every voucher whose stored customer number and name both equal these (without
// regard to case, quotes only quotes), with `BetaltMerke` 1 when it is paid; then the lines.
void VisKunde(data::Dataset& bilag, data::Dataset& linjer, const QString& kundeNr, const QString& kunde);

// The sum excluding VAT of the product lines `linjer` holds (text lines do not count); 0 when none.
double Total(const data::Dataset& linjer);

}  // namespace reskontro
