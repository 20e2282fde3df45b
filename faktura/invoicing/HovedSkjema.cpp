/*
 * Brings an invoice database of any older layout up to the current one and records its version.
 * OppdaterDatabase runs every step inside one transaction, in a fixed order: version table, the
 * 3.0 upgrade, company columns chosen by the table's width, the VAT conversions and the indexes.
 * Each step checks for itself whether it is needed, either through a table's presence, the column
 * count or a marker row. A failure therefore rolls back everything, and the next start tries the
 * whole upgrade again. Column definitions are built by the same helpers as the template, so
 * upgraded and new files compare alike.
 */
#include "faktura/invoicing/HovedSkjema.h"

#include "platform/data/sqlite_connection.h"
#include "platform/data/transaction.h"
#include "platform/ui/dialogs.h"

namespace hoved {
namespace {

// Column definitions as the template has them, so an upgraded file matches a new one.
const char* const kDateCheck =
    " CHECK (%1 IS NULL OR (%1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(%1, '+0 days') IS %1))";

// The GLOB requires the YYYY-MM-DD shape, and date() must give back the same text, which refuses a
// well-shaped text that is no real date.
QString dateColumn(const QString& name) { return name + " DATE" + QString::fromLatin1(kDateCheck).arg(name); }

QString yesNoColumn(const QString& name) {
  // Because of ON CONFLICT REPLACE, inserting NULL stores the default 0 instead of failing.
  return name + " BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (" + name + " IN (0, 1))";
}

// Whether a SELECT (without LIMIT) returns a row; reads one row at most.
bool hasRow(data::Connection& db, const QString& sql) { return !db.query(sql + " LIMIT 1").rows.isEmpty(); }

// Gives a text column a wider declared type: the copy keeps every value.
void widen(data::Connection& db, const QString& table, const QString& column, const QString& type) {
  // SQLite cannot change a column's declared type in place. The values go through TMP, and they
  // must be copied before the old column is dropped, or they are lost. The widened column ends up
  // last in the table.
  db.exec("ALTER TABLE [" + table + "] ADD COLUMN TMP TEXT");
  db.exec("UPDATE [" + table + "] SET TMP = [" + column + "]");
  db.exec("ALTER TABLE [" + table + "] DROP COLUMN [" + column + "]");
  db.exec("ALTER TABLE [" + table + "] ADD COLUMN [" + column + "] " + type + " COLLATE NORWEGIAN");
  db.exec("UPDATE [" + table + "] SET [" + column + "] = TMP");
  db.exec("ALTER TABLE [" + table + "] DROP COLUMN TMP");
}

void createVersionTable(data::Connection& db, int dbVersjon, const QDate& today) {
  db.exec(
      "CREATE TABLE tl_system ("
      " system_id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " beskrivelse VARCHAR(100) COLLATE NORWEGIAN,"
      " info VARCHAR(100) COLLATE NORWEGIAN,"
      " versjon INTEGER, " +
      dateColumn("oppdatert") + ")");
  // The new table starts with a single 'versjon' row at the current version.
  db.exec(
      "INSERT INTO tl_system (beskrivelse, info, versjon, oppdatert) "
      "VALUES ('versjon', 'Init av 3.1', :versjon, :idag)",
      {{"versjon", dbVersjon}, {"idag", today}});
}

// A version 3.0 database lacks `system`, the payment terms and six columns.
void upgradeFrom30(data::Connection& db) {
  db.exec(
      "CREATE TABLE system (id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " \"key\" VARCHAR(100) COLLATE NORWEGIAN CHECK (length(\"key\") <= 100),"
      " value VARCHAR(100) COLLATE NORWEGIAN CHECK (length(value) <= 100))");
  db.exec("INSERT INTO system (\"key\", value) VALUES ('versjon', '3.0')");
  db.exec(
      "CREATE TABLE betalingsbet (id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " Tekst VARCHAR(15) COLLATE NORWEGIAN, dager INTEGER)");
  const struct {
    const char* tekst;
    int dager;
  } terms[] = {{"Omgående", 0},         {"Netto pr. 10 dg", 10}, {"Netto pr. 14 dg", 14}, {"Netto pr. 15 dg", 15},
               {"Netto pr. 20 dg", 20}, {"Netto pr. 30 dg", 30}, {"Netto pr. 45 dg", 45}};
  // Seven payment terms, from immediate to 45 days.
  for (const auto& t : terms)
    db.exec("INSERT INTO betalingsbet (Tekst, dager) VALUES (:tekst, :dager)",
            {{"tekst", QString::fromUtf8(t.tekst)}, {"dager", t.dager}});
  db.exec("ALTER TABLE Kunde ADD COLUMN Betalingsbet VARCHAR(15) COLLATE NORWEGIAN");
  db.exec("ALTER TABLE Kunde ADD COLUMN Referanse VARCHAR(15) COLLATE NORWEGIAN");
  db.exec("ALTER TABLE Bedrift ADD COLUMN Epost VARCHAR(50) COLLATE NORWEGIAN");
  db.exec("ALTER TABLE Bedrift ADD COLUMN Internett VARCHAR(50) COLLATE NORWEGIAN");
  db.exec("ALTER TABLE Devared ADD COLUMN LevAdr VARCHAR(250) COLLATE NORWEGIAN");
  db.exec("ALTER TABLE Devared ADD COLUMN " + dateColumn("LevDato"));
}

// Maps an old company rate to its replacement: 24 gives 25, 11 to 13 give 14, and 6 or 7 give 8.
// Any other value, including rates that are already current, gives 25.
int newCompanyRate(int old) {
  switch (old) {
    case 24: return 25;
    case 11:
    case 12:
    case 13: return 14;
    case 6:
    case 7: return 8;
    default: return 25;
  }
}

// The rates of 2007 (8, 14, 25) replace the older ones, when the user agrees.
void convertVat2007(data::Connection& db) {
  const bool oldRates = hasRow(db, "SELECT Mva FROM Vare WHERE Mva = 24") ||
                        hasRow(db, "SELECT Mva FROM Vare WHERE Mva = 12 OR Mva = 11 OR Mva = 13") ||
                        hasRow(db, "SELECT Mva FROM Vare WHERE Mva = 6 OR Mva = 7") ||
                        hasRow(db,
                               "SELECT MvaProsent FROM Bedrift WHERE MvaProsent = 6 OR MvaProsent = 7 OR "
                               "MvaProsent = 11 OR MvaProsent = 12 OR MvaProsent = 24");
  if (!oldRates) return;
  const ui::Answer answer = ui::dialogs().ask(QStringLiteral("Vareregisteret er ikke oppdatert til nye mva satser. \n"
                                                             "Ønsker du at programmet skal gjøre det for deg nå?"),
                                              QStringLiteral("Bekreft"), ui::Buttons::YesNo, ui::Icon::Question);
  if (answer != ui::Answer::Yes) return;
  // None of the new rates (8, 14, 25) is an old one, so these three updates cannot convert a value
  // twice, whatever their order.
  db.exec("UPDATE Vare SET Mva = 8 WHERE Mva = 6 OR Mva = 7");
  db.exec("UPDATE Vare SET Mva = 14 WHERE Mva = 12 OR Mva = 11 OR Mva = 13");
  db.exec("UPDATE Vare SET Mva = 25 WHERE Mva = 24");
  const data::ResultSet rs = db.query("SELECT MvaProsent FROM Bedrift ORDER BY BedriftID LIMIT 1");
  // Takes the rate of the company with the lowest ID, or treats it as 24 when there is no company.
  // All companies then receive that one converted rate.
  const int old = rs.rows.isEmpty() ? 24 : rs.rows[0][0].toInt();
  db.exec("UPDATE Bedrift SET MvaProsent = :sats", {{"sats", newCompanyRate(old)}});
}

}  // namespace

bool TabellFinnes(data::Connection& db, const QString& table) {
  // Views count as tables too; SQLite's own "sqlite_" names are never matched, and the name is
  // compared without case.
  const data::ResultSet rs = db.query("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
  for (const auto& row : rs.rows) {
    const QString name = row[0].toString();
    if (!name.startsWith("sqlite_") && name.compare(table, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

int AntallKolonner(data::Connection& db, const QString& table) {
  return db.query("SELECT count(*) FROM pragma_table_info(:tabell)", {{"tabell", table}}).rows[0][0].toInt();
}

void UtvidMerknad(data::Connection& db) { widen(db, "Devared", "Merknad", "TEXT"); }
void UtvidPostBeskrivelse(data::Connection& db) { widen(db, "Post", "Beskrivelse", "VARCHAR(250)"); }
void UtvidVareBeskrivelse(data::Connection& db) { widen(db, "Vare", "Beskrivelse", "VARCHAR(250)"); }

void OppdaterMvaProsent(data::Connection& db, int dbVersjon, const QDate& today) {
  // The marker row makes this run only once: a second ALTER TABLE adding the same column would
  // fail.
  if (hasRow(db, "SELECT beskrivelse, info FROM tl_system WHERE beskrivelse = 'MvaUpdate2013' AND info = 'OK'")) return;
  db.exec("ALTER TABLE Post ADD COLUMN MvaProsent DOUBLE");
  db.exec("ALTER TABLE Vare ADD COLUMN MvaProsent DOUBLE");
  // Products keep their class-free rate: `Mva` is copied as it stands.
  db.exec("UPDATE Vare SET MvaProsent = Mva");

  // A line's rate follows its voucher's date and its VAT class; dates compare as ISO dates.
  struct Period {
    QDate from, to;  // [from, to); invalid = open
    int high, middle, low;
  };
  // Half-open date ranges, the first open at its start and the last open at its end. Each gives
  // the rate for VAT classes '3', '2' and '4'.
  const Period periods[] = {{{}, {2005, 1, 1}, 24, 12, 6},
                            {{2005, 1, 1}, {2006, 1, 1}, 25, 11, 7},
                            {{2006, 1, 1}, {2007, 1, 1}, 25, 13, 8},
                            {{2007, 1, 1}, {}, 25, 14, 8}};
  for (const Period& p : periods) {
    QString vouchers = "SELECT FakturaID FROM Devared WHERE Dato IS NOT NULL";
    data::Params params;
    // The comma operator both extends the SQL and binds the parameter, only for a bound that is
    // set.
    if (p.from.isValid()) vouchers += " AND date(Dato) >= :fra", params["fra"] = p.from;
    if (p.to.isValid()) vouchers += " AND date(Dato) < :til", params["til"] = p.to;
    // Only in the last, open-ended period does a class of a single blank count as zero-rated.
    const QString zeroClasses = p.to.isValid() ? "('1', '0', '')" : "('1', '0', '', ' ')";
    const struct {
      QString classes;
      int rate;
    } classes[] = {{"('3')", p.high}, {"('2')", p.middle}, {"('4')", p.low}, {zeroClasses, 0}};
    for (const auto& c : classes) {
      data::Params ps = params;
      ps["sats"] = c.rate;
      db.exec(
          "UPDATE Post SET MvaProsent = :sats WHERE MvaType IN " + c.classes + " AND FakturaID IN (" + vouchers + ")",
          ps);
    }
  }
  // Lines whose voucher has no date, or whose class is none of those listed, end with rate 0
  // instead of NULL.
  db.exec("UPDATE Post SET MvaProsent = 0 WHERE MvaProsent IS NULL");
  db.exec(
      "INSERT INTO tl_system (beskrivelse, info, versjon, oppdatert) "
      "VALUES ('MvaUpdate2013', 'OK', :versjon, :idag)",
      {{"versjon", dbVersjon}, {"idag", today}});
}

void OppdaterDatabase(data::Connection& db, int dbVersjon, const QDate& today) {
  data::Transaction transaction(db);

  // Files written before the Norwegian comparison had its own name declare it NOCASE.
  if (auto* sqlite = dynamic_cast<data::SqliteConnection*>(&db)) sqlite->adoptNorwegianCollation();

  const bool hasVersionTable = TabellFinnes(db, "tl_system");
  const bool hasSystem = TabellFinnes(db, "system");

  // Only raises the stored version; a file written by a newer program keeps its higher number.
  if (hasVersionTable)
    db.exec(
        "UPDATE tl_system SET versjon = :versjon, oppdatert = :idag "
        "WHERE beskrivelse = 'versjon' AND versjon < :versjon",
        {{"versjon", dbVersjon}, {"idag", today}});
  else
    createVersionTable(db, dbVersjon, today);

  if (!hasSystem) upgradeFrom30(db);

  // The company table's width tells which of the later columns an old file lacks.
  const int companyColumns = AntallKolonner(db, "Bedrift");
  // The thresholds are nested: a table of 18 columns gets both blocks, one of 19 only this one.
  if (companyColumns < 20) {
    db.exec("ALTER TABLE Bedrift ADD COLUMN FakturaTekst TEXT COLLATE NORWEGIAN");
    db.exec("ALTER TABLE Bedrift ADD COLUMN " + yesNoColumn("TLTKunder"));
    db.exec("UPDATE Bedrift SET TLTKunder = 0");
  }
  if (companyColumns < 19) {
    db.exec("ALTER TABLE Bedrift ADD COLUMN purregebyr DOUBLE");
    UtvidMerknad(db);
    UtvidPostBeskrivelse(db);
    UtvidVareBeskrivelse(db);
  }

  // The VAT question is asked only after the date in the condition; on a later start it finds no
  // old rates and stays silent.
  if (today > QDate(2007, 1, 1)) convertVat2007(db);

  // Runs after the conversion above, so old vouchers get their period's rates whether or not the
  // user agreed to convert the products.
  OppdaterMvaProsent(db, dbVersjon, today);
  // The invoice list reads one year of vouchers by date; the outstanding and overdue lists the
  // unpaid ones alone.
  db.exec("CREATE INDEX IF NOT EXISTS Devared_Dato ON Devared (Dato)");
  // Partial indexes hold only rows whose `Betalt` is not "ja" in any letter case, so they stay
  // small as vouchers get paid.
  db.exec("CREATE INDEX IF NOT EXISTS Devared_Ubetalt ON Devared (FakturaNr) WHERE lower(Betalt) <> 'ja'");
  db.exec(
      "CREATE INDEX IF NOT EXISTS Devared_UbetaltForfall ON Devared (BedriftID, Forfall) WHERE lower(Betalt) <> 'ja'");
  transaction.commit();
}

}  // namespace hoved
