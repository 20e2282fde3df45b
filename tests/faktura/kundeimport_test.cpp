/*
 * Tests the customer import: splitting semicolon lines into fields, reading text files into lines,
 * storing the lines as rows of the Kunde table through a dataset, and the menu command that picks
 * a file and reports the count.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "faktura/links/KundeImport.h"
#include "platform/data/dataset.h"
#include "platform/machine/textcodec.h"
#include "tests/faktura/okfaktura_fixture.h"
#include "tests/fixtures/qt_printers.h"

using namespace devared_test;
using kundeimport::DelFelt;

// A quote counts only when it opens a field; inside it, a doubled quote gives one literal quote,
// and an unclosed quote runs to the end of the line. An empty line gives no fields, while ";;"
// gives three empty ones.
TEST(KundeImport, FieldsSplitAtEverySemicolonWithQuotedFields) {
  const struct {
    QString line;
    QStringList fields;
  } cases[] = {
      {"1;Ola", {"1", "Ola"}},
      {" 1 ; Ola ", {" 1 ", " Ola "}},
      {"1;\"Rør; og deler\";x", {"1", "Rør; og deler", "x"}},
      {"\"Kari \"\"Nordmann\"\" AS\";2", {"Kari \"Nordmann\" AS", "2"}},
      {"\"a\"b;c", {"ab", "c"}},
      {" \"a\";b", {" \"a\"", "b"}},  // the quote must open the field
      {"\"åpen;ikke lukket", {"åpen;ikke lukket"}},
      {"a;", {"a", ""}},
      {";;", {"", "", ""}},
      {"\"\";x", {"", "x"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DelFelt(c.line), c.fields) << c.line.toStdString();
}

TEST(KundeImport, TextLinesEndAtCrLfOrBothInWindows1252) {
  fixtures::TempMachine m;
  // A lone CR, CRLF and LF each end one line; the "\n\n" yields a blank line, and the trailing
  // 0x1A after the last LF yields no line.
  const QString file = m.writeFile("kunder.txt", "1;R\xf8r\r2;B\r\n\n3;C\n\x1a");
  EXPECT_EQ(machine::readTextLines(file), (QStringList{"1;Rør", "2;B", "", "3;C"}));
  // Only the ends are trimmed: tab, 0x01, space and CR go, but the DEL and the space before it
  // stay.
  EXPECT_EQ(machine::trimControls(QStringLiteral("\t\x01 Ola \x7f\r")), QStringLiteral("Ola \x7f"));
  EXPECT_THROW(machine::readTextLines(m.path("mangler.txt")), std::runtime_error);
}

namespace {

// Eleven fields, KundeNr through Mobil, the count the importer requires on its first non-blank
// line.
const QString kFull = QStringLiteral(
    "100;Ola Nordmann;Storgata 1;Bakgården;0150;Oslo;22 11 00 00;22 11 00 01;"
    "ola@example.no;987654321;900 00 000");

struct Kunder {
  // An empty path is passed, so each Kunder gets its own database.
  FakturaDb db{QString()};
  data::Dataset tbl{db.db.get()};
  Kunder() {
    tbl.setTableName("Kunde");
    tbl.open();
  }
  // Adresse2 alone is wrapped in ifnull, so a null there shows as "<null>" while an empty string
  // shows as nothing.
  QStringList rows() {
    return rader(*db.db,
                 "SELECT BedriftID, KundeNr, Kunde, Adresse1, ifnull(Adresse2, '<null>'), "
                 "PostNr, Sted, Telefon, Faks, Email, OrgNummer, Mobil FROM Kunde ORDER BY KundeID",
                 {}, QString());
  }
};

}  // namespace

// Only the first non-blank line must have eleven fields; twelve or ten give nullopt and store
// nothing, while later lines may be shorter, as "9;B" shows. The third argument, 1, becomes
// BedriftID in every row.
TEST(KundeImport, FilesAndWhatTheyStore) {
  const QString full =
      "1|100|Ola Nordmann|Storgata 1|Bakgården|0150|Oslo|22 11 00 00|22 11 00 01|ola@example.no|"
      "987654321|900 00 000";
  const struct {
    const char* name;
    QStringList lines;
    std::optional<int> count;
    QStringList rows;
    bool fails = false;
  } cases[] = {
      {"a whole line, trimmed",
       {" 100 ;Ola Nordmann\t;Storgata 1;Bakgården;0150;Oslo;22 11 00 00;22 11 00 01;"
        "ola@example.no;987654321; 900 00 000 "},
       1,
       {full}},
      {"empty fields stay empty",
       {"7;Kari;Vei 2;;5003;Bergen;55 00 00 00;;;;"},
       1,
       {"1|7|Kari|Vei 2||5003|Bergen|55 00 00 00||||"}},
      {"twelve fields on the first line", {kFull + ";x", kFull}, std::nullopt, {}},
      {"ten fields on the first line", {"1;2;3;4;5;6;7;8;9;10"}, std::nullopt, {}},
      {"a blank first line is not checked", {"  \t", "8;Per"}, 1, {"1|8|Per||<null>|||||||"}},
      {"blank lines are not counted",
       {kFull, "", "9;B", " ", "10;C"},
       3,
       {full, "1|9|B||<null>|||||||", "1|10|C||<null>|||||||"}},
      {"a header of column names is a customer",
       {"KundeNr;Kunde;Adresse1;Adresse2;PostNr;Sted;Telefon;Faks;Email;"
        "OrgNummer;Mobil"},
       1,
       {"1|KundeNr|Kunde|Adresse1|Adresse2|PostNr|Sted|Telefon|Faks|Email|OrgNummer|Mobil"}},
      {"a bad third line keeps the first two",
       {kFull, "9;B", "10;C;3;4;5;6;7;8;9;10;11;12", "11;D"},
       std::nullopt,
       {full, "1|9|B||<null>|||||||"},
       true},
      {"a value too wide for its column", {kFull, "12345678901;For langt nummer"}, std::nullopt, {full}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kunder k;
    if (c.fails) {
      // A failure keeps the rows posted before the bad line, as the expected rows show.
      EXPECT_ANY_THROW(kundeimport::ImporterKunder(k.tbl, c.lines, 1));
    } else {
      EXPECT_EQ(kundeimport::ImporterKunder(k.tbl, c.lines, 1), c.count);
    }
    EXPECT_EQ(k.rows(), c.rows);
    // After a throw, the dataset must have left edit mode, or the append below would post the
    // half-filled row.
    EXPECT_FALSE(k.tbl.isEditing());
    // The next post stores nothing the failed line began.
    k.tbl.append();
    k.tbl.fieldByName("Kunde").setAsString("Neste");
    k.tbl.post();
    // Exactly one new row proves nothing from the failed line was stored with "Neste".
    EXPECT_EQ(k.rows().size(), c.rows.size() + 1);
  }
}

TEST(KundeImport, MenuCommandImportsTheChosenFileAndSaysHowMany) {
  DevaredWindow d;
  ASSERT_TRUE(d.start());
  auto& db = *d.frmHoved->connection();
  const auto before = scalar(db, "SELECT count(*) FROM Kunde").toInt();

  // A cancelled dialog shows one file request and leaves the row count unchanged.
  d.dialogs.queueFile(std::nullopt);
  d.action("mnuKundeImport")->trigger();
  ASSERT_EQ(d.dialogs.shown().size(), 1);
  const auto& request = d.dialogs.shown().back().file;
  EXPECT_EQ(request.title, "Import av kunder");
  EXPECT_EQ(request.filter, "Tekstfil|*.txt|Semikolonseparert fil|*.csv");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM Kunde").toInt(), before);

  // The "\r\r" makes a blank line between the two customers, which is skipped and not counted, so
  // the message says 2.
  const QString file = d.machine.writeFile("kunder.txt", kFull.toLatin1() + "\r\r5;S\xf8rlandet\r");
  d.dialogs.queueFile(file);
  d.action("mnuKundeImport")->trigger();
  EXPECT_EQ(d.dialogs.lastText(), "Importen er ferdig.\n2 kunder ble importert");
  EXPECT_EQ(scalar(db, "SELECT group_concat(Kunde || '/' || ifnull(Adresse2, ''), ',') FROM Kunde WHERE KundeID > :n",
                   {{"n", before}})
                .toString(),
            "Ola Nordmann/Bakgården,Sørlandet/");

  // "1;2;3" has only three fields, so the first-line check fails and the format message is shown.
  d.dialogs.queueFile(d.machine.writeFile("feil.txt", "1;2;3\r\n"));
  d.action("mnuKundeImport")->trigger();
  EXPECT_EQ(d.dialogs.lastText(), "Ikke gyldig importfil. Se hjelpefil for riktig format.");
}
