/*
 * Tests how Report lays bands out on portrait A4 with 10 mm margins by default. It covers how many
 * detail rows fit, page headers and footers on every page, text that stretches or shrinks, memos
 * split over pages, item lookup and run-time changes, line shapes, event handlers, sub-details
 * with group footers, and landscape paper. ListReport builds a shared list layout over an
 * in-memory row source. Each test calls prepare, which may be repeated, and inspects the draw
 * operations in document().
 */
#include <gtest/gtest.h>

#include "platform/report/report.h"
#include "platform/report/sinks.h"
#include "platform/report/textlayout.h"

using namespace report;

namespace {

// A list report: header with a title, one line per row, a footer with the page number.
struct ListReport {
  // Declared before rep, so the rows are destroyed after the report whose sub-detail points at
  // them. Each row holds a number, a text and the number times 10.5.
  MemoryRowSource rows{{"Nr", "Tekst", "Belop"}};
  Report rep;
  Band* header;
  Band* line;
  Band* footer;

  // Heights are in the report's units from mm(). The header holds a title, the sub-detail prints
  // only the Nr field, and the footer prints "Side " followed by the page number.
  ListReport(int rowCount, int headerHeight, int lineHeight, int footerHeight) {
    for (int i = 1; i <= rowCount; ++i) rows.addRow({i, QStringLiteral("Rad %1").arg(i), i * 10.5});
    header = &rep.addBand(BandType::PageHeader, "PageHeaderBand1", headerHeight);
    header->addLabel("lblTittel", mmRect(0, 0, 60, 5), "Kundeliste");
    line = &rep.addSubDetail("QRSubDetail1", lineHeight, &rows);
    line->addDataText("fldNr", mmRect(0, 0, 15, 4), &rows, "Nr");
    footer = &rep.addBand(BandType::PageFooter, "PageFooterBand1", footerHeight);
    footer->addSysData("qrsysSide", mmRect(0, 0, 20, 4), SysData::Kind::PageNumber).prefix = "Side ";
  }

  // Counts the fldNr draw operations on each page, which equals the number of detail rows that
  // page printed.
  QList<int> linesPerPage() const {
    QList<int> out;
    for (const Page& p : rep.document().pages) out.append(static_cast<int>(p.byItem("fldNr").size()));
    return out;
  }
};

}  // namespace

// With the 10 mm footer, a 27.00 mm header leaves exactly 240.00 mm. At 26.99 mm, 0.01 mm stays
// unused and 60 rows still fit. At 27.01 mm only 239.99 mm is left, so 59 fit and the 60th opens a
// second page. A row ending exactly on the footer's top therefore still fits.
TEST(ReportLayout, PageHoldsExactlyTheRowsThatFit) {
  // Body = 277 mm - header - footer; 60 lines of 4.00 mm need 240.00 mm.
  struct Case {
    const char* what;
    int headerHeight;
    int rowCount;
    QList<int> expected;
  } cases[] = {
      {"exact fit", mm(27.00), 60, {60}},           {"0.01 mm to spare", mm(26.99), 60, {60}},
      {"0.01 mm short", mm(27.01), 60, {59, 1}},    {"one row more", mm(27.00), 61, {60, 1}},
      {"three pages", mm(27.00), 121, {60, 60, 1}},
  };
  // A fresh ListReport per case keeps the cases independent, and SCOPED_TRACE labels any failure
  // with the case's description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListReport r(c.rowCount, c.headerHeight, mm(4.00), mm(10.00));
    // prepare returns the page count, so it must equal the number of per-page entries expected.
    EXPECT_EQ(r.rep.prepare(), c.expected.size());
    EXPECT_EQ(r.linesPerPage(), c.expected);
    // The same layout on a second run.
    EXPECT_EQ(r.rep.prepare(), c.expected.size());
  }
}

