/*
 * Checks how the program finds and prepares its data folder and invoice database at start-up, and
 * how it reads and writes key/value rows in the database's system table. Each data-folder case
 * builds a new Devared machine and may seed it with files or registry text. It then calls
 * LocateInvoiceDatabase, GetDataFolder or OpenInvoiceDatabase and checks the resulting path, file
 * contents, file modes, dialogs and registry. The system-value tests work on a private copy of the
 * template database held by KeyValue, and compare the table's rows in id order after each call.
 */
#include <gtest/gtest.h>

#include "tests/faktura/devared_fixture.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "faktura/invoicing/Fakturautils.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/fixtures/temp_machine.h"

using namespace devared_test;

namespace {

// Returns a fixed marker instead of an empty array when the file can't be opened, so a case can
// tell an absent file from an empty one. The UseLocalDbPath dword 1 case expects this marker for
// both data-folder files.
QByteArray contents(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Built inside each loop iteration and each test, so no case reuses the machine, its registry or
// its dialog recorder.
struct Devared : devared_test::DevaredMachine {
  Devared() : DevaredMachine(Installation::StandIns) {}
};

}  // namespace

// Each case checks one start-up rule. A fresh folder gets the templates. Files from a VirtualStore
// folder are copied over, and kVirtualStore wins over kVirtualStore86 when both hold a database.
// Files already in the data folder are never overwritten. Only a dword UseLocalDbPath of 1 points
// at the install folder and copies nothing; 0 or a text value behaves as if the switch were off.
TEST(DataFolder, FirstRunCopiesAndTheLocalPathSwitch) {
  struct Case {
    const char* name;
    // Each entry is split at its first '=' only, so "dir/Data2000.mdb=old db" seeds the path
    // "dir/Data2000.mdb" with the content "old db", and any later '=' stays in the content.
    QStringList files;  // "relative path=content" before the start
    QString hkcu;
    // Resolved through d.machine.path before it is compared, so the expectation does not depend on
    // where the temporary machine root lies.
    QString database;    // expected path, relative
    QByteArray db, ini;  // expected contents in the data folder
  } cases[] = {
      {"fresh folder", {}, "", kDataFolder + "/Data2000.mdb", "template db", "template ini"},
      {"old data in VirtualStore (x86)",
       {kVirtualStore86 + "/Data2000.mdb=old db", kVirtualStore86 + "/Devared.INI=old ini"},
       "",
       kDataFolder + "/Data2000.mdb",
       "old db",
       "old ini"},
      {"VirtualStore before (x86)",
       {kVirtualStore + "/Data2000.mdb=32 db", kVirtualStore86 + "/Data2000.mdb=86 db"},
       "",
       kDataFolder + "/Data2000.mdb",
       "32 db",
       "template ini"},
      {"database present, INI missing",
       {kDataFolder + "/Data2000.mdb=my data"},
       "",
       kDataFolder + "/Data2000.mdb",
       "my data",
       "template ini"},
      {"both present are never replaced",
       {kDataFolder + "/Data2000.mdb=my data", kDataFolder + "/Devared.INI=my ini",
        kVirtualStore + "/Data2000.mdb=old db"},
       "",
       kDataFolder + "/Data2000.mdb",
       "my data",
       "my ini"},
      {"UseLocalDbPath dword 1",
       {},
       "[HKEY_CURRENT_USER\\Software\\Tavlund\\Devared\\Settings]\n\"UseLocalDbPath\"=dword:00000001\n",
       "opt/devared/Data2000.mdb",
       "<missing>",
       "<missing>"},
      {"UseLocalDbPath dword 0",
       {},
       "[HKEY_CURRENT_USER\\Software\\Tavlund\\Devared\\Settings]\n\"UseLocalDbPath\"=dword:00000000\n",
       kDataFolder + "/Data2000.mdb",
       "template db",
       "template ini"},
      {"UseLocalDbPath as text counts as off",
       {},
       "[HKEY_CURRENT_USER\\Software\\Tavlund\\Devared\\Settings]\n\"UseLocalDbPath\"=\"1\"\n",
       kDataFolder + "/Data2000.mdb",
       "template db",
       "template ini"},
  };
  for (const Case& c : cases) {
    Devared d;
    for (const QString& f : c.files) d.machine.writeFile(f.section('=', 0, 0), f.section('=', 1).toUtf8());
    if (!c.hkcu.isEmpty()) d.machine.writeHkcu(c.hkcu);
    bool ok = false;
    // The switch is read from the registry first and passed in; LocateInvoiceDatabase then both
    // returns the database path and reports success through ok.
    const QString database = LocateInvoiceDatabase(ReadUseLocalDbPath(), &ok);
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(database, d.machine.path(c.database)) << c.name;
    EXPECT_EQ(contents(d.machine.path(kDataFolder + "/Data2000.mdb")), c.db) << c.name;
    EXPECT_EQ(contents(d.machine.path(kDataFolder + "/Devared.INI")), c.ini) << c.name;
    // None of these start-ups may show a message, including the cases that copy files from a
    // VirtualStore folder.
    EXPECT_TRUE(d.dialogs.shown().isEmpty()) << c.name;
    // The key is only read, never created.
    if (c.hkcu.isEmpty()) {
      // Checked only for cases that wrote no registry text; otherwise the seeded key would exist
      // anyway.
      machine::RegistryKey reg(machine::RootKey::CurrentUser);
      EXPECT_FALSE(reg.keyExists("Software\\Tavlund\\Devared\\Settings")) << c.name;
    }
  }
}

TEST(DataFolder, CreatedWithItsParentsOrTheStartEnds) {
  {
    Devared d;
    bool ok = false;
    // On an empty machine the folder is created, parents included, and the call reports success.
    EXPECT_EQ(GetDataFolder(&ok), d.machine.path(kDataFolder));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(QDir(d.machine.path(kDataFolder)).exists());
  }
  {
    Devared d;
    // The roaming folder's place is taken by a file: nothing can be created below it.
    d.machine.writeFile("home/.local/share", "x");
    // Starts as true so the test can see the failure set it to false rather than leave it
    // untouched.
    bool ok = true;
    LocateInvoiceDatabase(false, &ok);
    EXPECT_FALSE(ok);
    // The user sees the failure exactly once, as the only dialog text.
    EXPECT_EQ(d.dialogs.texts(), QStringList{"Feil ved oppretting av datamappe. Kan ikke fortsette"});
  }
}

// Calls GetDataFolder from inside a running event loop. The failure is expected to end the
// application with exit code 1 instead of returning to its caller.
TEST(DataFolder, AFolderThatCannotBeMadeLaterEndsTheRunningProgram) {
  // The settings dialog and the giro forms look the folder up while the message loop runs.
  Devared d;
  d.machine.writeFile("home/.local/share", "x");
  bool ok = true;
  // A zero-interval single-shot timer runs the lookup only after exec has started the loop.
  QTimer lookup;
  lookup.setSingleShot(true);
  QObject::connect(&lookup, &QTimer::timeout, [&] { GetDataFolder(&ok); });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  // Guard timer: if the lookup does not end the program within 10 s, the loop exits with 99 and
  // the check below fails instead of hanging.
  QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  lookup.start(0);
  giveUp.start(10000);
  // 1 comes from the failing lookup; 99 would mean only the guard timer stopped the loop.
  EXPECT_EQ(QCoreApplication::exec(), 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(d.dialogs.texts(), QStringList{"Feil ved oppretting av datamappe. Kan ikke fortsette"});
}

TEST(DataFolder, OpensTheCopiedTemplateAndRefusesAMissingFile) {
  Devared d;
  QFile::remove(d.machine.path("opt/devared/Data2000.mdb"));
  // The install folder receives the real built template, replacing the fixture's file, so the
  // opened database has the real schema.
  ASSERT_TRUE(QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", d.machine.path("opt/devared/Data2000.mdb")));
  QFile::setPermissions(d.machine.path("opt/devared/Data2000.mdb"), QFile::ReadOwner);  // installed read-only
  // Copies the read-only installed template into the data folder and returns the copy's path.
  const QString database = LocateInvoiceDatabase(false);
  auto db = OpenInvoiceDatabase(database);
  EXPECT_EQ(GetSystemValue(*db, "versjon"), "3.0");
  SetSystemValue(*db, "PostNrTabell", "2024");  // the user's copy is writable

  // A path under a folder that was never created.
  const QString missing = d.machine.path("annet/Data2000.mdb");
  EXPECT_THROW(OpenInvoiceDatabase(missing), data::DbError);
  // A failed open must not leave an empty database file behind.
  EXPECT_FALSE(QFile::exists(missing));
}

// The copies made at the first start are the user's own files: their mode comes from the umask,
// as for every other file the program creates, whatever the installed templates' mode.
TEST(DataFolder, FirstRunCopiesTakeTheModeOfTheUmask) {
  // The expected mode is 0666 with the umask's bits removed, whatever the template's mode. For
  // example umask 027 gives 0640 from a 0755 template, so the execute bits are not carried over;
  // umask 022 gives 0644 from a read-only 0444 template.
  struct Case {
    mode_t umask, templates, expected;
  } cases[] = {{077, 0644, 0600}, {022, 0444, 0644}, {027, 0755, 0640}};
  for (const Case& c : cases) {
    Devared d;
    for (const char* name : {"/Data2000.mdb", "/Devared.INI"})
      ASSERT_EQ(::chmod(QFile::encodeName(d.machine.path(kInstallFolder + name)).constData(), c.templates), 0);
    // The process umask is changed only around the copy and then restored, so later cases and
    // tests run under the previous mask.
    const mode_t before = ::umask(c.umask);
    LocateInvoiceDatabase(false);
    ::umask(before);
    for (const char* name : {"Data2000.mdb", "Devared.INI"}) {
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(d.machine.path(kDataFolder + "/" + name)).constData(), &st), 0) << name;
      // The mask 07777 drops the file-type bits from st_mode. Both sides are printed as octal
      // strings so a failure shows modes such as 640 instead of decimal numbers.
      EXPECT_EQ(QString::number(st.st_mode & 07777, 8), QString::number(c.expected, 8))
          << name << " under umask " << QString::number(c.umask, 8).toStdString();
    }
    // The content is still copied even when the template itself was made read-only.
    EXPECT_EQ(contents(d.machine.path(kDataFolder + "/Devared.INI")), "template ini");
  }
}

namespace {

// A private, writable copy of the template database for one test.
struct KeyValue {
  // Declared before db so that, with members destroyed in reverse order, the connection closes
  // before the temporary directory and its file are removed.
  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  KeyValue() { db = OpenInvoiceDatabase(devared_test::templateCopy(dir.path() + "/Data2000.mdb")); }
  // One "id|key|value" string per row, ordered by id, so a test can see both values and where rows
  // were inserted or updated.
  QStringList rows() {
    QStringList out;
    for (const auto& r : db->query("SELECT id, key, value FROM system ORDER BY id").rows)
      out << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
    return out;
  }
};

}  // namespace

TEST(SystemValues, ReadAndWriteByKey) {
  KeyValue kv;
  // A key with no row reads as an empty string; no error is raised.
  EXPECT_EQ(GetSystemValue(*kv.db, "chkForetaksregisteret"), "");

  SetSystemValue(*kv.db, "chkForetaksregisteret", "1");
  SetSystemValue(*kv.db, "chkForetaksregisteret", "0");
  EXPECT_EQ(GetSystemValue(*kv.db, "chkForetaksregisteret"), "0");
  // Setting a key twice updates its row in place: only id 2 exists after two writes. Id 1 is the
  // template's own version row.
  EXPECT_EQ(kv.rows(), QStringList({"1|versjon|3.0", "2|chkForetaksregisteret|0"}));

  // Quotes are data, not SQL.
  const QString quoted = "O'Brien'); DELETE FROM system; --";
  // Both key and value contain quotes and SQL text; they must round-trip unchanged and must not
  // touch the other rows.
  SetSystemValue(*kv.db, "it's", quoted);
  EXPECT_EQ(GetSystemValue(*kv.db, "it's"), quoted);
  // The new key adds exactly one row, and the DELETE inside the value did not run.
  EXPECT_EQ(kv.rows().size(), 3);

  // An empty value is stored and reads back as empty, the same as a key that is absent.
  SetSystemValue(*kv.db, "tom", "");
  EXPECT_EQ(GetSystemValue(*kv.db, "tom"), "");
}

// Two rows share one key. Reading with "DOBBEL" still finds the lower-case rows, and both read and
// write use the first row by id.
TEST(SystemValues, FirstRowOfADuplicatedKeyWins) {
  KeyValue kv;
  kv.db->exec("INSERT INTO system (key, value) VALUES ('dobbel', 'første'), ('dobbel', 'andre')");
  // The first inserted row (id 2) wins on read.
  EXPECT_EQ(GetSystemValue(*kv.db, "DOBBEL"), QString::fromUtf8("første"));
  SetSystemValue(*kv.db, "dobbel", "ny");
  // The write changed only id 2; id 3 keeps its old value.
  EXPECT_EQ(kv.rows(), QStringList({"1|versjon|3.0", "2|dobbel|ny", "3|dobbel|andre"}));
}

TEST(SystemValues, TooLongTextIsRefusedAndNothingChanges) {
  KeyValue kv;
  SetSystemValue(*kv.db, "k", "gammel");
  // 100 characters is accepted for both key and value.
  EXPECT_NO_THROW(SetSystemValue(*kv.db, QString(100, 'n'), QString(100, 'v')));
  // One character over the limit, in either the value or the key, throws DbError.
  EXPECT_THROW(SetSystemValue(*kv.db, "k", QString(101, 'v')), data::DbError);
  EXPECT_THROW(SetSystemValue(*kv.db, QString(101, 'k'), "v"), data::DbError);
  // The refused write left the earlier value in place.
  EXPECT_EQ(GetSystemValue(*kv.db, "k"), "gammel");
  // Three rows: versjon, "k" and the 100-character key; the refused writes added none.
  EXPECT_EQ(kv.rows().size(), 3);
}
