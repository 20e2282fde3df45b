#pragma once
// A price quote of Tavlund Prisverk into the current voucher: the quote's customer into the
// voucher header and each quote line as a voucher line, the sums kept as computed.
#include <QString>
#include <QVector>

namespace data {
class Connection;
class Dataset;
}  // namespace data

namespace pristilbud {

// The refusal of a printed voucher, as the voucher commands give it.
inline const QString kSkrevetUt = QStringLiteral(
    "Fakturaen er skrevet ut, og kan derfor ikke endres.\nOm den er feil, kan du kreditere denne, og lage en ny "
    "faktura.");

enum class Utfall {
  Importert,     // the first quote of the project is in the voucher
  IngenTilbud,   // the project has no quote: nothing changed
  IngenFaktura,  // no voucher is shown: nothing changed
  SkrevetUt,     // the voucher is printed: nothing changed
};

// Writes the project's first quote (in the server's order) into the current row of `faktura` and
// stores it, then appends its lines to `poster` (the voucher's lines, a detail of `faktura`),
// stored in one transaction and shown once at the end. A failure stops it at its line: the lines
// before stay.
Utfall ImporterTilbud(data::Connection& prisverk, const QString& prosjektId, data::Dataset& faktura,
                      data::Dataset& poster);

}  // namespace pristilbud
