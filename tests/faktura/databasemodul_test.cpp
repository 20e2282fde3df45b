/*
 * Tests that TDBModule settles at construction whether it is connected to the Tavlund Total SQL
 * Server database. It reports the outcome through the bool it is given and is reachable through
 * the global DBModule pointer only while it lives. Each test builds a Machine whose program file
 * lies in a temporary folder, so only an installed Tavlund Total can supply connection settings.
 * The Connected fixture installs the database with two categories and adds contacts before start()
 * constructs the module. The tests then check the contacts query, reopening after a close, and
 * FinnKontaktKunde, which throws once the module is gone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "faktura/links/DataBaseModul.h"
#include "platform/data/dataset.h"
#include "platform/machine/roots.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/fixtures/tavlund_total.h"
#include "tests/fixtures/temp_machine.h"

namespace {

// A temporary machine with scripted dialogs; the program file points into it while the object
// lives and is reset on destruction, so later tests see the default again.
struct Machine {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  // Devared's own folder holds no connection settings: without Tavlund Total nothing is found.
  Machine() { ::machine::setProgramFileForTesting(machine.path("devared/devared")); }
  ~Machine() { ::machine::setProgramFileForTesting({}); }
};

TEST(DBModule, ConnectionDecidedAtCreation) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> setup;
    bool connected;
  };
  // Each case prepares a fresh machine and gives the expected outcome; every case but the last
  // fails at a different step.
  const QList<Case> cases = {
      {"not installed, a database all the same", [](Machine&) { fixtures::TavlundTotalDb total; }, false},
      {"installed, instance missing",
       [](Machine& m) {
         fixtures::TavlundTotalDb total;
         total.install(m.machine);
         // Overwrites the installed settings with an instance name that the server does not have.
         m.machine.writeFile("Tavlund Total/Bin/tavlund.ini",
                             "[db]\ndatasrc=(local)\\MANGLER\ndatabase=tl2002\nuid=sa\npwd=Lur4pis!\n");
       },
       false},
      {"installed, instance stopped",
       [](Machine& m) {
         fixtures::TavlundTotalDb total;
         total.install(m.machine);
         mssql::stopInstance("TAVLUND");
       },
       false},
      {"installed, login refused",
       [](Machine& m) {
         fixtures::TavlundTotalDb total;
         total.install(m.machine);
         // Names the right instance but with a password the server refuses.
         m.machine.writeFile("Tavlund Total/Bin/tavlund.ini",
                             "[db]\ndatasrc=(local)\\TAVLUND\ndatabase=tl2002\nuid=sa\npwd=feil\n");
       },
       false},
      {"installed, no category table",
       [](Machine& m) {
         // A database without the category table, so qryKategorier cannot open even though the
         // login succeeds.
         fixtures::TavlundTotalDb::Options o;
         o.kategoriTable = false;
         fixtures::TavlundTotalDb total(o);
         total.install(m.machine);
       },
       false},
      {"installed and all fine",
       [](Machine& m) {
         fixtures::TavlundTotalDb total;
         total.install(m.machine);
         // One category, which is why a connected module counts exactly 1 row in qryKategorier.
         total.addKategori("Kunder");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    c.setup(m);
    // Starts false, so a true value can only have been set by the module.
    bool kontaktDbTilkoblet = false;
    {
      // The inner block destroys the module before the check below that DBModule is null again.
      TDBModule module(kontaktDbTilkoblet);
      EXPECT_EQ(DBModule, &module);
      EXPECT_EQ(kontaktDbTilkoblet, c.connected);
      EXPECT_EQ(module.Tilkobling.isOpen(), c.connected);
      EXPECT_EQ(module.qryKategorier->isActive(), c.connected);
      if (c.connected) {
        EXPECT_EQ(module.Tilkobling.ConnectionTimeout, 10);
        EXPECT_FALSE(module.Tilkobling.LoginPrompt);
        EXPECT_EQ(module.qryKategorier->recordCount(), 1);
        // Exactly one session: the module's own connection.
        EXPECT_EQ(mssql::listSessions("TAVLUND").size(), 1);
      } else if (!mssql::instanceFolder("TAVLUND").isEmpty()) {
        // A failed start holds no session on the server.
        mssql::startInstance("TAVLUND");
        // The instance is started again first, so the stopped case is checked too.
        EXPECT_TRUE(mssql::listSessions("TAVLUND").isEmpty());
      }
    }
    EXPECT_EQ(DBModule, nullptr);
    // On failure the unexpected dialog texts are printed, joined by '|'.
    EXPECT_TRUE(m.dialogs.texts().isEmpty()) << m.dialogs.texts().join('|').toStdString();
  }
}

TEST(DBModule, NotInstalledMakesNoAttemptAndWritesNoSettings) {
  Machine m;
  fixtures::TavlundTotalDb total;
  bool flag = false;
  TDBModule module(flag);
  EXPECT_FALSE(flag);
  EXPECT_TRUE(module.Tilkobling.ConnectionString.isEmpty());
  // The lookup in the program's own folder would have written a "tavlund.ini" there.
  EXPECT_FALSE(QFile::exists(m.machine.path("devared/tavlund.ini")));
}

struct Connected : Machine {
  fixtures::TavlundTotalDb total;
  // Ids returned by addKategori, used to link contacts to categories.
  int kunder = 0, leverandorer = 0;
  bool flag = false;
  std::unique_ptr<TDBModule> module;
  Connected() {
    total.install(machine);
    kunder = total.addKategori("Kunder");
    leverandorer = total.addKategori("Leverandører");
  }
  // Kept apart from the constructor so a test can add contacts before the module reads the
  // database.
  void start() { module = std::make_unique<TDBModule>(flag); }
};

TEST(DBModule, ContactsComeOncePerCategoryLink) {
  Connected c;
  // Berg AS has two links, the second contact none and Ås Rør one: 2 + 0 + 1 = 3 rows, with Berg
  // AS listed twice.
  c.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {c.kunder, c.leverandorer});
  c.total.addKontakt(fixtures::kontakt("Uten kategori", "11"));
  c.total.addKontakt(fixtures::kontakt("Ås Rør", "12"), {c.kunder});
  c.start();
  ASSERT_TRUE(c.flag);
  data::Dataset& q = *c.module->qryKontakter;
  q.open();
  EXPECT_EQ(q.recordCount(), 3);
  QStringList names;
  for (q.first(); !q.eof(); q.next()) names << q.fieldByName("navn").asString();
  names.sort();
  EXPECT_EQ(names, (QStringList{"Berg AS", "Berg AS", "Ås Rør"}));
  // The joined link's columns under the names the windows use; the widths of the contact table.
  EXPECT_NE(q.findField("kontakt_id_1"), nullptr);
  EXPECT_NE(q.findField("kategori_id"), nullptr);
  EXPECT_EQ(q.fieldByName("navn").size(), 100);
  EXPECT_EQ(q.fieldByName("kundenr").size(), 50);
  EXPECT_EQ(q.fieldByName("orgform").size(), 1);
}

TEST(DBModule, ConnectionOpensAgainAfterItWasClosed) {
  Connected c;
  c.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {c.kunder});
  c.start();
  ASSERT_TRUE(c.flag);
  // What the contact register does when it closes.
  c.module->qryKontakter->close();
  c.module->Tilkobling.close();
  EXPECT_FALSE(c.module->Tilkobling.isOpen());
  // Opening the query alone is enough to reopen the closed connection.
  c.module->qryKontakter->open();
  EXPECT_TRUE(c.module->Tilkobling.isOpen());
  EXPECT_EQ(c.module->qryKontakter->recordCount(), 1);

  // A server stopped after start-up: the statement's own failure, the flag untouched.
  mssql::stopInstance("TAVLUND");
  // A failure after start-up is thrown by the statement; the flag keeps the value it got at
  // creation.
  EXPECT_THROW(c.module->qryKontakter->refresh(), data::DbError);
  EXPECT_TRUE(c.flag);
  mssql::startInstance("TAVLUND");
  c.module->qryKontakter->close();
  c.module->qryKontakter->open();
  EXPECT_EQ(c.module->qryKontakter->recordCount(), 1);
}

TEST(DBModule, CustomerNumberLookup) {
  Connected c;
  c.total.addKontakt(fixtures::kontakt("Berg AS", "10", "Postboks 1", "0150", "OSLO"), {c.kunder, c.leverandorer});
  c.total.addKontakt(fixtures::kontakt("Uten kategori", "11"));
  // Both the name and the customer number contain a quote.
  c.total.addKontakt(fixtures::kontakt("O'Brien", "1'2", "Gate 2", "", ""), {c.leverandorer});
  c.start();
  ASSERT_TRUE(c.flag);

  const auto berg = FinnKontaktKunde("10");
  ASSERT_TRUE(berg.has_value());
  EXPECT_EQ(berg->navn, "Berg AS");
  EXPECT_EQ(berg->adresse, "Postboks 1");
  EXPECT_EQ(berg->postnr, "0150");
  EXPECT_EQ(berg->poststed, "OSLO");
  // A contact without a category link is not in the joined register.
  EXPECT_FALSE(FinnKontaktKunde("11").has_value());
  EXPECT_FALSE(FinnKontaktKunde("99").has_value());
  // A number with a quote is looked up as typed, not read as SQL.
  ASSERT_TRUE(FinnKontaktKunde("1'2").has_value());
  EXPECT_EQ(FinnKontaktKunde("1'2")->navn, "O'Brien");
  // SQL-looking input matches no customer number.
  EXPECT_FALSE(FinnKontaktKunde("' OR '1'='1").has_value());

  // Once the module is destroyed, the lookup has no connection and throws.
  c.module.reset();
  EXPECT_THROW(FinnKontaktKunde("10"), data::DbError);
}

}  // namespace
