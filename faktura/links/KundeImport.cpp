#include "faktura/links/KundeImport.h"

#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/machine/textcodec.h"

namespace kundeimport {
namespace {

constexpr int kAntallFelt = 11;

const char* const kKolonner[kAntallFelt] = {"KundeNr", "Kunde", "Adresse1", "Adresse2",  "PostNr", "Sted",
                                            "Telefon", "Faks",  "Email",    "OrgNummer", "Mobil"};

bool erBlank(QStringView line) { return machine::trimControls(line).isEmpty(); }

// Calls `field` with each field of the line in turn, as DelFelt splits them: a part of the line,
// or a quoted field's text unquoted into `scratch` (valid until the next field).
template <class OnField>
void forEachField(QStringView line, QString& scratch, OnField&& field) {
  const qsizetype n = line.size();
  // Fields are short: a plain loop finds their ends sooner than a search call.
  const auto next = [&](qsizetype from, char16_t c) {
    while (from < n && line[from] != c) ++from;
    return from;
  };
  qsizetype i = 0;
  while (i < n) {
    qsizetype end = 0;
    if (line[i] == u'"') {
      scratch.resize(0);
      ++i;
      while (i < n) {
        const qsizetype quote = next(i, u'"');
        scratch += line.sliced(i, quote - i);
        i = quote;
        if (quote == n) break;
        if (quote + 1 < n && line[quote + 1] == u'"') {
          scratch += u'"';
          i = quote + 2;
          continue;
        }
        i = quote + 1;
        break;
      }
      end = next(i, u';');
      scratch += line.sliced(i, end - i);
      field(QStringView(scratch));
    } else {
      end = next(i, u';');
      field(line.sliced(i, end - i));
    }
    i = end;
    if (i < n) {  // at a ";"
      ++i;
      if (i == n) field(QStringView());
    }
  }
}

std::optional<int> importer(data::Dataset& tblKunder, const QList<QStringView>& lines, int bedriftId) {
  data::BulkAppend kunde(tblKunder);
  // The columns are found once, at the first customer.
  int bedrift = -1;
  int kolonne[kAntallFelt];
  // A line's fields, trimmed: read in place, copied once into these strings, which the next line
  // fills again (the row holds them no longer once posted).
  QString felt[kAntallFelt];
  QString scratch;
  int antall = 0;
  for (qsizetype index = 0; index < lines.size(); ++index) {
    const QStringView line = lines[index];
    if (erBlank(line)) continue;
    int antallFelt = 0;
    forEachField(line, scratch, [&](QStringView field) {
      if (antallFelt < kAntallFelt) {
        const QStringView trimmed = machine::trimControls(field);
        felt[antallFelt].setUnicode(trimmed.constData(), trimmed.size());
      }
      ++antallFelt;
    });
    if (index == 0 && antallFelt != kAntallFelt) return std::nullopt;
    if (antallFelt > kAntallFelt)
      throw Importfeil(QStringLiteral("Linje %1 i importfilen har %2 felt. En kunde har høyst %3 felt.")
                           .arg(index + 1)
                           .arg(antallFelt)
                           .arg(kAntallFelt)
                           .toStdString());
    try {
      if (bedrift < 0) {
        bedrift = kunde.field(QStringLiteral("BedriftID"));
        for (int f = 0; f < kAntallFelt; ++f) kolonne[f] = kunde.field(QString::fromLatin1(kKolonner[f]));
      }
      kunde.setValue(bedrift, bedriftId);
      for (int f = 0; f < antallFelt; ++f) kunde.setAsString(kolonne[f], felt[f]);
      kunde.post();
    } catch (...) {
      // A row the file could not fill is not left for the next post to store.
      kunde.cancel();
      throw;
    }
    ++antall;
  }
  return antall;
}

}  // namespace

QStringList DelFelt(const QString& line) {
  QStringList fields;
  QString scratch;
  forEachField(line, scratch, [&](QStringView field) { fields << field.toString(); });
  return fields;
}

std::optional<int> ImporterKunder(data::Dataset& tblKunder, const QStringList& lines, int bedriftId) {
  return ImporterKunder(tblKunder, QList<QStringView>(lines.begin(), lines.end()), bedriftId);
}

std::optional<int> ImporterKunder(data::Dataset& tblKunder, const QList<QStringView>& lines, int bedriftId) {
  // One transaction for the file instead of one a customer: a large file is stored in a moment.
  data::Transaction transaction(*tblKunder.connection());
  try {
    const auto antall = importer(tblKunder, lines, bedriftId);
    transaction.commit();
    return antall;
  } catch (...) {
    // The customers before the line that failed stay, as when each was stored on its own.
    try {
      transaction.commit();
    } catch (...) {
    }
    throw;
  }
}

QString Oppsummering(int antall) {
  return QStringLiteral("Importen er ferdig.\n") + QString::number(antall) + QStringLiteral(" kunder ble importert");
}

}  // namespace kundeimport
