/*
 * Tests the Norwegian text comparison on raw sqlite3 handles: the plain compare, the LIKE matcher,
 * its registration under the collation name NORWEGIAN, and the rewriting of schemas that named the
 * collation NOCASE. In this order Æ, Ø and Å come after Z and case is ignored. Once registered on
 * a connection, the collation also governs =, UNIQUE and LIKE. One test bounds the run time of
 * LIKE patterns with many wildcards. The last test builds a file with a connection whose NOCASE
 * was replaced, then checks that adoptNorwegianCollation rewrites it so a stock connection refuses
 * the file instead of misreading its indexes.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/data/collation.h"

namespace {

// Returns the first column of each result row as UTF-8 text.
QStringList column(sqlite3* db, const char* sql) {
  QStringList out;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (sqlite3_step(st) == SQLITE_ROW)
    out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

struct Db {
  sqlite3* db = nullptr;
  Db() {
    // Registration has to happen before any SQL that names COLLATE NORWEGIAN, or that SQL fails
    // for lack of the collation.
    sqlite3_open(":memory:", &db);
    data::registerNorwegianCollation(db);
  }
  ~Db() { sqlite3_close(db); }
  QStringList column(const char* sql) { return ::column(db, sql); }
};

}  // namespace

TEST(NorwegianCollation, OrdersAeOeAaAfterZAndIgnoresCase) {
  QStringList names = QString::fromUtf8("Åse,ærlig,Zorro,Øst,anders,Élise,Bodø,Ålesund,Eli,bodo").split(',');
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return data::compareNorwegian(a, b) < 0; });
  // Accents other than æ, ø and å rank with their base letter: "Eli" comes before "Élise", and o
  // comes before ø ("bodo" before "Bodø"). The three come after Z in the order Æ, Ø, Å.
  EXPECT_EQ(names.join(','), QString::fromUtf8("anders,bodo,Bodø,Eli,Élise,Zorro,ærlig,Øst,Ålesund,Åse"));
}

TEST(NorwegianCollation, HasItsOwnNameAndReplacesLikeInSql) {
  Db d;
  ASSERT_EQ(sqlite3_exec(d.db,
                         "CREATE TABLE k (navn TEXT COLLATE NORWEGIAN UNIQUE);"
                         "INSERT INTO k VALUES ('Ærlig'),('zebra'),('Ole'),('Øyvind'),('Åge'),('alf');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(d.column("SELECT navn FROM k ORDER BY navn").join(','),
            QString::fromUtf8("alf,Ole,zebra,Ærlig,Øyvind,Åge"));
  EXPECT_EQ(d.column("SELECT navn FROM k WHERE navn = 'OLE'"), QStringList{"Ole"});
  // The lower-case æ in the pattern matches the capital Æ, which SQLite's stock LIKE does not do
  // because it folds only ASCII letters.
  EXPECT_EQ(d.column("SELECT navn FROM k WHERE navn LIKE 'ær%'"), QStringList{QString::fromUtf8("Ærlig")});
  EXPECT_EQ(d.column("SELECT navn FROM k WHERE navn LIKE '_le'"), QStringList{"Ole"});
  // The collation can also be named in an expression, and there it makes "Ja" equal to "ja".
  EXPECT_EQ(d.column("SELECT 'Ja' = 'ja' COLLATE NORWEGIAN"), QStringList{"1"});
  // SQLite's own NOCASE is left as every other tool has it.
  EXPECT_EQ(d.column("SELECT 'Øst' = 'øst' COLLATE NOCASE"), QStringList{"0"});
  // UNIQUE follows the collation: "OLE" is the same name as "Ole".
  EXPECT_NE(sqlite3_exec(d.db, "INSERT INTO k VALUES ('OLE')", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(NorwegianCollation, LikePatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"%", "", true},
      {"a%", "Anders", true},
      {"%ERS", "anders", true},
      {"a_d%", "and", true},
      {"a_d", "anders", false},
      {"100!%", "100%", true},
      {"100!%", "1000", false},
      {"%ø%", "BODØ", true},
      {"", "x", false},
      {"", "", true},
      {"_", "", false},
      {"%%", "", true},
      {"%_", "", false},
      {"%_", "å", true},
      {"_%_", "ab", true},
      {"%a%b%", "xxAyyBzz", true},
      {"%a%b%", "xxByyAzz", false},
      {"%ab", "aabab", true},
      {"%aab", "aaab", true},
      {"a%a", "a", false},
      {"a%a", "aa", true},
      {"%s%s", "ss", true},
      {"%s%s%", "s", false},
      {"_%_%_", "ab", false},
      // The escape character: before a wildcard or itself it is a literal; last, it is itself.
      {"a!_c", "abc", false},
      {"a!_c", "a_c", true},
      {"!!", "!", true},
      {"%!%%", "50%", true},
      {"%!%", "50%", true},
      {"%!%", "50", false},
      {"ab!", "ab!", true},
      {"ab!", "ab", false},
      {"!%%!_", "%x_", true},
      {"!A%", "abc", true},
      {"%!_", "a", false},
  };
  // '!' is the escape character for every case. For example, "!A%" matches "abc" because an escape
  // before an ordinary letter leaves just the letter, which then matches without regard to case.
  for (const Case& c : cases)
    EXPECT_EQ(data::likeNorwegian(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text), u'!'), c.match)
        << c.pattern << " ~ " << c.text;
}

// Patterns of many wildcards match in time proportional to text times pattern, not exponentially.
TEST(NorwegianCollation, LikeWithManyWildcardsEndsAtOnce) {
  const QString text(20000, u'a');
  for (int pairs : {7, 10, 40}) {
    // With 7 pairs the pattern is "%_%_%_%_%_%_%_%X". The text has 20000 'a's and no X, so a
    // matcher that retried every split would not finish in time.
    const QString pattern = QStringLiteral("%_").repeated(pairs) + QStringLiteral("%X");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(data::likeNorwegian(pattern, text)) << pairs;
    // The trailing lower-case x matches the pattern's X because case is ignored.
    EXPECT_TRUE(data::likeNorwegian(pattern, text + u'x')) << pairs;
    EXPECT_LT(clock.elapsed(), 2000) << pairs << " pairs";
  }
  // The same through SQL, over many rows.
  Db d;
  ASSERT_EQ(sqlite3_exec(d.db,
                         "CREATE TABLE b (tekst TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                         " INSERT INTO b SELECT 'Faktura nummer ' || i || ' til kunde' FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  QElapsedTimer clock;
  clock.start();
  // No row contains an X. Every row ends in "kunde", so the 'E' pattern below matches all 3000.
  EXPECT_EQ(d.column("SELECT count(*) FROM b WHERE tekst LIKE '%_%_%_%_%_%_%_%_%_%_X'"), QStringList{"0"});
  EXPECT_EQ(d.column("SELECT count(*) FROM b WHERE tekst LIKE '%_%_%_%_%_%_%_%_%_%_E'"), QStringList{"3000"});
  EXPECT_LT(clock.elapsed(), 5000);
}

namespace {

// The Norwegian compare with SQLite's collation signature, so it can be registered under the name
// NOCASE. na and nb are byte lengths of the UTF-8 inputs.
int oldNocase(void*, int na, const void* a, int nb, const void* b) {
  return data::compareNorwegian(QString::fromUtf8(static_cast<const char*>(a), na),
                                QString::fromUtf8(static_cast<const char*>(b), nb));
}

// Returns "ok" for a sound file. Otherwise it returns the check's lines, or SQLite's error message
// when preparing or stepping fails.
QString integrityCheck(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
    return QString::fromUtf8(sqlite3_errmsg(db));
  QStringList out;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  if (rc != SQLITE_DONE) out << QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(st);
  return out.join('\n');
}

}  // namespace

// A file written while the Norwegian comparison was registered as NOCASE: a stock tool misjudges
// its indexes until the file names the collation itself.
TEST(NorwegianCollation, OldFilesTakeTheOwnNameAndStockToolsRefuseThem) {
  QTemporaryDir dir;
  const QByteArray file = (dir.path() + "/old.mdb").toUtf8();
  {
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &old), SQLITE_OK);
    // On this connection NOCASE is replaced, so the UNIQUE index and Kunde_Sted are written in
    // Norwegian order.
    sqlite3_create_collation(old, "NOCASE", SQLITE_UTF8, nullptr, oldNocase);
    // NOCASE is written three ways (bare, quoted and lower case) in a table, an index and a view,
    // so the rewrite must find every spelling.
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE Kunde (id INTEGER PRIMARY KEY, Navn VARCHAR(40) COLLATE NOCASE UNIQUE,"
                           " Sted TEXT COLLATE \"NOCASE\", Nr INTEGER);"
                           "CREATE INDEX Kunde_Sted ON Kunde (Sted COLLATE nocase, Nr);"
                           "CREATE VIEW Steder AS SELECT Sted FROM Kunde ORDER BY Sted COLLATE NOCASE;"
                           "INSERT INTO Kunde (Navn, Sted, Nr) VALUES ('Øst', 'Ål', 1), ('aker', 'Bø', 2),"
                           " ('Ærlig', 'zz', 3), ('Zeta', 'øya', 4), ('ås', 'Ås', 5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closing drops the replacement, so the next open sees SQLite's built-in NOCASE.
    sqlite3_close(old);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
  // What a stock tool sees: the old order is wrong for its NOCASE.
  EXPECT_NE(integrityCheck(db), "ok");
  data::registerNorwegianCollation(db);
  // Returns true when it rewrote the schema and false when nothing named NOCASE was left.
  ASSERT_TRUE(data::adoptNorwegianCollation(db));
  EXPECT_FALSE(data::adoptNorwegianCollation(db)) << "once is enough";
  EXPECT_EQ(integrityCheck(db), "ok");
  auto column = [&](const char* sql) { return ::column(db, sql); };
  EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE instr(upper(sql), 'NOCASE') > 0"), QStringList{"0"});
  // Three schema entries are rewritten: the table, the index and the view. The automatic UNIQUE
  // index has no SQL text and is not counted.
  EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%COLLATE NORWEGIAN%'"), QStringList{"3"});
  EXPECT_EQ(column("SELECT Navn FROM Kunde WHERE Navn = 'ØST'"), QStringList{QString::fromUtf8("Øst")});
  EXPECT_EQ(column("SELECT Nr FROM Kunde INDEXED BY Kunde_Sted WHERE Sted = 'ål'"), QStringList{"1"});
  // The view orders Ø before Å and ignores case: Bø, zz, øya, Ål, Ås.
  EXPECT_EQ(column("SELECT Sted FROM Steder").join(','), QString::fromUtf8("Bø,zz,øya,Ål,Ås"));
  // UNIQUE now compares with the collation, so "ÆRLIG" clashes with "Ærlig".
  EXPECT_NE(sqlite3_exec(db, "INSERT INTO Kunde (Navn) VALUES ('ÆRLIG')", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  // A tool without the collation refuses the file rather than misjudging it.
  ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
  // A connection that has not registered the collation now reports the missing NORWEGIAN collation
  // instead of checking the indexes with a different order.
  EXPECT_TRUE(integrityCheck(db).contains("no such collation sequence: NORWEGIAN")) << integrityCheck(db).toStdString();
  sqlite3_close(db);
}
