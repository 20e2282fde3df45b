/*
 * Copies customer and product rows from another program's database into the invoice database's
 * `Kunde` and `Vare` tables. A `Kilde` reads the source file either through the Jet reader or as
 * SQLite, and `tabell` returns a whole table in one `ResultSet`. Each import then walks that
 * result with `Rad`, which finds a column by name in any letter case, and stores the row through
 * `leggTil`, which appends, fills and posts it. Rows are posted one by one, so a failing row stops
 * the import and the rows posted before it remain.
 */
#include "faktura/links/YrkesbuaImport.h"

#include "platform/data/dataset.h"
#include "platform/data/jet_file.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/paths.h"

namespace yrkesbua {
namespace {

// A view of row `row_` of a result set. It keeps only a reference, so the result set must outlive
// it, as the local `rs` of each import loop does.
class Rad {
 public:
  Rad(const data::ResultSet& rs, int row) : rs_(rs), row_(row) {}
  // A linear search over the column names, ignoring case, so "postnr" also finds "PostNr". A
  // missing column throws `DbError` naming it, which ends the whole import.
  QVariant verdi(const char* kolonne) const {
    for (int c = 0; c < rs_.columns.size(); ++c)
      if (rs_.columns[c].name.compare(QLatin1String(kolonne), Qt::CaseInsensitive) == 0) return rs_.rows[row_][c];
    throw data::DbError(QStringLiteral("Finner ikke feltet %1 i Yrkesbua Devareds database.")
                            .arg(QLatin1String(kolonne))
                            .toStdString());
  }
  QString tekst(const char* kolonne) const { return verdi(kolonne).toString(); }
  // A number as stored, or written with "." or "," as decimal separator; empty is NULL.
  QVariant tall(const char* kolonne) const {
    const QVariant v = verdi(kolonne);
    if (v.isNull()) return {};
    // Numbers stored as numbers come back as `double`, so `Pris` and `Mva` get one type whatever
    // the source column holds.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
      return v.toDouble();
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return {};
    bool ok = false;
    const double d = QString(text).replace(u',', u'.').toDouble(&ok);
    if (!ok)
      throw data::DbError(QStringLiteral("%1 er ikke et tall ('%2').").arg(QLatin1String(kolonne), text).toStdString());
    return d;
  }

 private:
  const data::ResultSet& rs_;
  int row_;
};

// Appends and posts one row; a row that cannot be posted is not left begun.
void leggTil(data::Dataset& ds, const std::initializer_list<std::pair<const char*, QVariant>>& verdier) {
  // If setting a field or posting throws, `cancel` drops the appended row so the dataset is not
  // left inserting. The rethrow then stops the caller's loop at that row.
  ds.append();
  try {
    for (const auto& [kolonne, verdi] : verdier) ds.fieldByName(QString::fromLatin1(kolonne)).setValue(verdi);
    ds.post();
  } catch (...) {
    ds.cancel();
    throw;
  }
}

}  // namespace

QString Kildefil(const QString& programFilesFolder) {
  // An empty folder yields an empty path, which is the "unknown" case the header describes.
  if (programFilesFolder.isEmpty()) return {};
  // The path is looked up ignoring letter case, so it is found whatever case the folder and file
  // have on disk.
  return machine::resolveCaseInsensitive(
      machine::joinPath(programFilesFolder, QStringLiteral("Yrkesbua Devared/data.mdb")));
}

Kilde::Kilde(const QString& path) : path_(path) {
  // For a Jet file the open result is not kept, and `tabell` reads the file again by path.
  // `sqlite_` stays null, which is how `tabell` tells the two kinds apart.
  if (data::isJetFile(path))
    data::openJetFile(path);
  else
    sqlite_ = data::SqliteConnection::open(path);
}

Kilde::~Kilde() = default;

data::ResultSet Kilde::tabell(const QString& navn) {
  if (!sqlite_) return data::readJetTable(path_, navn);
  // The brackets quote the table name for SQLite.
  return sqlite_->query(QStringLiteral("SELECT * FROM [%1]").arg(navn));
}

void ImporterKunder(Kilde& kilde, data::Connection& db) {
  const data::ResultSet rs = kilde.tabell(QStringLiteral("Kunderegister"));
  data::Dataset kunde(&db);
  kunde.setTableName(QStringLiteral("Kunde"));
  kunde.open();
  for (int r = 0; r < rs.rows.size(); ++r) {
    const Rad rad(rs, r);
    QString mobil = rad.tekst("Mobil");
    // `Mobil` is never written empty: a missing number is stored as one space.
    if (mobil.isEmpty()) mobil = QStringLiteral(" ");
    // `BedriftID` 1 and the payment terms are the same for every customer. Products get
    // `BedriftID` 0.
    leggTil(kunde, {{"BedriftID", 1},
                    {"KundeNr", rad.tekst("Kundenr")},
                    {"Kunde", rad.tekst("Navn")},
                    {"Adresse1", rad.tekst("Adresse")},
                    {"PostNr", rad.tekst("postnr")},
                    {"Sted", rad.tekst("poststed")},
                    {"Telefon", rad.tekst("Telefon")},
                    {"Faks", rad.tekst("Telefax")},
                    {"Mobil", mobil},
                    {"Email", rad.tekst("epost")},
                    {"Referanse", rad.tekst("Ref")},
                    {"Betalingsbet", QStringLiteral("Netto pr. 10dg.")},
                    {"Merknad", rad.tekst("Notat")}});
  }
}

void ImporterVarer(Kilde& kilde, data::Connection& db) {
  const data::ResultSet rs = kilde.tabell(QStringLiteral("vareregister"));
  data::Dataset vare(&db);
  vare.setTableName(QStringLiteral("Vare"));
  vare.open();
  for (int r = 0; r < rs.rows.size(); ++r) {
    const Rad rad(rs, r);
    leggTil(vare, {{"BedriftID", 0},
                   {"VareNr", rad.tekst("Produktnr")},
                   {"Beskrivelse", rad.tekst("Beskrivelse")},
                   {"Pris", rad.tall("Pris")},
                   {"Mva", rad.tall("MVA")}});
  }
}

}  // namespace yrkesbua
