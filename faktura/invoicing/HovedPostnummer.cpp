/*
 * Reads, checks and imports the postal-code file, and looks codes up in the table it fills. A
 * file's text is split into lines, each cut into code and place at its TABs. The import then wipes
 * `Poststed` and stores the version line and every row inside one transaction. The start-up
 * compares the stored version line with the file's to decide whether to import. Typed codes and
 * imported codes both become plain numbers, so a lookup of "0150" finds the row stored as 150.
 */
#include "faktura/invoicing/HovedPostnummer.h"

#include "faktura/invoicing/Fakturautils.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/machine/textcodec.h"

namespace hoved {
namespace {

// The `SetSystemValue` key under which the imported file's version line is kept.
const QString kVersionKey = QStringLiteral("PostNrTabell");
// The width of the table's place-name column.
constexpr qsizetype kPoststedBredde = 50;

// The code of a line as its number: one to nine ASCII digits, none for anything else.
std::optional<int> somTall(QStringView text) {
  // Nine digits at most keep the value within int: 999999999 fits, while ten digits could
  // overflow.
  if (text.isEmpty() || text.size() > 9) return std::nullopt;
  int number = 0;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c.unicode() - u'0');
  }
  return number;
}

}  // namespace

std::optional<qint64> PostnummerSomTall(const QString& tekst) {
  const QString t = tekst.trimmed();
  if (t.isEmpty()) return std::nullopt;
  for (const QChar c : t)
    if (c < u'0' || c > u'9') return std::nullopt;
  qsizetype forste = 0;
  while (forste < t.size() - 1 && t[forste] == u'0') ++forste;
  // Counted after the leading zeros are dropped, so "0000123456789" (nine significant digits) is
  // still accepted.
  if (t.size() - forste > 9) return std::nullopt;
  return t.mid(forste).toLongLong();
}

std::optional<QString> FinnPoststed(data::Dataset& adoqPoststed, const QString& postnr) {
  const auto nummer = PostnummerSomTall(postnr);
  if (!nummer) return std::nullopt;
  // The query is closed and given its SQL each time, so any earlier statement the caller's dataset
  // held is replaced.
  adoqPoststed.close();
  adoqPoststed.setSql(QStringLiteral("SELECT Postnr, Poststed FROM Poststed WHERE Postnr = :Postnr"));
  // Bound as a number, which matches the integers the import writes.
  adoqPoststed.setParam(QStringLiteral("Postnr"), *nummer);
  adoqPoststed.open();
  if (adoqPoststed.isEmpty()) return std::nullopt;
  return adoqPoststed.fieldByName(QStringLiteral("Poststed")).asString();
}

namespace {

// DelPostnummerLinje's parts of the line itself.
struct Deler {
  // Views into the line: nothing is copied until a caller needs a QString.
  QStringView postnr, poststed;
};

Deler del(QStringView line) {
  const QChar* c = line.data();
  const qsizetype n = line.size();
  qsizetype first = 0;
  while (first < n && c[first] != u'\t') ++first;
  // A line without any TAB yields an empty code and place, which the import rejects as an invalid
  // code.
  if (first == n) return {};
  Deler out{line.left(first), {}};
  qsizetype second = first + 1;
  while (second < n - 1 && c[second] != u'\t') ++second;
  if (second < n - 1) out.poststed = line.mid(first + 1, second - first - 1);
  return out;
}

}  // namespace

PostnummerLinje DelPostnummerLinje(const QString& line) {
  const Deler deler = del(line);
  return {deler.postnr.toString(), deler.poststed.toString()};
}

bool ErVersjonslinje(const QString& line) { return line.startsWith(QStringLiteral("#Postnummer")); }

std::optional<double> PostnummerVersjon(const QString& line) {
  // Characters 13 to 15 only, so a version such as "10.25" is read as "10.".
  QString text = line.mid(12, 3).trimmed();
  text.replace(u',', u'.');
  bool ok = false;
  const double v = text.toDouble(&ok);  // QString::toDouble is locale-independent
  return ok ? std::optional<double>(v) : std::nullopt;
}

