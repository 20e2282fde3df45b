#pragma once
// The amounts of an invoice line, to the øre: the two-decimal rounding R and the line's sum,
// discount and VAT computed with a 64-bit significand exactly as the amounts have always been.
#include <QString>
#include <QVariant>
#include <limits>
#include <optional>
#include <stdexcept>

// The amounts depend on x87 extended precision: every intermediate keeps a 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64, "line amounts need a 64-bit long double significand");
#ifdef __FAST_MATH__
#error "line amounts must not be built with fast-math"
#endif

namespace data {
class Dataset;
}

namespace linje {

// A price, quantity or discount text that is not a number.
class Tallfeil : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Two-decimal rounding: x divided by the double nearest 0.01 in extended precision, rounded to a
// whole number with ties to even, multiplied back by the same double, stored as a double.
// R(0.125) is 0.12 and R(0.025) is 0.03, because that double lies above 0.01.
double R(double x);

// A price, quantity or discount text in the locale's form (decimal comma, no grouping) into
// extended precision without passing through double; Tallfeil when it is not a number.
long double TekstTilTall(const QString& tekst);

// The VAT rate as typed, or none when it is not a number or is -1 (both refused).
std::optional<double> GyldigMvaSats(const QString& tekst);

// The texts of a product line as the editor holds them. An empty price, quantity or discount
// counts as "0"; a discount type other than "%" or "kr" gives no discount.
struct Varelinje {
  QString pris, antall, rabatt, rabattType;
  double sats = 0;
};

// The stored amounts of a line.
struct Belop {
  double sumUMva = 0, mvaSum = 0, vareSum = 0, mvaProsent = 0;
};

// sum = R(price × quantity); "%": sum − R(percentage × sum × 0.01), not rounded again;
// "kr": R(sum − amount); VAT = R(sum × rate × 0.01). Tallfeil for a text that is no number.
Belop Beregn(const Varelinje& linje);

// The mark of a text line in Post.FakturaNr, and its VareNr.
inline constexpr int kTekstlinjeNr = -9999;
inline const QString kTekstlinjeVareNr = QStringLiteral("-1");

// A text line carries its mark in two columns, and each reader goes by one of them: the line
// editor and the giro forms read FakturaNr, the invoice window's grid and the ledger read VareNr.
enum class Merke { FakturaNr, VareNr };
// Whether a line whose `merke` column holds `verdi` is a text line (an empty value is not).
bool ErTekstlinje(Merke merke, const QVariant& verdi);

// Writes a product line's amounts into the line being edited (the bound edits deliver the rest).
void SkrivBelop(data::Dataset& linje, const Belop& belop);
// Makes the line a text line: the mark, the text, all numbers 0. A text longer than the column
// is refused by the dataset, never stored cut.
void SkrivTekstlinje(data::Dataset& linje, const QString& tekst);

}  // namespace linje
