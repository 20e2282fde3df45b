/*
 * Tests reading Access (Jet) files through a separate reader program named tljetreader, which is
 * looked for in the same directory as the program file that machine::setProgramFileForTesting
 * sets. The tests read a real Jet 4 table and check that other files, missing tables and a missing
 * reader are refused. They also check that a damaged file is stopped in time and that a reader
 * which crashes, fails or answers nonsense gives a DbError. Each such DbError message starts with
 * the file path and ": ".
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/data/jet_file.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/roots.h"
#include "tests/fixtures/jet_files.h"

namespace {
// Every test reads this one fixture file; the tests that need a damaged file copy it first.
const QString kJetFile = fixtures::kJetTestFile;

// The reader is looked for beside the program: here, the programs of the build.
struct BuiltPrograms {
  // The constructor sets the program file and the destructor resets it, so the override lasts only
  // as long as the object in each test.
  BuiltPrograms() { machine::setProgramFileForTesting(QStringLiteral(TAVLUND_BIN_DIR "/devared")); }
  ~BuiltPrograms() { machine::setProgramFileForTesting({}); }
};

}  // namespace

TEST(JetFile, ReadsATableOfARealJet4File) {
  BuiltPrograms programs;
  EXPECT_NO_THROW(data::openJetFile(kJetFile));
  ASSERT_TRUE(data::isJetFile(kJetFile));
  const data::ResultSet rs = data::readJetTable(kJetFile, "datetest");  // name without case
  QStringList names;
  for (const auto& c : rs.columns) names << c.name;
  EXPECT_EQ(names, (QStringList{"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol", "ShortTextCol"}));
  ASSERT_FALSE(rs.rows.isEmpty());
  const auto& first = rs.rows[0];
  // The numeric ID column comes back as a Double, not an integer type, so the type id is checked
  // as well as the value.
  EXPECT_EQ(first[0].typeId(), QMetaType::Double);
  EXPECT_EQ(first[0].toDouble(), 1);
  // Only the shape YYYY-MM-DD HH:MM:SS is checked, not the stored moment.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(first[1].toString()).hasMatch())
      << first[1].toString().toStdString();
  EXPECT_EQ(first[4].toString(), "Hello");
  EXPECT_EQ(first[5].toString(), "Hello");
}

TEST(JetFile, OtherFilesAndMissingTablesAreRefused) {
  BuiltPrograms programs;
  EXPECT_THROW(data::readJetTable(kJetFile, "Kunderegister"), data::DbError);
  QTemporaryDir dir;
  const QString sqlite = dir.filePath("data.mdb");
  // This is a real SQLite file with the .mdb extension, so the extension alone must not make
  // isJetFile answer true.
  data::SqliteConnection::create(sqlite)->exec("CREATE TABLE t (a)");
  EXPECT_FALSE(data::isJetFile(sqlite));
  // A file that does not exist gives false rather than an exception.
  EXPECT_FALSE(data::isJetFile(dir.filePath("mangler.mdb")));
  EXPECT_THROW(data::readJetTable(sqlite, "t"), data::DbError);
  EXPECT_THROW(data::openJetFile(sqlite), data::DbError);
}

TEST(JetFile, ADamagedFileThatMakesTheLibraryLoopIsStoppedWithinTheLimitsAndSaysWhatTheReaderSaid) {
  // In the reader the library's endless loop is stopped by the time limit (or, sooner, the memory
  // limit).
  BuiltPrograms programs;
  fixtures::PlainMemoryForTheReader plain;
  QTemporaryDir dir;
  const QString file = fixtures::jetFileCopy(dir.filePath("skadet.mdb"), true);
  QElapsedTimer clock;
  clock.start();
  try {
    data::openJetFile(file);
    // FAIL returns from the test, so the timing check below runs only when the open threw.
    FAIL() << "a damaged file opened";
  } catch (const data::DbError& e) {
    const QString message = QString::fromUtf8(e.what());
    EXPECT_TRUE(message.startsWith(file + ": ")) << e.what();
    EXPECT_TRUE(message.contains("Lesingen ble stoppet etter 10 sekunder.") ||
                message.contains("Leseren av Access-filer stoppet uventet"))
        << e.what();
    // Then the beginning of the reader's standard error, not all of it.
    EXPECT_TRUE(message.contains(u'\n')) << e.what();
    // The reader's standard error is cut short, so a long output keeps the message under 1000
    // characters.
    EXPECT_LT(message.size(), 1000);
  }
  // 13000 ms allows 3 s beyond the reader's 10 second limit for starting and ending the process.
  EXPECT_LT(clock.elapsed(), 13000);
}

TEST(JetFile, WithoutItsReaderBesideTheProgramAJetFileCannotBeRead) {
  QTemporaryDir dir;
  // The temporary directory holds no tljetreader, so the error must name the path where the reader
  // was expected.
  machine::setProgramFileForTesting(dir.filePath("devared"));
  try {
    data::readJetTable(kJetFile, "DateTest");
    ADD_FAILURE() << "read without the reader";
  } catch (const data::DbError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(dir.filePath("tljetreader"))) << e.what();
  }
  // No BuiltPrograms object is used here, so the override is undone by hand.
  machine::setProgramFileForTesting({});
}

TEST(JetFile, AReaderThatCrashesFailsOrAnswersNonsenseGivesAnErrorAndWhatItSaid) {
  struct Case {
    const char* name;
    const char* script;  // the reader's stand-in
    const char* message;
  };
  // The cases are a crash by signal, a nonzero exit code, unreadable output, output cut off after
  // its opening bytes, and no output at all. The first two also pass their standard error text on
  // into the message.
  const Case cases[] = {
      {"crash", "echo 'varsel fra biblioteket' >&2; kill -SEGV $$",
       "Leseren av Access-filer stoppet uventet (filen kan være skadet).\nvarsel fra biblioteket"},
      {"other exit code", "echo varsel >&2; exit 7",
       "Leseren av Access-filer stoppet uventet med kode 7 (filen kan være skadet).\nvarsel"},
      {"nonsense", "echo tull", "Leseren av Access-filer ga et svar som ikke kan leses."},
      {"cut off after its mark", "printf '\\000\\000\\000\\006TLJET1\\000\\000\\000'",
       "Leseren av Access-filer ga et svar som ikke kan leses."},
      {"nothing", "exit 0", "Leseren av Access-filer ga et svar som ikke kan leses."},
  };
  QTemporaryDir dir;
  machine::setProgramFileForTesting(dir.filePath("devared"));
  for (const Case& c : cases) {
    QFile reader(dir.filePath("tljetreader"));
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A shell script is written in the reader's place; the shebang line lets it run as a program.
    reader.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
    reader.close();
    // Without the owner's execute bit the script could not be started, and every case would fail
    // the same way.
    reader.setPermissions(reader.permissions() | QFileDevice::ExeOwner);
    try {
      data::readJetTable(kJetFile, "DateTest");
      ADD_FAILURE() << c.name;
    } catch (const data::DbError& e) {
      // The whole message must match exactly: file path, ": ", the reader's text, and any standard
      // error after a newline.
      EXPECT_EQ(QString::fromUtf8(e.what()), kJetFile + ": " + QString::fromUtf8(c.message)) << c.name;
    }
  }
  machine::setProgramFileForTesting({});
}
