/*
 * Table tests for the text helpers: splitting text into lines at any of the three breaks,
 * Windows-1252 decoding, and trimming of control characters at both ends.
 */
#include <gtest/gtest.h>

#include "platform/machine/textcodec.h"

using namespace machine;

TEST(TextCodec, LinesEndAtCrLfOrCrLfAndOnlyTheLastBreakEndsNoLine) {
  const struct {
    QString text;
    QStringList lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two breaks
      {"a\r\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\r\n\r\n", {"", ""}},
      {"\n", {""}},
  };
  // A break closes the line before it, so "a\r\n" gives one line while "a\n\n" gives "a" and an
  // empty one; CR LF counts as one break but LF CR as two.
  for (const auto& c : cases) EXPECT_EQ(splitTextLines(c.text), c.lines) << qPrintable(c.text);
}

TEST(TextCodec, Windows1252AndTrimmedControls) {
  // 0x80-0x9F are the Windows characters (the five unassigned ones kept as their code), the rest Latin-1.
  QString expected = QStringLiteral("A");
  for (const char16_t c : {0x20AC, 0x81, 0x160, 0x178, 0xA0, 0xC5, 0xF8, 0xFF}) expected += QChar(c);
  EXPECT_EQ(fromWindows1252("A\x80\x81\x8a\x9f\xa0\xc5\xf8\xff"), expected);
  EXPECT_EQ(fromWindows1252(""), "");

  const struct {
    QString text, trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n\x01", ""},
      {"Ola", "Ola"},
      {"\tOla Nordmann \x1f", "Ola Nordmann"},
      {QStringLiteral("\u00a0Ola\u00a0"), QStringLiteral("\u00a0Ola\u00a0")},
  };
  for (const auto& c : cases) {
    // Tabs, line breaks, the space, 0x01 and 0x1F are cut from both ends, while the no-break space
    // U+00A0 is kept.
    EXPECT_EQ(trimControls(c.text), c.trimmed) << qPrintable(c.text);
    EXPECT_EQ(trimControls(QStringView(c.text)), c.trimmed) << qPrintable(c.text);
  }
}
