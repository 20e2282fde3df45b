#pragma once
// Material and price lists of the calculation program ("*.tlm", "*.tlp"): two heading lines, one
// item a line, a closing line; each item becomes a line of the current voucher at 24 % VAT.
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace data {
class Dataset;
}

namespace kalkyle {

inline const QString kMateriallisteFilter = QStringLiteral("TL Kalk. materialliste (*.tlm)|*.TLM");
inline const QString kPrislisteFilter = QStringLiteral("TL Kalk. priser (*.tlp)|*.TLP");

// The list's own VAT rate, whatever the company's.
inline constexpr double kMvaSats = 24;

// A line that is no item (too few fields, a quantity or price that is no number).
class Linjefeil : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Two decimals the list's way, in double precision: x / 0.01 to the nearest whole number (ties
// to even), times 0.01.
double ToDesimaler(double x);

struct Vare {
  QString beskrivelse;
  double antall = 0;
  QString enhet;
  double pris = 0;
  double sumUMva = 0, mvaSum = 0, vareSum = 0;
};

// "description; quantity; unit; price;" with the quantity and price in the locale's form; the unit
// field loses its last six characters. Whatever follows the fourth ";" is ignored.
Vare LesVare(const QString& line);

// Appends the items (the third to the second-to-last line) to the voucher's lines with the
// voucher's `FakturaID`, stored in one transaction and shown once at the end. Stops at the first
// line that is no item; the lines before stay. Answers the number of lines stored.
int ImporterVarer(data::Dataset& poster, qint64 fakturaId, const QStringList& lines);

}  // namespace kalkyle