// At 60 rows per page, 130 rows give pages of 60, 60 and 10. The second page starts with row 61
// and the third ends with row 130.
TEST(ReportLayout, PageBreakRepeatsHeaderAndPinsFooterOnEveryPage) {
  ListReport r(130, mm(27.00), mm(4.00), mm(10.00));
  ASSERT_EQ(r.rep.prepare(), 3);
  const auto& pages = r.rep.document().pages;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DrawOp* title = pages[i].findText("Kundeliste");
    ASSERT_TRUE(title);
    // The title's paper box is its design box moved by the 10 mm left and top margins.
    EXPECT_EQ(title->rect, mmRect(10, 10, 60, 5));
    // The footer text is "Side " plus the page number, so each page must show its own number. The
    // footer's top is 297 - 10 - 10 = 277 mm.
    const DrawOp* side = pages[i].findText(QStringLiteral("Side %1").arg(i + 1));
    ASSERT_TRUE(side);
    EXPECT_EQ(side->rect.y, mm(297 - 10 - 10));  // on the bottom margin
    // The first line of the page right under the header.
    EXPECT_EQ(pages[i].byItem("fldNr").front()->rect.y, mm(10 + 27));
  }
  EXPECT_EQ(pages[1].byItem("fldNr").front()->text(), "61");
  EXPECT_EQ(pages[2].byItem("fldNr").back()->text(), "130");
}

// A word-wrapped, stretching data text splits its value into lines no wider than its 30 mm box.
// Its height becomes the line count times the line height, and its band grows by the same amount.
TEST(ReportLayout, StretchingTextGrowsItsBandAndPushesTheNextOne) {
  Report rep;
  Band& detail = rep.addBand(BandType::Detail, "DetailBand1", mm(5));
  // The item starts with no source and no field; both are set below, before the first layout.
  DataText& text = detail.addDataText("memNotat", mmRect(20, 0, 30, 4.23), nullptr, {});
  MemoryRowSource src({"Notat"});
  src.addRow({"Dette er en lang merknad som ikke får plass på én linje i en smal kolonne"});
  text.source = &src;
  text.field = "Notat";
  text.wordWrap = text.stretch = true;
  Band& after = detail.addChild("ChildBand1", mm(5));
  after.addLabel("lblEtter", mmRect(0, 0, 20, 4), "Etter");

  rep.prepare();
  const Page& page = rep.document().pages.front();
  const DrawOp* memo = page.byItem("memNotat").front();
  const int lineHeight = fontMetrics(text.font).lineHeight;
  ASSERT_GT(memo->lines.size(), 2);
  for (const QString& line : memo->lines) EXPECT_LE(textWidth(text.font, line), mm(30)) << line.toStdString();
  // Joining the lines with single spaces gives back the whole display text, so wrapping drops no
  // words and breaks only at spaces.
  EXPECT_EQ(memo->lines.join(' '), src.displayText("Notat"));
  EXPECT_EQ(memo->rect.h, memo->lines.size() * lineHeight);
  // The band grew by what the text grew; the child starts below it.
  const int grown = mm(5) + memo->rect.h - mm(4.23);
  EXPECT_EQ(page.findText("Etter")->rect.y, mm(10) + grown);

  // At most two lines: the band grows by two lines only.
  const QStringList lines = memo->lines;
  text.maxLines = 2;
  rep.prepare();
  // With maxLines 2, the first two lines of the unlimited run are kept, the rest are dropped, and
  // the band grows by two lines only.
  EXPECT_EQ(rep.document().pages.front().byItem("memNotat").front()->lines, lines.mid(0, 2));
  EXPECT_EQ(rep.document().pages.front().findText("Etter")->rect.y, mm(10) + mm(5) + 2 * lineHeight - mm(4.23));
  // Reset, so the check without stretch starts from an unlimited line count.
  text.maxLines = 0;

  // Without stretch the text keeps its box.
  text.stretch = false;
  rep.prepare();
  // 15 mm is the 10 mm top margin plus the detail band's 5 mm design height, which shows the band
  // did not grow.
  EXPECT_EQ(rep.document().pages.front().findText("Etter")->rect.y, mm(15));
  EXPECT_EQ(rep.document().pages.front().byItem("memNotat").front()->rect.h, mm(4.23));
}

