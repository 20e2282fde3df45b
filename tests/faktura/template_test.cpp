/*
 * Checks the database template that devared_test::templateCopy puts in a temporary directory. The
 * tests check three things: its tables carry exactly the listed columns in order, it holds the
 * starting rows a first start reads while the record tables stay empty, and its schema keeps the
 * conventions for yes/no flags, ISO dates, case-insensitive text, four-decimal currency, keys that
 * are not reused and 100-character key/value texts. Each test builds its own Template, so every
 * test starts from a fresh copy and writes made by one never reach another.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/data/sqlite_connection.h"
#include "tests/faktura/devared_fixture.h"

namespace {

// A copy of the template built beside the program.
struct Template {
  // Declared before db so that it is destroyed after it: members go in reverse order, so the
  // connection closes before the directory and its copy are removed.
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  // The copy is opened as an SQLite file named Data2000.mdb inside the temporary directory.
  Template() { db = data::SqliteConnection::open(devared_test::templateCopy(dir.path() + "/Data2000.mdb")); }
  QStringList columns(const QString& table) {
    QStringList out;
    for (const auto& r : db->query("PRAGMA table_info(" + table + ")").rows) out << r[1].toString();
    return out;
  }
  // Each row becomes its cells' texts joined with '|', so "SELECT key, value" yields
  // "versjon|3.0". A NULL cell turns into empty text.
  QStringList rows(const QString& sql) {
    QStringList out;
    for (const auto& r : db->query(sql).rows) {
      QStringList cells;
      for (const auto& v : r) cells << v.toString();
      out << cells.join('|');
    }
    return out;
  }
};

}  // namespace

// Columns are compared as one comma-joined string, so their order and spelling count, and an extra
// or missing column fails the table.
TEST(Template, HasEveryTableAndColumnTheProgramUses) {
  Template t;
  const std::map<QString, QString> expected = {
      {"Devared",
       "FakturaID,BedriftID,Type,Devared,Kreditnota,Purring,FakturaNr,KreditnotaNr,PurreNummer,Kreditert,Purret,"
       "Betalt,SkrevetUt,Dato,Forfall,Purredato,KundeNr,Kunde,Adresse1,Adresse2,PostNr,Sted,DeresRef,VorRef,"
       "BetalingsBet,KID,Merknad,LevAdr,LevDato"},
      {"Post",
       "PostID,FakturaID,FakturaNr,VareNr,Beskrivelse,Antall,Enhet,Pris,Rabatt,RabattType,Mva,MvaProsent,MvaType,"
       "SumUMva,MvaSum,VareSum"},
      {"Kunde",
       "KundeID,BedriftID,KundeNr,Kunde,Adresse1,Adresse2,PostNr,Sted,Telefon,Faks,Mobil,Email,OrgNummer,Merknad,"
       "Betalingsbet,Referanse"},
      {"Vare", "VareID,BedriftID,VareNr,Beskrivelse,Pris,Enhet,Leverandor,Mva,MvaProsent"},
      {"Bedrift",
       "BedriftID,Navn,BesoksAdresse,PostAdresse,PostNr,Sted,Foretaksnummer,Telefon,Faks,Mobil,Logo,BrukLogo,"
       "MvaProsent,Kontonummer,FakturaStart,KreditnotaStart,PurringStart,KredittPrDager,purregebyr,FakturaTekst,"
       "TLTKunder,Epost,Internett"},
      {"Poststed", "Postnr,Poststed"},
      {"system", "id,key,value"},
      {"tl_system", "system_id,beskrivelse,info,versjon,oppdatert"},
      {"betalingsbet", "id,Tekst,dager"},
  };
  // The map is walked in key order, and the message names the table that differs.
  for (const auto& [table, cols] : expected) EXPECT_EQ(t.columns(table).join(','), cols) << table.toStdString();
  // The start-up's schema steps count the company columns: 20 or more means nothing to add.
  EXPECT_GE(t.columns("Bedrift").size(), 20);
}

TEST(Template, HoldsTheRowsAFirstStartExpects) {
  Template t;
  EXPECT_EQ(t.rows("SELECT key, value FROM system"), QStringList{"versjon|3.0"});
  EXPECT_EQ(t.rows("SELECT Tekst, dager FROM betalingsbet ORDER BY id"),
            QString::fromUtf8("Omgående|0,Netto pr. 10 dg|10,Netto pr. 14 dg|14,Netto pr. 15 dg|15,"
                              "Netto pr. 20 dg|20,Netto pr. 30 dg|30,Netto pr. 45 dg|45")
                .split(','));
  EXPECT_EQ(t.rows("SELECT beskrivelse, info, versjon FROM tl_system ORDER BY system_id"),
            QStringList({"versjon|Init av 3.1|11", "MvaUpdate2013|OK|11"}));
  // One company row, ID 1, with the logo and customer flags off and the three number series'
  // starting values.
  EXPECT_EQ(t.rows("SELECT BedriftID, BrukLogo, TLTKunder, FakturaStart, PurringStart, KreditnotaStart FROM Bedrift"),
            QStringList{"1|0|0|10000|100000|900000"});
  // The record tables start empty.
  for (const char* table : {"Devared", "Post", "Kunde", "Vare", "Poststed"})
    EXPECT_TRUE(t.rows(QString("SELECT * FROM %1").arg(table)).isEmpty()) << table;
}

TEST(Template, ColumnsKeepTheirConventions) {
  Template t;
  // Yes/No: never NULL, only 0 and 1.
  t.db->exec("INSERT INTO Devared (FakturaNr, SkrevetUt) VALUES (1, NULL)");
  // An explicit NULL is read back as 0 rather than refused, while -1 below is refused with
  // DbError.
  EXPECT_EQ(t.rows("SELECT SkrevetUt FROM Devared"), QStringList{"0"});
  EXPECT_THROW(t.db->exec("UPDATE Devared SET SkrevetUt = -1"), data::DbError);
  // Dates: ISO text only.
  for (const char* bad : {"05.01.2024", "2024-02-30", "5/1/2024"})
    EXPECT_THROW(t.db->exec("UPDATE Devared SET Dato = :d", {{"d", QString(bad)}}), data::DbError) << bad;
  // A QDate binds as text the date check accepts. "2024-02-30" above is refused although it has
  // the ISO shape, so the check also rejects impossible days.
  t.db->exec("UPDATE Devared SET Dato = :d", {{"d", QDate(2024, 1, 5)}});
  // Text: Norwegian, case-insensitive.
  t.db->exec("UPDATE Devared SET Betalt = 'Ja', Kunde = 'Ærlig'");
  // 'ja' matches the stored 'Ja', and LIKE 'ær%' matches 'Ærlig' with its capital Æ.
  EXPECT_EQ(t.rows("SELECT count(*) FROM Devared WHERE Betalt = 'ja' AND Kunde LIKE 'ær%'"), QStringList{"1"});
  // Currency: 4 decimals.
  t.db->exec("INSERT INTO Post (FakturaID, Pris) VALUES (1, 10.123456)");
  // 10.123456 is stored rounded to 10.1235.
  EXPECT_EQ(t.rows("SELECT Pris FROM Post"), QStringList{"10.1235"});
  // Keys are not reused.
  t.db->exec("DELETE FROM Devared");
  t.db->exec("INSERT INTO Devared (FakturaNr) VALUES (2)");
  // With the table emptied after its only row got ID 1, the next row still gets 2.
  EXPECT_EQ(t.rows("SELECT FakturaID FROM Devared"), QStringList{"2"});
  // Key/value texts: at most 100 characters.
  EXPECT_THROW(t.db->exec("INSERT INTO system (key, value) VALUES ('k', :v)", {{"v", QString(101, 'x')}}),
               data::DbError);
}
