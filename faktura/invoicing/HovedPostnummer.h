#pragma once
// The postal-code table `Poststed` and its source "Postnummer.txt": one code and place a line,
// TAB-separated, Windows-1252, optionally led by a version line "#Postnummer 2.1".
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/data/connection.h"

namespace data {
class Dataset;
}

namespace hoved {

// A file or a line that cannot be imported; the message is for the user.
class PostnummerFeil : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PostnummerLinje {
  QString postnr;
  QString poststed;
};

// The code is the text before the first TAB; the place the text after it up to the second TAB,
// searched without the line's last character (no second TAB: an empty place).
PostnummerLinje DelPostnummerLinje(const QString& line);

bool ErVersjonslinje(const QString& line);
// The number in characters 13 to 15 ("2.1"), with "." or "," as decimal point whatever the locale.
std::optional<double> PostnummerVersjon(const QString& line);
// Whether a file whose first line is `fileFirstLine` is to be imported over the stored version
// line ("" when none is stored). An unreadable file version never replaces a stored table.
bool SkalImportere(const QString& storedLine, const QString& fileFirstLine);

// The file's lines, decoded as Windows-1252 (UTF-8 after a byte-order mark), without a trailing
// Ctrl-Z; PostnummerFeil when it cannot be read.
QStringList LesPostnummerFil(const QString& path);
// The same file's text whole, its lines to be taken with machine::textLines.
QString LesPostnummerTekst(const QString& path);

// A typed postal code as the number the table compares with: ASCII digits, blanks around them
// ignored, leading zeros as in a number ("0150" is 150). None for any other text, and for a number
// longer than the nine digits an import can store, which no row can hold.
std::optional<qint64> PostnummerSomTall(const QString& tekst);

// The place of a typed postal code, read with the caller's query `adoqPoststed` (left open on the
// row found); none when the text is no code or the table has no row for it. The invoice window,
// the customer register and the settings dialog look codes up alike.
std::optional<QString> FinnPoststed(data::Dataset& adoqPoststed, const QString& postnr);

// Replaces the table with the lines' data and stores a leading version line as "PostNrTabell",
// all in one transaction: on PostnummerFeil or data::DbError the table and version stay as they were.
// `progress` is told the number of lines done.
void ImporterPostnummerLinjer(data::Connection& db, const QStringList& lines,
                              const std::function<void(int)>& progress = {});
// The same with the lines as parts of the file's text.
void ImporterPostnummerLinjer(data::Connection& db, const QList<QStringView>& lines,
                              const std::function<void(int)>& progress = {});

// Stores the file's version line (when it has one) without importing: after a file that could
// not be imported, so that the start-up check does not try it again at every start.
void MerkPostnummerVersjon(data::Connection& db, const QStringList& lines);

}  // namespace hoved