// 150 memo lines cannot fit on one page, so the memo prints as one draw operation per page. Each
// part must lie between the header's bottom at 30 mm (10 margin + 20 header) and the footer's top
// at 277 mm. Together the parts must give every line exactly once.
TEST(ReportLayout, MemoTallerThanAPageContinuesOnTheNextPages) {
  Report rep;
  rep.addBand(BandType::PageHeader, "PageHeaderBand1", mm(20)).addLabel("lblHode", mmRect(0, 0, 50, 5), "Hode");
  rep.addBand(BandType::PageFooter, "PageFooterBand1", mm(10)).addLabel("lblFot", mmRect(0, 0, 50, 5), "Fot");
  Band& detail = rep.addBand(BandType::Detail, "DetailBand1", mm(10));
  detail.addLabel("lblNavn", mmRect(0, 0, 40, 5), "Navn:");
  Memo& memo = detail.addMemo("memMelding", mmRect(0, 5, 180, 5));
  for (int i = 1; i <= 150; ++i) memo.lines.append(QStringLiteral("Linje %1").arg(i));

  const int pages = rep.prepare();
  EXPECT_GE(pages, 3);
  QStringList printed;
  for (const Page& page : rep.document().pages) {
    EXPECT_TRUE(page.findText("Hode"));
    EXPECT_TRUE(page.findText("Fot"));
    for (const DrawOp* op : page.byItem("memMelding")) {
      EXPECT_GE(op->rect.y, mm(30));
      EXPECT_LE(op->rect.bottom(), mm(297 - 10 - 10));
      printed += op->lines;
    }
  }
  EXPECT_EQ(printed, memo.lines);  // every line once, in order
  // The band's label prints only with the first part of the band, not on the pages the memo
  // continues onto.
  EXPECT_EQ(rep.document().pages.front().byItem("lblNavn").size(), 1);
  EXPECT_TRUE(rep.document().pages.back().byItem("lblNavn").isEmpty());
}

// Three auto-sized labels share the same 40 mm design box at x = 50 mm, which lands at x = 60 mm
// on the paper after the left margin.
TEST(ReportLayout, AutoSizeKeepsTheEdgeOfItsAlignment) {
  Report rep;
  Band& b = rep.addBand(BandType::Detail, "DetailBand1", mm(10));
  struct Case {
    const char* name;
    Align align;
  } cases[] = {{"venstre", Align::Left}, {"hoyre", Align::Right}, {"midt", Align::Center}};
  for (const Case& c : cases) {
    Label& l = b.addLabel(c.name, mmRect(50, 0, 40, 5), "1 234,50");
    l.align = c.align;
    l.autoSize = true;
  }
  rep.prepare();
  const Page& page = rep.document().pages.front();
  const int w = textWidth(Font{}, "1 234,50");
  ASSERT_LT(w, mm(40));
  // Left alignment keeps the left edge at 60 mm and narrows the box to the text width w.
  EXPECT_EQ(page.byItem("venstre").front()->rect, (Rect{mm(60), mm(10), w, mm(5)}));
  // Right alignment keeps the right edge at 100 mm. Centre keeps the middle, so x = 60 mm + (40 mm
  // - w) / 2.
  EXPECT_EQ(page.byItem("hoyre").front()->rect.right(), mm(60 + 40));
  EXPECT_EQ(page.byItem("midt").front()->rect.x, mm(60) + (mm(40) - w) / 2);
  EXPECT_EQ(page.byItem("hoyre").front()->rect.w, w);
}

// A line wider than its box prints whole in the largest smaller size that fits, in its box, on the
// baseline the design size has; a line that fits keeps its size, and wrapping text never shrinks.
TEST(ReportLayout, ShrinkToFitPrintsALongLineWholeOnTheDesignBaseline) {
  const QString lang = QStringLiteral("kr -999 999 999 999,99"), kort = QStringLiteral("kr 1 234,50");
  const Font design;
  // These asserts make sure the long text overflows the 30 mm box in the design font and the short
  // one fits; otherwise the cases would prove nothing.
  ASSERT_GT(textWidth(design, lang), mm(30));
  ASSERT_LT(textWidth(design, kort), mm(30));
  const struct {
    const char* name;
    QString text;
    Align align;
    bool wordWrap;
    bool shrinks;
  } cases[] = {
      {"long, right", lang, Align::Right, false, true},
      {"long, left", lang, Align::Left, false, true},
      {"long, centred", lang, Align::Center, false, true},
      {"two long lines", lang + "\n" + lang, Align::Right, false, true},
      {"short", kort, Align::Right, false, false},
      {"wrapping", lang, Align::Left, true, false},
  };
  Report rep;
  Band& b = rep.addBand(BandType::Detail, "DetailBand1", mm(20));
  for (const auto& c : cases) {
    Label& l = b.addLabel(c.name, mmRect(50, 0, 30, 5), c.text);
    l.align = c.align;
    l.wordWrap = c.wordWrap;
    l.shrinkToFit = true;
  }
  rep.prepare();
  const Page& page = rep.document().pages.front();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ops = page.byItem(c.name);
    ASSERT_EQ(ops.size(), 1);
    const DrawOp& op = *ops.front();
    // Shrinking keeps the design box, at 50 + 10 mm margin, and the alignment; only the font size
    // changes.
    EXPECT_EQ(op.rect, (Rect{mm(60), mm(10), mm(30), mm(5)}));
    EXPECT_EQ(op.align, c.align);
    // The recorded ascent stays the design font's even when the font shrinks, so the baseline sits
    // where the design size puts it.
    EXPECT_EQ(op.ascent, fontMetrics(design).ascent);
    if (!c.shrinks) {
      EXPECT_EQ(op.font, design);
      continue;
    }
    EXPECT_LT(op.font.size, design.size);
    // A font 0.01 larger must overflow with the first line. This shows the chosen size is the
    // largest that fits, to 0.01.
    Font storre = op.font;
    storre.size += 0.01;
    for (const QString& line : op.lines) EXPECT_LE(textWidth(op.font, line), op.rect.w);
    EXPECT_GT(textWidth(storre, op.lines.front()), op.rect.w);
  }
}

