/*
 * Checks that a dataset wrapped as a report row source drives a sub-detail band. Each row prints
 * with the field's display format, the band's beforePrint handler sees the dataset on the row
 * being printed, and a field the query lacks makes layout fail.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/data/dataset.h"
#include "platform/data/sqlite_connection.h"
#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

using namespace report;

TEST(DatasetRowSource, SubDetailPrintsEachRowWithItsDisplayFormat) {
  QTemporaryDir dir;
  auto db = data::SqliteConnection::create(dir.filePath("r.db"));
  db->execScript(
      "CREATE TABLE Post (PostID INTEGER PRIMARY KEY AUTOINCREMENT, Beskrivelse VARCHAR(50), VareSum REAL);"
      "INSERT INTO Post (Beskrivelse, VareSum) VALUES ('Rør', 1234.5), ('Kobling', 12);");
  data::Dataset poster(db.get());
  poster.setSql("SELECT * FROM Post ORDER BY PostID");
  poster.open();
  // The pattern turns 1234.5 into "1 234,50" and 12 into "12,00": a space groups thousands and a
  // comma is the decimal sign.
  poster.setDisplayFormat("VareSum", "### ### ##0.00");
  DatasetRowSource rows(poster);

  Report rep;
  Band& line = rep.addSubDetail("QRSubDetail1", mm(5), &rows);
  line.addDataText("QRDBText1", mmRect(0, 0, 50, 4), &rows, "Beskrivelse");
  line.addDataText("QRDBText2", mmRect(60, 0, 30, 4), &rows, "VareSum");
  QStringList seenInBeforePrint;
  line.beforePrint = [&](bool&) { seenInBeforePrint << poster.fieldByName("Beskrivelse").asString(); };
  ASSERT_EQ(rep.prepare(), 1);
  const Page& page = rep.document().pages.front();
  EXPECT_TRUE(page.findText(QString::fromUtf8("Rør")));
  EXPECT_TRUE(page.findText("1 234,50"));
  EXPECT_TRUE(page.findText("12,00"));
  EXPECT_EQ(seenInBeforePrint, (QStringList{QString::fromUtf8("Rør"), "Kobling"}));

  // A data text bound to a field the query does not return is accepted when added and only fails
  // as ReportError when the report is laid out again.
  line.addDataText("QRDBText3", mmRect(0, 0, 10, 4), &rows, "Finnes");
  EXPECT_THROW(rep.prepare(), ReportError);
}
