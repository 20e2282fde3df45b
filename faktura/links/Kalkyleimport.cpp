/*
 * Parses the calculation program's item lines into quantity, unit, price and VAT sums, and appends
 * them as lines of a voucher. LesVare splits one line and rounds its numbers with ToDesimaler.
 * ImporterVarer runs it over the item lines and writes each result through one bulk append on the
 * voucher's lines dataset.
 */
#include "faktura/links/Kalkyleimport.h"

#include <cmath>

#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/machine/numberformat.h"
#include "platform/machine/textcodec.h"

namespace kalkyle {
namespace {

constexpr qsizetype kEnhetHale = 6;

double tall(const QString& text) {
  double value = 0;
  if (!machine::tryStrToFloat(text, value))
    throw Linjefeil(QStringLiteral("'%1' er ikke et tall.").arg(text).toStdString());
  return ToDesimaler(value);
}

}  // namespace

double ToDesimaler(double x) { return std::nearbyint(x / 0.01) * 0.01; }

Vare LesVare(const QString& line) {
  // The fields as views into the line: only what is kept becomes a string of its own.
  QStringView rest = machine::trimControls(QStringView(line));
  QStringView fields[4];
  // Each of the four fields must end with ';', so a line needs at least four semicolons.
  for (QStringView& field : fields) {
    const qsizetype end = rest.indexOf(u';');
    if (end < 0) throw Linjefeil(QStringLiteral("Linjen har for få felt: %1").arg(line).toStdString());
    field = rest.left(end);
    rest = machine::trimControls(rest.mid(end + 1));
  }
  Vare v;
  v.beskrivelse = machine::trimControls(fields[0]).toString();
  v.antall = tall(machine::trimControls(fields[1]).toString());
  // A unit field of six characters or fewer becomes empty: "stk" has size 3, and left(0) gives "".
  v.enhet = machine::trimControls(fields[2].left(std::max<qsizetype>(0, fields[2].size() - kEnhetHale))).toString();
  v.pris = tall(machine::trimControls(fields[3]).toString());
  // Example: quantity 3 and price 19.99 give sumUMva 59.97, mvaSum 59.97 * 24 * 0.01 = 14.3928
  // rounded to 14.39, and vareSum 74.36, which is not rounded again.
  v.sumUMva = ToDesimaler(v.antall * v.pris);
  v.mvaSum = ToDesimaler(v.sumUMva * kMvaSats * 0.01);
  v.vareSum = v.sumUMva + v.mvaSum;
  return v;
}

int ImporterVarer(data::Dataset& poster, qint64 fakturaId, const QStringList& lines) {
  data::BulkAppend linje(poster);
  return data::keepingWhatWasStored(*poster.connection(), [&] {
    // The fields by number, found at the first line: none by name in every line.
    enum { FakturaID, Beskrivelse, Antall, Enhet, Pris, MvaType, Mva, MvaProsent, SumUMva, MvaSum, VareSum, Felt };
    int felt[Felt] = {};
    const QString mvaType = QStringLiteral("3");
    int antall = 0;
    // Skips the two heading lines and the last line: five lines give items at i = 2 and 3, and
    // fewer than four lines give none and a result of 0.
    for (qsizetype i = 2; i + 1 < lines.size(); ++i) {
      Vare v;
      try {
        v = LesVare(lines[i]);
      } catch (const Linjefeil& e) {
        // The line number counts from 1, the index plus one.
        throw Linjefeil(QStringLiteral("Linje %1: %2").arg(i + 1).arg(QString::fromUtf8(e.what())).toStdString());
      }
      // Looked up once the first item has parsed, so a list without items never looks up fields.
      if (antall == 0) {
        const char* const navn[Felt] = {"FakturaID", "Beskrivelse", "Antall",  "Enhet",  "Pris",   "MvaType",
                                        "Mva",       "MvaProsent",  "SumUMva", "MvaSum", "VareSum"};
        for (int f = 0; f < Felt; ++f) felt[f] = linje.field(QString::fromLatin1(navn[f]));
      }
      linje.setValue(felt[FakturaID], fakturaId);
      linje.setValue(felt[Beskrivelse], v.beskrivelse);
      linje.setValue(felt[Antall], v.antall);
      linje.setValue(felt[Enhet], v.enhet);
      linje.setValue(felt[Pris], v.pris);
      linje.setValue(felt[MvaType], mvaType);
      linje.setValue(felt[Mva], kMvaSats);
      // The rate the invoice window and the printout show for the line.
      linje.setValue(felt[MvaProsent], kMvaSats);
      linje.setValue(felt[SumUMva], v.sumUMva);
      linje.setValue(felt[MvaSum], v.mvaSum);
      linje.setValue(felt[VareSum], v.vareSum);
      linje.post();
      ++antall;
    }
    return antall;
  });
}

}  // namespace kalkyle