// Items are looked up by name, their properties changed between layouts, and the next prepare uses
// the new values.
TEST(ReportLayout, ItemsAreFoundByNameAndChangedAtRunTime) {
  MemoryRowSource voucher({"FakturaNr", "KreditnotaNr", "PurreNummer", "Total"});
  voucher.addRow({1001, 17, 3, 1234.5});
  voucher.setDisplayFormat("Total", "### ### ##0.00");
  Report rep;
  Band& header = rep.addBand(BandType::PageHeader, "PageHeaderBand1", mm(20));
  header.addLabel("qrlblKreditnotaNr", mmRect(0, 0, 40, 4.5), "Kreditnotanummer:");
  header.addDataText("qrdblblKreditnotaNr", mmRect(50, 0, 19.31, 4.5), &voucher, "KreditnotaNr");
  header.addDataText("fldTotal", mmRect(100, 0, 40, 4.5), &voucher, "Total");
  // Format "0" on the item overrides the field's display format and rounds 1234.5 to 1235.
  header.addDataText("fldTotalRund", mmRect(100, 5, 40, 4.5), &voucher, "Total").format = "0";
  header.addLabel("lblSkjult", mmRect(0, 10, 40, 4.5), "Skjult");

  rep.prepare();
  const Page* page = &rep.document().pages.front();
  EXPECT_EQ(page->byItem("qrdblblKreditnotaNr").front()->text(), "17");
  EXPECT_EQ(page->byItem("fldTotal").front()->text(), "1 234,50");  // the field's display format
  EXPECT_EQ(page->byItem("fldTotalRund").front()->text(), "1235");  // the item's own pattern
  EXPECT_TRUE(page->findText("Skjult"));

  // What a before-print handler does to a reminder.
  rep.find<Label>("QRLBLKREDITNOTANR").caption = "Purrenummer:";
  // Together with the upper-case lookup just before, this shows names match regardless of case.
  // Rebinding the field makes the next layout print PurreNummer's value, 3.
  rep.find<DataText>("qrdblblKreditnotaNr").field = "PurreNummer";
  rep.item("lblSkjult").visible = false;
  rep.prepare();
  page = &rep.document().pages.front();
  EXPECT_TRUE(page->findText("Purrenummer:"));
  EXPECT_EQ(page->byItem("qrdblblKreditnotaNr").front()->text(), "3");
  EXPECT_FALSE(page->findText("Skjult"));

  // Width or height 0: not printed; moved by an offset.
  rep.find<DataText>("qrdblblKreditnotaNr").rect.w = 0;
  rep.item("fldTotal").rect.h = 0;
  // fldTotalRund was designed at (100, 5) mm. After -2 and +3 it sits at (98, 8), and the 10 mm
  // margins put it at (108, 18) on the paper.
  rep.item("fldTotalRund").rect.x += mm(-2);
  rep.item("fldTotalRund").rect.y += mm(3);
  rep.prepare();
  page = &rep.document().pages.front();
  EXPECT_TRUE(page->byItem("qrdblblKreditnotaNr").isEmpty());
  EXPECT_TRUE(page->byItem("fldTotal").isEmpty());
  EXPECT_EQ(page->byItem("fldTotalRund").front()->rect, mmRect(108, 18, 40, 4.5));

  // find<T> throws when the named item is not of the requested type; fldTotal is a data text, not
  // a label.
  EXPECT_THROW(rep.find<Label>("fldTotal"), ReportError);
  try {
    rep.item("finnesIkke");
    FAIL();
  } catch (const ReportError& e) {
    // The message names the report, here QuickRep1, and the missing item.
    EXPECT_STREQ(e.what(), "Rapporten «QuickRep1» har ikke elementet «finnesIkke»");
  }
  // Names must be unique regardless of case, so FLDTOTAL clashes with fldTotal and adding it
  // throws.
  EXPECT_THROW(header.addLabel("FLDTOTAL", {}, "to ganger"), ReportError);
  // An unknown field is named when the report is laid out.
  rep.find<DataText>("fldTotalRund").field = "Totalt";
  EXPECT_THROW(rep.prepare(), ReportError);
}

