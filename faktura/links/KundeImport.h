#pragma once
// Customers from a semicolon-separated text file: one customer a line, eleven fields in the
// order of the register (number, name, two address lines, postal code, place, telephone, fax,
// e-mail, organisation number, mobile).
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace data {
class Dataset;
}

namespace kundeimport {

inline const QString kUgyldigFil = QStringLiteral("Ikke gyldig importfil. Se hjelpefil for riktig format.");

// A line that cannot become a customer; the message is for the user.
class Importfeil : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fields of a line, split at every ";" (blanks around it belong to the fields). A field that
// begins with a double quote runs to the closing quote, a doubled quote inside it stands for one;
// what follows the closing quote up to the next ";" belongs to the field. A ";" at the end adds
// an empty field; an empty line has none. Fields are not trimmed here.
QStringList DelFelt(const QString& line);

// Appends one `Kunde` row per non-blank line to the open table `tblKunder`, each posted on its own
// through the data layer's bulk path.
// The first line (when it is not blank) must have exactly eleven fields, later lines at most
// eleven. Answers the number of customers stored, or none when the first line is invalid (nothing
// stored). Importfeil or the data layer's error stop it at that line; the rows before stay, and a
// begun row never does.
std::optional<int> ImporterKunder(data::Dataset& tblKunder, const QStringList& lines, int bedriftId);
// The same with the lines as parts of the file's text (machine::textLines).
std::optional<int> ImporterKunder(data::Dataset& tblKunder, const QList<QStringView>& lines, int bedriftId);

// "Importen er ferdig.\n3 kunder ble importert"
QString Oppsummering(int antall);

}  // namespace kundeimport
