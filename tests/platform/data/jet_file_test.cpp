#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/data/jet_file.h"
#include "platform/data/sqlite_connection.h"

namespace {
const QString kJetFile = QStringLiteral(TAVLUND_SOURCE_DIR "/tests/platform/data/jet/DateTestDatabase.mdb");
}

TEST(JetFile, ReadsATableOfARealJet4File) {
  ASSERT_TRUE(data::isJetFile(kJetFile));
  const data::ResultSet rs = data::readJetTable(kJetFile, "datetest");  // name without case
  QStringList names;
  for (const auto& c : rs.columns) names << c.name;
  EXPECT_EQ(names, (QStringList{"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol", "ShortTextCol"}));
  ASSERT_FALSE(rs.rows.isEmpty());
  const auto& first = rs.rows[0];
  EXPECT_EQ(first[0].typeId(), QMetaType::Double);
  EXPECT_EQ(first[0].toDouble(), 1);
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(first[1].toString()).hasMatch())
      << first[1].toString().toStdString();
  EXPECT_EQ(first[4].toString(), "Hello");
  EXPECT_EQ(first[5].toString(), "Hello");
}

TEST(JetFile, OtherFilesAndMissingTablesAreRefused) {
  EXPECT_THROW(data::readJetTable(kJetFile, "Kunderegister"), data::DbError);
  QTemporaryDir dir;
  const QString sqlite = dir.filePath("data.mdb");
  data::SqliteConnection::create(sqlite)->exec("CREATE TABLE t (a)");
  EXPECT_FALSE(data::isJetFile(sqlite));
  EXPECT_FALSE(data::isJetFile(dir.filePath("mangler.mdb")));
  EXPECT_THROW(data::readJetTable(sqlite, "t"), data::DbError);
}
