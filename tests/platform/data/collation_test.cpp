#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QStringList>
#include <algorithm>

#include "platform/data/collation.h"

namespace {

struct Db {
  sqlite3* db = nullptr;
  Db() {
    sqlite3_open(":memory:", &db);
    data::registerNorwegianCollation(db);
  }
  ~Db() { sqlite3_close(db); }
  QStringList column(const char* sql) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW)
      out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  }
};

}  // namespace

TEST(NorwegianCollation, OrdersAeOeAaAfterZAndIgnoresCase) {
  QStringList names = QString::fromUtf8("Åse,ærlig,Zorro,Øst,anders,Élise,Bodø,Ålesund,Eli,bodo").split(',');
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return data::compareNorwegian(a, b) < 0;
  });
  EXPECT_EQ(names.join(','), QString::fromUtf8("anders,bodo,Bodø,Eli,Élise,Zorro,ærlig,Øst,Ålesund,Åse"));
}

TEST(NorwegianCollation, ReplacesNocaseAndLikeInSql) {
  Db d;
  ASSERT_EQ(sqlite3_exec(d.db,
                         "CREATE TABLE k (navn TEXT COLLATE NOCASE UNIQUE);"
                         "INSERT INTO k VALUES ('Ærlig'),('zebra'),('Ole'),('Øyvind'),('Åge'),('alf');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(d.column("SELECT navn FROM k ORDER BY navn").join(','),
            QString::fromUtf8("alf,Ole,zebra,Ærlig,Øyvind,Åge"));
  EXPECT_EQ(d.column("SELECT navn FROM k WHERE navn = 'OLE'"), QStringList{"Ole"});
  EXPECT_EQ(d.column("SELECT navn FROM k WHERE navn LIKE 'ær%'"), QStringList{QString::fromUtf8("Ærlig")});
  EXPECT_EQ(d.column("SELECT navn FROM k WHERE navn LIKE '_le'"), QStringList{"Ole"});
  EXPECT_EQ(d.column("SELECT 'Ja' = 'ja' COLLATE NOCASE"), QStringList{"1"});
  // UNIQUE follows the collation: "OLE" is the same name as "Ole".
  EXPECT_NE(sqlite3_exec(d.db, "INSERT INTO k VALUES ('OLE')", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(NorwegianCollation, LikePatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"%", "", true},          {"a%", "Anders", true}, {"%ERS", "anders", true},
      {"a_d%", "and", true},    {"a_d", "anders", false}, {"100!%", "100%", true},
      {"100!%", "1000", false}, {"%ø%", "BODØ", true},  {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data::likeNorwegian(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text), u'!'), c.match)
        << c.pattern << " ~ " << c.text;
}
