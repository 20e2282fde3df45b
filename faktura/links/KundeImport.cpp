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
  const QChar* text = line.constData();
  qsizetype i = 0;
  while (i < n) {
    QString field;
    bool quoted = false;
    if (text[i] == u'"') {
      quoted = true;
      ++i;
      while (i < n) {
        const qsizetype quote = line.indexOf(u'"', i);
        const qsizetype end = quote < 0 ? n : quote;
        field += QStringView(text + i, end - i);
        i = end;
        if (quote < 0) break;
        if (quote + 1 < n && text[quote + 1] == u'"') {
          field += u'"';
          i = quote + 2;
          continue;
        }
        i = quote + 1;
        break;
      }
    }
    qsizetype end = line.indexOf(u';', i);
    if (end < 0) end = n;
    // An unquoted field is a part of the line, taken whole.
    if (quoted)
      field += QStringView(text + i, end - i);
    else
      field = line.mid(i, end - i);
    fields << field;
    i = end;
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
  // The columns are found once, at the first customer.
  int bedrift = -1;
  int kolonne[kAntallFelt];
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
      if (bedrift < 0) {
        bedrift = kunde.field(QStringLiteral("BedriftID"));
        for (int f = 0; f < kAntallFelt; ++f) kolonne[f] = kunde.field(QString::fromLatin1(kKolonner[f]));
      }
      kunde.setValue(bedrift, bedriftId);
      for (qsizetype f = 0; f < fields.size(); ++f) kunde.setAsString(kolonne[f], machine::trimControls(fields[f]));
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
