/*
 * Drives RepairConnection through a fake set of repair steps, then checks the local installation
 * check and the attaching of a missing data file against a temporary machine. FakeSteps hands out
 * answers from one queue per step, so each row of the decision table scripts the repair's path by
 * the true and false values it queues. The fake's log is compared entry by entry with the path the
 * row expects. Each row builds a fresh TempMachine with the family registry values that name the
 * data files. A scripted dialog service catches every message so its text can be checked.
 */
#include <gtest/gtest.h>

#include <deque>

#include "platform/machine/system.h"
#include "platform/ui/scripted_dialogs.h"
#include "shared/Tavlundconnection.h"
#include "tests/fixtures/hive_text.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/temp_machine.h"

namespace {

const QString kFamily = "SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul";
const QString kNoContact = "Får ikke kontakt med SQL serveren.";
const QString kNotAttached = "Programmet får kontakt med SQL Serveren, men databasen for programmet er ikke tilkoblet.";

// Answers from queues and a log of what the repair asked for.
class FakeSteps : public ServerRepairSteps {
 public:
  // Each queue is consumed front first, one answer per call of its step, so a step asked twice
  // takes two values.
  std::deque<bool> installed, tests, exists;
  bool master = true;
  QStringList log;

  // An exhausted queue answers false, so a row lists only the answers its path reaches, and an
  // extra question reads as a failure.
  static bool next(std::deque<bool>& answers) {
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool isSqlServerInstalled(const QString&) override {
    log << "installert";
    return next(installed);
  }
  bool startSqlServer(const QString&, const QString&, const QString&, const QString&, bool) override {
    log << "start";
    return false;  // the repair goes on regardless
  }
  bool testConnection(const QString& connectionString, int seconds, bool showError) override {
    // The entry records the timeout and whether a message was asked for, e.g. "test 10 melding" is
    // a 10-second test with its message on.
    log << QString("test %1%2").arg(seconds).arg(showError ? " melding" : "");
    // Every connection test must name the row's database as its catalog; the check runs inside the
    // fake, so a wrong catalog fails the row even when the log matches.
    EXPECT_TRUE(connectionString.contains("Initial Catalog=" + database_)) << connectionString.toStdString();
    return next(tests);
  }
  bool canOpenMaster(const QString&, const QString&, const QString&, const QString&, bool) override {
    log << "master";
    // A fixed value per row rather than a queue, since no path in the table asks it more than
    // once.
    return master;
  }
  bool databaseExists(const QString&, const QString&, const QString&, const QString&, bool) override {
    log << "finnes";
    return next(exists);
  }
  bool attachDatabase(const QString& dataFile, const QString&, const QString&, const QString&, const QString&,
                      bool) override {
    log << "koble " + dataFile;
    // Attaching always reports success here; whether it took effect is judged by the next
    // databaseExists answer.
    return true;
  }
  void setDatabase(const QString& database) { database_ = database; }

 private:
  QString database_;
};

// One row of the decision table: the queued answers, the expected result, the expected step log
// and the expected message.
struct RepairCase {
  const char* name;
  const char* database;
  std::deque<bool> installed, tests, exists;
  bool master;
  bool expected;
  QStringList log;  // "{root}" replaced
  QString message;  // the start of the one message, "" for none
};

TEST(ServerRepair, DecisionTable) {
  const QStringList started = {"installert", "start", "test 10"};
  // Read the rows as the repair's path. No installation ends at once, and a first test that passes
  // is success. A silent master gives kNoContact. A listed database leaves the result to a second
  // test with its message. An unlisted one asks for the installation again, attaches the file its
  // name picks (case ignored), and asks for the listing again. A name with no known file, or a
  // server gone on the second question, skips the attach and ends in kNotAttached.
  const QList<RepairCase> cases = {
      {"no server installed", "tl2002", {false}, {}, {}, true, false, {"installert"}, ""},
      {"answers once started", "tl2002", {true}, {true}, {}, true, true, started, ""},
      {"master does not answer",
       "tl2002",
       {true},
       {false},
       {},
       false,
       false,
       started + QStringList{"master"},
       kNoContact},
      {"database listed: the test with its message decides",
       "TLKalk",
       {true},
       {false, true},
       {true},
       true,
       true,
       started + QStringList{"master", "finnes", "test 10 melding"},
       ""},
      {"database listed but does not open",
       "TLKalk",
       {true},
       {false, false},
       {true},
       true,
       false,
       started + QStringList{"master", "finnes", "test 10 melding"},
       ""},
      {"Tavlund Total's file attached",
       "TL2002",
       {true, true},
       {false},
       {false, true},
       true,
       true,
       started + QStringList{"master", "finnes", "installert", "koble {root}/tlt/tl2002.mdf", "finnes"},
       ""},
      {"Prisverk 1's file attached",
       "tlkalk",
       {true, true},
       {false},
       {false, true},
       true,
       true,
       started + QStringList{"master", "finnes", "installert", "koble {root}/pv1/DATA/TLKALK_DATA.mdf", "finnes"},
       ""},
      {"attached but still not listed",
       "TLKalk2",
       {true, true},
       {false},
       {false, false},
       true,
       false,
       started + QStringList{"master", "finnes", "installert", "koble {root}/pv2/Data/TLKalk2_data.mdf", "finnes"},
       kNotAttached},
      {"no file for another database",
       "annen",
       {true, true},
       {false},
       {false},
       true,
       false,
       started + QStringList{"master", "finnes", "installert"},
       kNotAttached},
      {"server gone on the second question",
       "tl2002",
       {true, false},
       {false},
       {false},
       true,
       false,
       started + QStringList{"master", "finnes", "installert"},
       kNotAttached},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempMachine m;
    // These values are the only source of attach paths; pv2's value ends in a separator, and the
    // expected path shows it joined to "Data/TLKalk2_data.mdf" with a single one.
    m.writeHklm(fixtures::regeditText({{kFamily, "DataFile", m.path("tlt/tl2002.mdf")},
                                       {kFamily, "TLPrisverk_InstallDir", m.path("pv1")},
                                       {kFamily, "TLPrisverk2_InstallDir", m.path("pv2/")}}));
    m.writeFile("pv1/DATA/TLKALK_DATA.mdf", "");  // found in any case
    ui::ScriptedDialogService dialogs;
    // While scope lives, the row reads every message the repair showed from dialogs.
    ui::ScopedDialogs scope(dialogs);
    FakeSteps steps;
    steps.installed = c.installed;
    steps.tests = c.tests;
    steps.exists = c.exists;
    steps.master = c.master;
    steps.setDatabase(c.database);
    EXPECT_EQ(RepairConnection("(local)\\tavlund", c.database, "sa", "", false, steps), c.expected);
    QStringList log = c.log;
    // Attach paths are absolute under this row's temporary root, so the placeholder is filled in
    // before comparing.
    log.replaceInStrings("{root}", m.root());
    EXPECT_EQ(steps.log, log);
    // An empty message means no dialog at all; otherwise exactly one, compared by its start.
    if (c.message.isEmpty()) {
      EXPECT_EQ(dialogs.texts(), QStringList());
    } else {
      ASSERT_EQ(dialogs.texts().size(), 1);
      EXPECT_TRUE(dialogs.lastText().startsWith(c.message)) << dialogs.lastText().toStdString();
    }
  }
}

TEST(ServerRepair, InstalledServerOnThisComputer) {
  fixtures::TempMachine m;
  const QString sql = "SOFTWARE\\Microsoft\\Microsoft SQL Server";
  // Instances are known from their Setup subkeys: "tavlund" holds SQLPath, "kode" ProductCode and
  // "tom" only Edition, and the cases show that a Setup key with only an Edition does not count.
  m.writeHklm(fixtures::regeditText({{sql + "\\tavlund\\Setup", "SQLPath", "/x"},
                                     {sql + "\\kode\\Setup", "ProductCode", "{1}"},
                                     {sql + "\\tom\\Setup", "Edition", "x"}}));
  const QString computer = machine::computerName();
  // Only names that point at this computer are checked: another machine or "localhost" passes
  // unchecked. The upper-cased computer name counts, the instance is matched ignoring case and a
  // trailing blank, and a bare "(local)" fails while no instance is listed.
  const QList<std::pair<QString, bool>> cases = {
      {"(local)\\TAVLUND", true},
      {computer.toUpper() + "\\Kode ", true},
      {"127.0.0.1\\tom", false},
      {"(local)\\mangler", false},
      {"(local)", false},
      {"annenmaskin\\mangler", true},
      {"localhost\\mangler", true},
      // Without an instance the name is compared as written: capitals are not this computer.
      {"(LOCAL)", true},
  };
  for (const auto& [server, expected] : cases) {
    ui::ScriptedDialogService dialogs;
    ui::ScopedDialogs scope(dialogs);
    EXPECT_EQ(CheckSqlServerInstalled(server, true), expected) << server.toStdString();
    EXPECT_TRUE(dialogs.texts().isEmpty());
    // CheckSqlServerInstalled stays silent even with true as its second argument.
    // IsSqlServerInstalled gives the same answer and, only when it fails, shows the one message
    // naming the server.
    EXPECT_EQ(IsSqlServerInstalled(server), expected) << server.toStdString();
    if (expected) {
      EXPECT_TRUE(dialogs.texts().isEmpty());
    } else {
      EXPECT_EQ(dialogs.texts(),
                QStringList{"Database tilkoblingsinformasjonen peker mot en lokal database(" + server +
                            "),\nmen Tavlund Total kan ikke se at du har denne databasemotoren installert.\n"
                            "For å installere en lokal databasemotor sett i CD-platen som inneholder "
                            "installasjonen for Tavlund Total.\nStart utforskeren, åpne opp mappen SQLSERVER og "
                            "dobbelklikk på setup.exe"});
    }
  }
  // With InstalledInstances listing an instance, the bare "(local)" that failed above now passes.
  m.writeHklm(fixtures::regeditText({{sql, "InstalledInstances", "TAVLUND"}}));
  EXPECT_TRUE(CheckSqlServerInstalled("(local)", true));
}

TEST(ServerRepair, AttachMissingDataFile) {
  fixtures::TempMachine m;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  const QString file = m.path("tlt/tl2002.mdf");
  const QString expected = "Kan ikke koble til databasefil fordi databasefilen mangler: \n" + file;
  // AttachDatabaseFile returns the reason as text, the missing path after a newline, instead of
  // showing it.
  EXPECT_EQ(AttachDatabaseFile(file, "(local)\\tavlund", "tl2002", "sa", "", false), expected);
  // The last argument decides whether AttachDatabase shows that same text: off, it only returns
  // false; on, it shows it once with a warning icon.
  EXPECT_FALSE(AttachDatabase(file, "(local)\\tavlund", "tl2002", "sa", "", false, false));
  EXPECT_TRUE(dialogs.texts().isEmpty());
  EXPECT_FALSE(AttachDatabase(file, "(local)\\tavlund", "tl2002", "sa", "", false, true));
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown().front().text, expected);
  EXPECT_EQ(dialogs.shown().front().icon, ui::Icon::Warning);
}

}  // namespace
