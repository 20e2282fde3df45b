#pragma once
// The customer and product registers' logic without the windows: the number of the row created
// last, the duplicate check, the title-click sort, the product grid's cell search, and the
// voucher administration's one-step clean-up.
#include <QString>
#include <QStringList>

#include "faktura/invoicing/Varesok.h"

class QAbstractItemModel;
class QHeaderView;
class QTableView;

namespace data {
class Connection;
class Dataset;
class DatasetTableModel;
}  // namespace data

namespace registre {

// Which register: its table, key and number column.
struct Register {
  const char* tabell;
  const char* id;
  const char* nummer;
  const char* navn;  // the column a title click other than the first sorts by
};
inline constexpr Register Kunder{"Kunde", "KundeID", "KundeNr", "Kunde"};
inline constexpr Register Varer{"Vare", "VareID", "VareNr", "Beskrivelse"};

// The number of the row created last (highest key, over all companies); "" for an empty table.
QString ForrigeNummer(data::Connection& db, const Register& r);
inline QString ForrigeKundenummerTekst(const QString& nr) { return QStringLiteral("Forrige kundenummer: ") + nr; }
inline QString ForrigeVarenummerTekst(const QString& nr) { return QStringLiteral("Forrige varenummer: ") + nr; }

// Changes typed into the current row that are not posted yet.
bool HarEndringer(data::Dataset& ds);
// A register closing: unposted changes are posted or dropped as the user answers "Lagre endringer?".
void LagreVedLukking(data::Dataset& ds);
// The register grid's columns: every field of the open query in its order, the first two this
// wide and the name field, when given, as wide as a name of 40 characters; the grid stays on the
// query's current row.
void VisAlleFelter(QTableView* grid, data::DatasetTableModel* model, int bredde1, int bredde2,
                   const QString& navnefelt = {});

// The register grid: whole rows, resizable columns, a record indicator, and titles that take
// clicks (the header is returned for the sort handler).
QHeaderView* SettOppGrid(QTableView* grid, data::DatasetTableModel* model);

// True when two or more rows carry the number (trimmed of blanks); numbers compare without case.
bool ErDuplikat(data::Connection& db, const Register& r, const QString& nummer);
inline const QString kKundeDuplikat =
    QStringLiteral("OBS! Kundenummer eksisterer fra før. Du bør velge et annet kundenummer.");
inline const QString kVareDuplikat =
    QStringLiteral("OBS! Varenummer eksisterer fra før. Du bør belge et annet varenummer.");

// The customer search: from the row after the current one, the first whose Kunde or else KundeNr
// contains the text, a to z without regard to case.
inline vareliste::Sokeresultat FinnKunde(data::Dataset& kunder, const QString& tekst) {
  return vareliste::FinnNeste(kunder, tekst, {QStringLiteral("Kunde"), QStringLiteral("KundeNr")});
}

// Title clicks: each turns the direction ("DESC" first) and sorts by the number for the first
// column, else by the name.
class Sortering {
 public:
  explicit Sortering(const Register& r) : r_(r) {}
  QString Klikk(int kolonne);
  const QString& Retning() const { return retning_; }

 private:
  Register r_;
  QString retning_ = QStringLiteral("ASC");
};

// A cell of the product grid; (-1, -1) is none.
struct Celle {
  int kolonne = -1;
  int rad = -1;
  bool ingen() const { return rad < 0; }
  bool operator==(const Celle&) const = default;
};

// The grid's find-next: row by row, left to right, from the cell after `etter` (the first cell
// when none), the first cell whose text contains `tekst`, without regard to case (æ, ø and å as
// well as a to z). None
// when no cell after it holds the text, or the text is empty.
Celle FinnCelle(const QAbstractItemModel& grid, const QString& tekst, Celle etter);

// What "Utfør" deletes and the start values of the three number series, as typed.
struct Opprydding {
  bool bilag = false;
  bool varer = false;
  bool kunder = false;
  QString fakturaStart;
  QString purreStart;
  QString kreditnotaStart;
};

// Checks the three start values before anything runs (std::invalid_argument with the message to
// show), then deletes what is chosen and sets the company's series, in one transaction.
void Utfor(data::Connection& db, const Opprydding& valg);

// Deletes one voucher with its lines, whole or not at all.
void SlettBilag(data::Connection& db, qint64 fakturaId);

}  // namespace registre
