/*
 * Line arithmetic in long double. Texts are parsed straight into extended precision, every product
 * is rounded with R, and the results are narrowed to doubles for storage. Beside it stand the
 * writers that put a line's amounts, or a text line's mark and zeros, into the line dataset being
 * edited, and the test for a text line by either of its two marks.
 */
#include "faktura/invoicing/Linjebelop.h"

#include <cmath>

#include "platform/data/dataset.h"
#include "platform/machine/numberformat.h"

namespace linje {

namespace {

// The double nearest 0.01, taken into extended precision wherever it is used.
constexpr long double kHundredel = static_cast<long double>(0.01);

// An empty text is 0 without parsing; any other text goes through TekstTilTall and can throw
// Tallfeil.
long double tallEllerNull(const QString& tekst) { return tekst.isEmpty() ? 0.0L : TekstTilTall(tekst); }

}  // namespace

double R(double x) {
  // The division and the product are both done in long double; only the final product is narrowed
  // to a double.
  const long double q = static_cast<long double>(x) / kHundredel;
  const long double n = std::nearbyint(q);  // the default rounding mode: ties to even
  // + 0.0 turns a negative zero into zero: a zero amount carries no sign.
  return static_cast<double>(n * kHundredel) + 0.0;
}

long double TekstTilTall(const QString& tekst) {
  long double v = 0;
  if (!machine::tryStrToExtended(tekst, v))
    throw Tallfeil(QStringLiteral("«%1» er ikke et gyldig tall.").arg(tekst).toStdString());
  return v;
}

std::optional<double> GyldigMvaSats(const QString& tekst) {
  double v = 0;
  // -1 parses as a number but is refused like text that does not parse.
  if (!machine::tryStrToFloat(tekst, v) || v == -1) return std::nullopt;
  return v;
}

Belop Beregn(const Varelinje& linje) {
  const long double pris = tallEllerNull(linje.pris);
  const long double antall = tallEllerNull(linje.antall);
  const long double rabatt = tallEllerNull(linje.rabatt);
  const long double sats = linje.sats;

  double sum = R(static_cast<double>(pris * antall));
  if (linje.rabattType == QLatin1String("%")) {
    // The deduction is rounded, but the difference is not. For example, 200.00 at 12.5 % gives
    // R(25.0) = 25.00 and a sum of 175.00.
    const double fradrag = R(static_cast<double>(rabatt * sum * kHundredel));
    sum = static_cast<double>(static_cast<long double>(sum) - fradrag);
  } else if (linje.rabattType == QLatin1String("kr")) {
    // rabatt is long double, so sum − rabatt is taken in extended precision before R.
    sum = R(static_cast<double>(sum - rabatt));
  }
  const double mva = R(static_cast<double>(sum * sats * kHundredel));

  Belop b;
  b.mvaProsent = linje.sats;
  b.sumUMva = sum;
  b.mvaSum = mva;
  // The gross amount is the sum plus VAT in extended precision, with no further rounding.
  b.vareSum = static_cast<double>(static_cast<long double>(sum) + mva);
  return b;
}

void SkrivBelop(data::Dataset& linje, const Belop& belop) {
  linje.edit();
  linje.fieldByName("MvaProsent").setAsFloat(belop.mvaProsent);
  linje.fieldByName("SumUMva").setAsFloat(belop.sumUMva);
  linje.fieldByName("VareSum").setAsFloat(belop.vareSum);
  linje.fieldByName("MvaSum").setAsFloat(belop.mvaSum);
}

bool ErTekstlinje(Merke merke, const QVariant& verdi) {
  // The VareNr mark is compared as text. The FakturaNr mark is compared as a number, where an
  // empty value converts to 0 and so is not a text line.
  if (merke == Merke::VareNr) return verdi.toString() == kTekstlinjeVareNr;
  return verdi.toInt() == kTekstlinjeNr;
}

void SkrivTekstlinje(data::Dataset& linje, const QString& tekst) {
  linje.edit();
  linje.fieldByName("FakturaNr").setAsInteger(kTekstlinjeNr);
  linje.fieldByName("Beskrivelse").setAsString(tekst);
  // All seven number fields are zeroed.
  for (const char* felt : {"SumUMva", "VareSum", "Antall", "Pris", "Mva", "MvaSum", "MvaProsent"})
    linje.fieldByName(felt).setAsFloat(0);
  linje.fieldByName("VareNr").setAsString(kTekstlinjeVareNr);
}

}  // namespace linje
