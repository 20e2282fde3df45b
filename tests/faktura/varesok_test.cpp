#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "faktura/invoicing/Varesok.h"
#include "platform/data/dataset.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;
using namespace vareliste;

namespace {

// Four products; by description: Bolt, Mutter, Skive, Ørepropp (Ø after Z).
struct Varer {
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  data::Dataset varer;
  explicit Varer(bool tom = false) {
    db = data::SqliteConnection::open(templateCopy(
        dir.filePath("Data2000.mdb"), tom ? QString()
                                          : "INSERT INTO Vare (VareNr, Beskrivelse, Pris, Enhet, MvaProsent) VALUES "
                                            "('Z9', 'Ørepropp', 12.5, 'par', 25), ('B7', 'Mutter', 1, 'stk', 25),"
                                            "('x-100', 'Skive', 0.5, 'stk', 15), ('A1', 'Bolt', 2, 'stk', 25);"));
    varer.setConnection(db.get());
    varer.setSql(kVarelisteSql);
    varer.open();
  }
};

}  // namespace

TEST(Varesok, FindNextFromTheSelectedRow) {
  using R = Sokeresultat;
  struct Case {
    int fra;
    const char* tekst;
    Sokeresultat svar;
    int rad;
  } cases[] = {
      {0, "mutter", R::Funnet, 1},      // a to z compared as capitals
      {0, "X-1", R::Funnet, 2},         // the product number counts too
      {1, "mutter", R::IkkeFunnet, 0},  // the selected row itself is not tested
      {0, "ørep", R::IkkeFunnet, 0},    // ø is not turned into Ø
      {0, "Ørep", R::Funnet, 3},        // the only match is the last row
      {2, "stk", R::IkkeFunnet, 0},     // the unit is not searched
      {0, "", R::IkkeFunnet, 0},        // an empty text matches nothing
  };
  Varer v;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tekst);
    v.varer.setRecNo(c.fra);
    EXPECT_EQ(FinnNeste(v.varer, c.tekst), c.svar);
    EXPECT_EQ(v.varer.recNo(), c.rad);
  }
  EXPECT_EQ(IkkeFunnetTekst("ørep"), "'ørep' ikke funnet.");

  // Found on the last row: further clicks stay there until the selection moves.
  v.varer.setRecNo(0);
  EXPECT_EQ(FinnNeste(v.varer, "Ø"), Sokeresultat::Funnet);
  EXPECT_EQ(FinnNeste(v.varer, "Ø"), Sokeresultat::Funnet);
  EXPECT_EQ(FinnNeste(v.varer, "Ø"), Sokeresultat::Ingenting);
  EXPECT_EQ(v.varer.recNo(), 3);

  Varer tom(true);
  EXPECT_EQ(FinnNeste(tom.varer, "x"), Sokeresultat::Ingenting);
}

TEST(Varesok, TitleClicksTurnTheDirectionInNorwegianOrder) {
  Varer v;
  Sortering s;
  auto beskrivelser = [&](const QString& sql) {
    v.varer.close();
    v.varer.setSql(sql);
    v.varer.open();
    QStringList out;
    for (v.varer.first(); !v.varer.eof(); v.varer.next()) out << v.varer.fieldByName("Beskrivelse").asString();
    return out;
  };
  EXPECT_EQ(beskrivelser(s.Klikk("Beskrivelse")), QStringList({"Ørepropp", "Skive", "Mutter", "Bolt"}));
  EXPECT_EQ(beskrivelser(s.Klikk("Beskrivelse")), QStringList({"Bolt", "Mutter", "Skive", "Ørepropp"}));
  EXPECT_EQ(beskrivelser(s.Klikk("Pris")), QStringList({"Ørepropp", "Bolt", "Mutter", "Skive"}));
  EXPECT_EQ(s.Retning(), "DESC");
  EXPECT_THROW(s.Klikk("Pris; DROP TABLE Vare"), std::invalid_argument);
}

TEST(Varesok, ChosenProductFillsTheLine) {
  Varer v;
  data::Dataset linje(v.db.get());
  linje.setSql("SELECT * FROM Post");
  linje.open();
  linje.append();
  linje.fieldByName("Antall").setAsFloat(7);
  v.varer.setRecNo(3);  // Ørepropp
  FyllLinje(linje, v.varer);
  linje.post();
  EXPECT_EQ(scalar(*v.db,
                   "SELECT VareNr || '|' || Beskrivelse || '|' || Enhet || '|' || Pris || '|' || Mva || '|' || "
                   "Antall FROM Post"),
            "Z9|Ørepropp|par|12.5|25.0|1.0");
}