bool SkalImportere(const QString& storedLine, const QString& fileFirstLine) {
  if (storedLine.isEmpty()) return true;
  const auto fileVersion = PostnummerVersjon(fileFirstLine);
  // A stored table is kept when the file has no version number that can be read.
  if (!fileVersion) return false;
  const auto stored = PostnummerVersjon(storedLine);
  return !stored || *stored < *fileVersion;
}

QString LesPostnummerTekst(const QString& path) {
  try {
    return machine::readText(path);
  } catch (const std::runtime_error& e) {
    // Read failures reach the caller as PostnummerFeil, the one type whose message is shown to the
    // user.
    throw PostnummerFeil(e.what());
  }
}

QStringList LesPostnummerFil(const QString& path) { return machine::splitTextLines(LesPostnummerTekst(path)); }

void ImporterPostnummerLinjer(data::Connection& db, const QStringList& lines,
                              const std::function<void(int)>& progress) {
  // The views point into `lines`, which lives for the whole call.
  ImporterPostnummerLinjer(db, QList<QStringView>(lines.begin(), lines.end()), progress);
}

void ImporterPostnummerLinjer(data::Connection& db, const QList<QStringView>& lines,
                              const std::function<void(int)>& progress) {
  // Without the commit below, the delete, the version and the rows inserted so far are all undone.
  data::Transaction transaction(db);
  db.exec("DELETE FROM Poststed");
  qsizetype start = 0;
  if (!lines.isEmpty() && ErVersjonslinje(lines.front().toString())) {
    // Written inside the transaction, so a failed import also leaves the old version line in
    // place.
    SetSystemValue(db, kVersionKey, lines.front().toString());
    start = 1;
  }
  const auto insert = db.prepare(QStringLiteral("INSERT INTO Poststed (Postnr, Poststed) VALUES (:postnr, :poststed)"));
  // The line is read in place: only the place is copied, into the row's values, which are reused.
  // Neighbouring codes mostly share their place: it is copied once for them.
  QVector<QVariant> values(2);
  QString sted;
  for (qsizetype i = start; i < lines.size(); ++i) {
    const QStringView line = lines[i];
    // Blank lines are skipped, but they still advance the line number used in messages and
    // progress.
    if (!line.trimmed().isEmpty()) {
      const Deler row = del(line);
      const std::optional<int> postnr = somTall(row.postnr);
      if (!postnr)
        throw PostnummerFeil(QStringLiteral("Linje %1 har ikke et gyldig postnummer: «%2».")
                                 .arg(i + 1)
                                 .arg(line.left(40).toString().replace(u'\t', u' '))
                                 .toStdString());
      if (row.poststed.size() > kPoststedBredde)
        throw PostnummerFeil(QStringLiteral("Linje %1 har et poststed lengre enn %2 tegn.")
                                 .arg(i + 1)
                                 .arg(kPoststedBredde)
                                 .toStdString());
      values[0].setValue(*postnr);
      // Copied only when the place changes, so a run of codes with the same place shares one
      // string.
      if (row.poststed != sted) sted = row.poststed.toString();
      values[1].setValue(sted);
      insert->run(values);
    }
    // Reports the index in the whole file: a version line and three rows give 2, 3 and 4.
    if (progress) progress(int(i + 1));
  }
  transaction.commit();
}

void MerkPostnummerVersjon(data::Connection& db, const QStringList& lines) {
  // A file without a version line leaves nothing to record.
  if (lines.isEmpty() || !ErVersjonslinje(lines.front())) return;
  try {
    SetSystemValue(db, kVersionKey, lines.front());
  } catch (const data::DbError&) {
    // A version line too long to store: the start-up will try the file again.
  }
}

}  // namespace hoved
