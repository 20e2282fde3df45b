#pragma once
// What a customer picker writes into: the invoice window's current voucher, while the window
// lets it be changed.
#include <QString>
#include <functional>

namespace data {
class Dataset;
}

struct Kundemottak {
  data::Dataset* bilag = nullptr;                 // the current voucher (the invoice window's `dsFaktura`)
  std::function<bool()> kanEndres;                // the invoice window is in its edit state
  std::function<void()> forfallEtterBetingelser;  // the due date from the terms shown
};

// A voucher shown read-only may have been printed: no picker changes it.
inline const QString kBilagKanIkkeEndres =
    QStringLiteral("Bilaget kan ikke endres nå. Velg «Endre faktura» før du henter kunde.");

// True when the picker may write; otherwise the user is told why and nothing is written.
bool KanHenteKunde(const Kundemottak& mottak);
