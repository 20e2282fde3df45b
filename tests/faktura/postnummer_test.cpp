/*
 * Tests the postal-code helpers in hoved: splitting a line of the delivered file, deciding from
 * version lines whether to import, reading a typed code as a number, looking up a place, and
 * reading and importing the file into the Poststed table. The database tests each open their own
 * template copy in a QTemporaryDir, so no state passes between them. The import tests take a dump
 * before and after a failing import to show that the table and the version stored as the
 * PostNrTabell system value are left as they were.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/HovedPostnummer.h"
#include "platform/data/dataset.h"
#include "tests/faktura/devared_fixture.h"

using namespace devared_test;

// The code is the text before the first TAB. The cases show a place only when the line goes on
// past its second TAB, and a line with no TAB at all gives both fields empty.
TEST(Postnummer, LineSplitting) {
  const struct {
    QString line, postnr, poststed;
  } cases[] = {
      {"0150\tOSLO\t0301\tOSLO\tG", "0150", "OSLO"},
      {"0150\tOSLO", "0150", ""},            // no second TAB
      {"0150\tOSLO\t", "0150", ""},          // the TAB is the last character
      {"0001\tOSLO\t\t\t", "0001", "OSLO"},  // the delivered file's form
      {"9990\tB\u00c5TSFJORD\t\t\t", "9990", "B\u00c5TSFJORD"},
      {"0150 OSLO", "", ""},
  };
  for (const auto& c : cases) {
    const auto row = hoved::DelPostnummerLinje(c.line);
    EXPECT_EQ(row.postnr, c.postnr) << c.line.toStdString();
    EXPECT_EQ(row.poststed, c.poststed) << c.line.toStdString();
  }
}

// Every case runs under both Norwegian Bokmål, where the comma is the decimal separator, and the C
// locale. Each expected result is the same in both, so the decision must not follow the default
// locale.
TEST(Postnummer, VersionDecisionWhateverTheLocale) {
  const struct {
    QString stored, fileFirst;
    bool import;
  } cases[] = {
      {"", "#Postnummer 2.0", true},
      {"", "0150\tOSLO\t\t\t", true},
      {"#Postnummer 1.9", "#Postnummer 2.0", true},
      {"#Postnummer 2.0", "#Postnummer 2.0", false},
      {"#Postnummer 2.1", "#Postnummer 2.0", false},
      {"#Postnummer 1,9", "#Postnummer 2.0", true},
      {"#Postnummer x.y", "#Postnummer 2.0", true},    // a stored line that reads as no number
      {"#Postnummer 2.0", "0150\tOSLO\t\t\t", false},  // a file without version never replaces
  };
  for (const QLocale& locale : {QLocale(QLocale::NorwegianBokmal, QLocale::Norway), QLocale::c()}) {
    QLocale::setDefault(locale);
    for (const auto& c : cases)
      EXPECT_EQ(hoved::SkalImportere(c.stored, c.fileFirst), c.import)
          << c.stored.toStdString() << " / " << c.fileFirst.toStdString() << " in " << locale.name().toStdString();
  }
  // The default locale is set back to C so that later tests in the same process see it. The
  // version is the number after the prefix, and trailing text such as " (mars)" is ignored.
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(hoved::PostnummerVersjon("#Postnummer 2.1 (mars)"), 2.1);
}

// Blanks around the digits are trimmed. A sign, a decimal point, other text and a ten-digit value
// all give a false result.
TEST(Postnummer, PostalCodeAsNumber) {
  EXPECT_EQ(hoved::PostnummerSomTall("0150"), 150);
  EXPECT_EQ(hoved::PostnummerSomTall(" 5003 "), 5003);
  for (const char* bad : {"", "  ", "0150 Oslo", "1 OR 1=1", "-150", "15.0", "9999999999"})
    EXPECT_FALSE(hoved::PostnummerSomTall(bad)) << bad;
}

// The one lookup the invoice window, the customer register and the settings dialog share: the
// typed text compared as a number with the stored codes.
TEST(Postnummer, PlaceOfATypedCode) {
  QTemporaryDir dir;
  // The Poststed rows are replaced with four known ones, including code 0 and the nine-digit code
  // 999999999.
  auto db = data::SqliteConnection::open(templateCopy(
      dir.path() + "/Data2000.mdb",
      "DELETE FROM Poststed; INSERT INTO Poststed (Postnr, Poststed) VALUES (150, 'OSLO'), (5003, 'BERGEN'), "
      "(0, 'NULL'), (999999999, 'NI NIERE');"));
  data::Dataset adoqPoststed(db.get());
  const struct {
    const char* what;
    QString typed;
    std::optional<QString> place;
  } cases[] = {
      {"code as stored", "150", "OSLO"},
      {"leading zero", "0150", "OSLO"},
      {"blanks around", " 5003 ", "BERGEN"},
      {"zeros up to the settings dialog's ten characters", "0000000150", "OSLO"},
      {"only zeros", "0000", "NULL"},
      {"the largest code an import stores", "999999999", "NI NIERE"},
      {"ten digits find nothing", "1000000150", std::nullopt},
      {"not in the table", "9999", std::nullopt},
      {"empty", "", std::nullopt},
      {"letters", "abc", std::nullopt},
      {"code and place", "0150 Oslo", std::nullopt},
      {"sign", "+150", std::nullopt},
      {"minus", "-150", std::nullopt},
      {"decimal", "150.0", std::nullopt},
      {"SQL", "150 OR 1=1", std::nullopt},
      {"other digits", QString::fromUtf8("١٥٠"), std::nullopt},
  };
  // "1000000150" finding nothing shows that a long input is not cut down to a stored code.
  // "0000000150" finding OSLO shows that leading zeros are dropped before the comparison.
  for (const auto& c : cases) EXPECT_EQ(hoved::FinnPoststed(adoqPoststed, c.typed), c.place) << c.what;
}

TEST(Postnummer, ImportOfTheDeliveredFile) {
  QTemporaryDir dir;
  auto db = data::SqliteConnection::open(templateCopy(dir.path() + "/Data2000.mdb"));
  const QStringList lines = hoved::LesPostnummerFil(TAVLUND_SOURCE_DIR "/faktura/resources/Postnummer.txt");
  int progress = 0;
  // The callback receives the number of lines done. After the last call it equals the number of
  // lines read.
  hoved::ImporterPostnummerLinjer(*db, lines, [&](int done) { progress = done; });
  EXPECT_EQ(progress, lines.size());
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM Poststed").toInt(), 5132);
  EXPECT_EQ(GetSystemValue(*db, "PostNrTabell"), "#Postnummer 1.0");
  EXPECT_EQ(scalar(*db, "SELECT Poststed FROM Poststed WHERE Postnr = 1").toString(), "OSLO");
  // Windows-1252 decoded; the code is stored as a number.
  EXPECT_EQ(scalar(*db, "SELECT Poststed FROM Poststed WHERE Postnr = 9990").toString(),
            QString::fromUtf8("BÅTSFJORD"));
}

// Each case adds a valid line before the bad one. The unchanged dump shows that the valid line was
// not kept either, so the table and the version change together or not at all.
TEST(Postnummer, ABadLineKeepsTheOldTableAndVersion) {
  QTemporaryDir dir;
  auto db = data::SqliteConnection::open(templateCopy(dir.path() + "/Data2000.mdb"));
  // This two-row table with version 1.0 is the state that every failing case below must leave in
  // place.
  hoved::ImporterPostnummerLinjer(*db, {"#Postnummer 1.0", "0150\tOSLO\t\t\t", "5003\tBERGEN\t\t\t"});
  const QStringList before = dump(*db);
  const struct {
    QStringList lines;
    const char* why;
  } cases[] = {
      {{"#Postnummer 2.0", "0151\tOSLO\t\t\t", "01'5); DROP TABLE Poststed; --\tX\t\t"}, "code with SQL"},
      {{"#Postnummer 2.0", "0151\tOSLO\t\t\t", "\tOSLO\t\t"}, "empty code"},
      {{"#Postnummer 2.0" + QString(100, 'x'), "0151\tOSLO\t\t\t"}, "version line too long"},
  };
  for (const auto& c : cases) {
    EXPECT_ANY_THROW(hoved::ImporterPostnummerLinjer(*db, c.lines)) << c.why;
    EXPECT_EQ(dump(*db), before) << c.why;
  }
}

TEST(Postnummer, BlankLinesAndAFileWithoutVersionLine) {
  QTemporaryDir dir;
  auto db = data::SqliteConnection::open(templateCopy(dir.path() + "/Data2000.mdb"));
  const QString file = dir.path() + "/Postnummer.txt";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("0150\tOSLO\t\t\r\n\r\n7010\tTRONDHEIM\t\t\r\n\r\n");
  f.close();
  // The empty CRLF lines are skipped rather than read as codes. With no version line, PostNrTabell
  // stays empty.
  hoved::ImporterPostnummerLinjer(*db, hoved::LesPostnummerFil(file));
  EXPECT_EQ(scalar(*db, "SELECT group_concat(Postnr || '=' || Poststed, ',') FROM Poststed").toString(),
            "150=OSLO,7010=TRONDHEIM");
  EXPECT_EQ(GetSystemValue(*db, "PostNrTabell"), "");
  // A file that is not there throws PostnummerFeil rather than giving an empty list.
  EXPECT_THROW(hoved::LesPostnummerFil(dir.path() + "/mangler.txt"), hoved::PostnummerFeil);
}

TEST(Postnummer, FileEndsAndMarksOfOtherEditors) {
  QTemporaryDir dir;
  const struct {
    QByteArray bytes;
    QStringList lines;
    const char* why;
  } cases[] = {
      {"#Postnummer 2.0\r\n0150\tOSLO\t\t\r\n\x1a",
       {"#Postnummer 2.0", "0150\tOSLO\t\t"},
       "Ctrl-Z after the last line"},
      {"0150\tOSLO\t\t\x1a", {"0150\tOSLO\t\t"}, "Ctrl-Z ending the last line"},
      {"\xef\xbb\xbf#Postnummer 2.0\r\n9990\tB\xc3\x85TSFJORD\t\t\r\n",
       {"#Postnummer 2.0", "9990\tB\u00c5TSFJORD\t\t"},
       "UTF-8 with a byte-order mark"},
      {"9990\tB\xc5TSFJORD\t\t\r\n", {"9990\tB\u00c5TSFJORD\t\t"}, "Windows-1252"},
  };
  // The same path is truncated and rewritten for each case. The cases show that a trailing Ctrl-Z
  // is dropped and a UTF-8 byte-order mark is skipped, and that without the mark the bytes are
  // read as Windows-1252.
  for (const auto& c : cases) {
    const QString file = dir.path() + "/Postnummer.txt";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    EXPECT_EQ(hoved::LesPostnummerFil(file), c.lines) << c.why;
  }
}

TEST(Postnummer, APlaceNameLongerThanItsColumnIsABadLine) {
  QTemporaryDir dir;
  auto db = data::SqliteConnection::open(templateCopy(dir.path() + "/Data2000.mdb"));
  // Fifty characters is the longest place name that is accepted. It is stored whole, as the length
  // check below confirms.
  hoved::ImporterPostnummerLinjer(*db, {"#Postnummer 1.0", "0150\t" + QString(50, 'A') + "\t\t"});
  EXPECT_EQ(scalar(*db, "SELECT length(Poststed) FROM Poststed").toInt(), 50);
  const QStringList before = dump(*db);
  EXPECT_THROW(hoved::ImporterPostnummerLinjer(*db, {"#Postnummer 2.0", "0151\t" + QString(51, 'A') + "\t\t"}),
               hoved::PostnummerFeil);
  EXPECT_EQ(dump(*db), before);

  // Recording the version of a file that failed changes nothing else.
  hoved::MerkPostnummerVersjon(*db, {"#Postnummer 2.0", "x"});
  EXPECT_EQ(GetSystemValue(*db, "PostNrTabell"), "#Postnummer 2.0");
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM Poststed").toInt(), 1);
  hoved::MerkPostnummerVersjon(*db, {"0150\tOSLO\t\t"});                       // no version line: nothing to record
  hoved::MerkPostnummerVersjon(*db, {"#Postnummer 3.0" + QString(100, 'x')});  // too long to store
  EXPECT_EQ(GetSystemValue(*db, "PostNrTabell"), "#Postnummer 2.0");
}
