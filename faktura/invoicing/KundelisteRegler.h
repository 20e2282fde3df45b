#pragma once
// The customer picker's logic without the window: the list of the company's customers, its
// search and sort, and the copying of the chosen customer into a voucher.
#include <QString>
#include <QStringList>

#include "faktura/invoicing/Varesok.h"

namespace data {
class Dataset;
}

namespace kundeliste {

inline const QString kKundelisteSql = QStringLiteral("SELECT * FROM Kunde ORDER BY kunde");

// The search looks in the name first, then in the customer number.
inline const QStringList kSokefelter = {QStringLiteral("Kunde"), QStringLiteral("KundeNr")};

// The title-click sort over the grid's columns of table kunde.
vareliste::Sortering Sortering();

// Puts the chosen customer (the current row of `kunde`) into the voucher, left in edit mode:
// number, name, addresses, postal code and place always; the reference only when it is not
// blank, the payment terms only when they are not empty.
void FyllBilag(data::Dataset& bilag, const data::Dataset& kunde);

}  // namespace kundeliste