// A horizontal line of height zero or a vertical line of width zero becomes a line draw operation.
// Its pen width is 0 unless one is set.
TEST(ReportLayout, LinesWithoutThicknessDrawAsHairlinesAcrossTheirLength) {
  Report rep;
  Band& header = rep.addBand(BandType::PageHeader, "PageHeaderBand1", mm(20));
  header.addShape("linFlat", mmRect(5, 12, 180, 0), Shape::Kind::HorizontalLine);
  header.addShape("linStaaende", mmRect(100, 2, 0, 8), Shape::Kind::VerticalLine);
  // The 0.02 mm tall line is drawn through the middle of its box: 14 + 0.01 + 10 mm margin gives y
  // = 24.01 with height 0.
  header.addShape("linTykk", mmRect(5, 14, 180, 0.02), Shape::Kind::HorizontalLine).penWidth = mm(0.5);
  header.addShape("boksFlat", mmRect(5, 16, 180, 0), Shape::Kind::Rectangle);
  header.addShape("linTom", mmRect(5, 18, 0, 0), Shape::Kind::HorizontalLine);
  header.addLabel("lblFlat", mmRect(5, 18, 40, 0), "Skjult");
  rep.prepare();
  const Page& page = rep.document().pages.front();
  struct Case {
    const char* item;
    Rect line;  // from (x, y) to (x + w, y + h) on the paper
    int pen;
  } cases[] = {
      {"linFlat", mmRect(15, 22, 180, 0), 0},
      {"linStaaende", mmRect(110, 12, 0, 8), 0},
      {"linTykk", mmRect(15, 24.01, 180, 0), mm(0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const auto ops = page.byItem(c.item);
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops.front()->kind, DrawOp::Kind::Line);
    EXPECT_EQ(ops.front()->rect, c.line);
    EXPECT_EQ(ops.front()->penWidth, c.pen);
  }
  // Only lines: a box or a text without height, or a line without length, prints nothing.
  for (const char* item : {"boksFlat", "linTom", "lblFlat"}) EXPECT_TRUE(page.byItem(item).isEmpty()) << item;
}

// reportRuns counts layouts, rowCalls counts calls to the row handler, and endedPages records the
// page number passed to endPage, in order over both runs.
TEST(ReportLayout, EventsRunOnEveryLayoutAndPerRowAndPage) {
  ListReport r(70, mm(27.00), mm(4.00), mm(10.00));
  int reportRuns = 0, rowCalls = 0;
  QList<int> endedPages;
  // The detail form's own page counter: set on every run, raised after each page.
  Label& side = r.header->addLabel("qlblSide", mmRect(100, 0, 10, 4), "?");
  r.rep.beforePrint = [&] {
    ++reportRuns;
    // Resetting the caption at the start of each run makes every layout count pages from the same
    // value.
    side.caption = "2";
  };
  r.rep.endPage = [&](int page) {
    endedPages.append(page);
    side.caption = QString::number(side.caption.toInt() + 1);
  };
  r.line->beforePrint = [&](bool& print) {
    ++rowCalls;
    // Only odd Nr values print, so 70 rows give 35 lines, which fit on one page.
    print = r.rows.value("Nr").toInt() % 2 == 1;  // every other row is skipped
  };

  EXPECT_EQ(r.rep.prepare(), 1);
  EXPECT_EQ(r.linesPerPage(), QList<int>{35});
  // Without the handler, the second layout prints all 70 rows: 60 on page 1 and 10 on page 2.
  r.line->beforePrint = {};
  RecordingSink sink;
  r.rep.print(sink);  // lays out again
  // Two layouts ran: prepare and the one inside print. rowCalls stays at 70 because only the first
  // layout had the handler.
  EXPECT_EQ(reportRuns, 2);
  EXPECT_EQ(rowCalls, 70);
  // The first run ended page 1 and the second ended pages 1 and 2, so page numbers restart with
  // each run.
  EXPECT_EQ(endedPages, (QList<int>{1, 1, 2}));
  ASSERT_EQ(sink.jobs().size(), 1);
  const auto& pages = sink.lastJob().document.pages;
  ASSERT_EQ(pages.size(), 2);
  // The caption is taken when its page is laid out. Page 1 shows "2" from beforePrint, and endPage
  // raises it to "3" before page 2.
  EXPECT_EQ(pages[0].byItem("qlblSide").front()->text(), "2");
  EXPECT_EQ(pages[1].byItem("qlblSide").front()->text(), "3");
}

// One detail band prints per contact row. Each is followed by every person row and then the group
// footer, and the summary prints once at the end.
TEST(ReportLayout, DetailPerRowWithSubDetailsAndGroupFooter) {
  MemoryRowSource contacts({"navn"});
  contacts.addRow({"Hansen"}).addRow({"Olsen"});
  MemoryRowSource persons({"navn"});
  Report rep;
  rep.dataSource = &contacts;
  rep.addBand(BandType::Title, "TitleBand1", mm(10)).addLabel("lblTittel", mmRect(0, 0, 50, 5), "Kontakter");
  rep.addBand(BandType::Detail, "DetailBand1", mm(5)).addDataText("fldKontakt", mmRect(0, 0, 50, 5), &contacts, "navn");
  Band& sub = rep.addSubDetail("QRSubDetail1", mm(5), &persons);
  sub.addDataText("fldPerson", mmRect(10, 0, 50, 5), &persons, "navn");
  sub.addGroupFooter("GroupFooterBand1", mm(5)).addLabel("lblSum", mmRect(0, 0, 50, 5), "Sum");
  rep.addBand(BandType::Summary, "SummaryBand1", mm(5)).addLabel("lblSlutt", mmRect(0, 0, 50, 5), "Slutt");

  // The sub-detail without rows still prints its footer.
  rep.prepare();
  EXPECT_EQ(rep.document().pages.front().texts(), (QStringList{"Kontakter", "Hansen", "Sum", "Olsen", "Sum", "Slutt"}));
  persons.addRow({"Kari"}).addRow({"Per"});
  rep.prepare();
  EXPECT_EQ(rep.document().pages.front().texts(),
            (QStringList{"Kontakter", "Hansen", "Kari", "Per", "Sum", "Olsen", "Kari", "Per", "Sum", "Slutt"}));
  // Eight 5 mm bands (Hansen, Kari, Per, Sum, Olsen, Kari, Per, Sum) follow the 10 mm title, which
  // sits below the 10 mm top margin.
  EXPECT_EQ(rep.document().pages.front().findText("Slutt")->rect.y, mm(10 + 10 + 5 * 8));

  // No rows: printed all the same, or not at all.
  contacts.clear();
  // With no contact rows, the title and summary still print on one page.
  EXPECT_EQ(rep.prepare(), 1);
  EXPECT_EQ(rep.document().pages.front().texts(), (QStringList{"Kontakter", "Slutt"}));
  rep.printIfEmpty = false;
  // With printIfEmpty false there are zero pages, and print then hands the sink no job.
  EXPECT_EQ(rep.prepare(), 0);
  RecordingSink sink;
  rep.print(sink);
  EXPECT_TRUE(sink.jobs().isEmpty());
}

// Landscape swaps the A4 sides to 297 by 210 mm. With 12.7 mm margins, the 10 mm footer starts at
// 210 - 12.7 - 10 = 187.3 mm.
TEST(ReportLayout, LandscapeTurnsThePaper) {
  ListReport r(3, mm(10), mm(5), mm(10));
  r.rep.orientation = Orientation::Landscape;
  r.rep.setMargins(mm(12.7));
  r.rep.prepare();
  const Document& doc = r.rep.document();
  EXPECT_EQ(doc.paperWidth, mm(297));
  EXPECT_EQ(doc.paperHeight, mm(210));
  EXPECT_EQ(doc.pages.front().findText("Side 1")->rect.y, mm(210 - 12.7 - 10));
}
