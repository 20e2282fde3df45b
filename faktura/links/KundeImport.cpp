#include "faktura/links/KundeImport.h"

#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/machine/textcodec.h"

namespace kundeimport {
namespace {

constexpr int kAntallFelt = 11;

const char* const kKolonner[kAntallFelt] = {"KundeNr", "Kunde", "Adresse1", "Adresse2",  "PostNr", "Sted",
                                            "Telefon", "Faks",  "Email",    "OrgNummer", "Mobil"};

bool erBlank(const QString& line) { return machine::trimControls(line).isEmpty(); }

}  // namespace

QStringList DelFelt(const QString& line) {
  QStringList fields;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    QString field;
    if (line[i] == u'"') {
      ++i;
      while (i < n) {
        if (line[i] == u'"') {
          if (i + 1 < n && line[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
    }
    while (i < n && line[i] != u';') field += line[i++];
    fields << field;
    if (i < n) {  // at a ";"
      ++i;
      if (i == n) fields << QString();
    }
  }
  return fields;
}

namespace {

std::optional<int> importer(data::Dataset& tblKunder, const QStringList& lines, int bedriftId) {
  data::BulkAppend kunde(tblKunder);
  int antall = 0;
  for (qsizetype index = 0; index < lines.size(); ++index) {
    const QString& line = lines[index];
    if (erBlank(line)) continue;
    const QStringList fields = DelFelt(line);
    if (index == 0 && fields.size() != kAntallFelt) return std::nullopt;
    if (fields.size() > kAntallFelt)
      throw Importfeil(QStringLiteral("Linje %1 i importfilen har %2 felt. En kunde har høyst %3 felt.")
                           .arg(index + 1)
                           .arg(fields.size())
                           .arg(kAntallFelt)
                           .toStdString());
    try {
      kunde.setValue(QStringLiteral("BedriftID"), bedriftId);
      for (qsizetype f = 0; f < fields.size(); ++f)
        kunde.setAsString(QString::fromLatin1(kKolonner[f]), machine::trimControls(fields[f]));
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

std::optional<int> ImporterKunder(data::Dataset& tblKunder, const QStringList& lines, int bedriftId) {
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
