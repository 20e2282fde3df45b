/*
 * Tests what reaches paper and printers. A giro-like report is written to PDF and read back with
 * pdftotext and pdfinfo to check word positions, page size and title. The printer list, its index,
 * copies and bin settings, and the print dialog are checked against recording sinks installed with
 * ScopedPrinters and a scripted dialog service. One test sends a job to a real CUPS queue when a
 * queue named TavlundTest exists, and is skipped otherwise.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "platform/report/pdfprinter.h"
#include "platform/report/printers.h"
#include "platform/report/report.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/fixtures/pdf_words.h"
#include "tests/fixtures/qt_printers.h"

using namespace report;

namespace {

using Word = fixtures::PdfWord;

// Words of the first page with their boxes, as pdftotext reads them.
QList<Word> wordsOf(const QString& pdf) { return fixtures::pdfWords(pdf); }

// Returns the first word whose text matches exactly, or null; a text that occurs twice on the page
// is found only at its first place.
const Word* find(const QList<Word>& words, const QString& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// The giro part of a voucher: a footer band on the bottom margin with fields at the form's places.
struct GiroReport {
  Report rep;
  // The 77.79 mm header has a 5.03 mm child band below it, and the 112.98 mm footer sits on the
  // bottom margin. The three footer labels auto-size with left, centre and right alignment, so one
  // edge or the middle stays at its design position.
  GiroReport() {
    rep.title = "Tavlund Devared";
    Band& header = rep.addBand(BandType::PageHeader, "PageHeaderBand1", mm(77.79));
    Label& navn = header.addLabel("lblNavn", mmRect(121.97, 0, 60, 4), "Grenvik");
    navn.font.size = 9;
    navn.font.bold = true;
    Band& titles = header.addChild("ChildBand1", mm(5.03));
    titles.addShape("QRShape1", mmRect(0, 0, 190.76, 4.50), Shape::Kind::Rectangle);
    Label& pris = titles.addLabel("lblPris", mmRect(93.13, 0, 106.89 - 93.13, 4.5), "Pris");
    pris.align = Align::Right;
    pris.font.bold = true;
    Band& footer = rep.addBand(BandType::PageFooter, "PageFooterBand1", mm(112.98));
    Label& faktura = footer.addLabel("QRLabel18", mmRect(6.35, 28.84, 25.40, 4.50), "Fakturanummer:");
    faktura.autoSize = true;
    Label& belop = footer.addLabel("lblBelop", mmRect(86.78, 13.49, 8.47, 5.03), "1234,50");
    belop.font.size = 12;
    belop.align = Align::Center;
    belop.autoSize = true;
    Label& kid = footer.addLabel("QRDBText42", mmRect(54.50, 97.90, 7.14, 5.03), "000100117");
    kid.font.size = 12;
    kid.align = Align::Right;
    kid.autoSize = true;
  }
};

}  // namespace

TEST(PdfOutput, TextsLandWhereTheFormPutsThem) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("giro.pdf");
  GiroReport giro;
  PdfFileSink sink(pdf);
  giro.rep.print(sink);
  const QList<Word> words = wordsOf(pdf);
  ASSERT_FALSE(words.isEmpty());

  // Page footer on the bottom margin: 297 - 10 - 112.98 = 174.02 mm from the top edge.
  const double footerTop = 174.02, left = 10;
  // x is the point the alignment fixes: the left edge, the right edge or the centre, in mm from
  // the paper's left edge.
  struct Case {
    const char* text;
    Align align;
    double x;  // left edge, right edge or centre per alignment
    double y;
  } cases[] = {
      {"Fakturanummer:", Align::Left, left + 6.35, footerTop + 28.84},
      {"1234,50", Align::Center, left + 86.78 + 8.47 / 2, footerTop + 13.49},
      {"000100117", Align::Right, left + 54.50 + 7.14, footerTop + 97.90},
      {"Grenvik", Align::Left, left + 121.97, 10},
      {"Pris", Align::Right, left + 106.89, 10 + 77.79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Word* w = find(words, c.text);
    ASSERT_TRUE(w);
    // Compares the edge that the alignment keeps, so auto-sizing may change the width without
    // moving the point being checked.
    const double x = c.align == Align::Left ? w->xMin : c.align == Align::Right ? w->xMax : (w->xMin + w->xMax) / 2;
    // The tolerance is 0.5, in the same mm units as the expected positions.
    EXPECT_NEAR(x, c.x, 0.5);
    EXPECT_NEAR(w->yMin, c.y, 0.5);
  }
  QProcess info;
  info.start("pdfinfo", {pdf});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  // A4 is 595 by 841 or 842 points depending on rounding, so the pattern accepts both.
  EXPECT_TRUE(text.contains(QRegularExpression("Page size:\\s+595[.\\d]* x 84[12][.\\d]* pts \\(A4\\)")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Title:\\s+Tavlund Devared")));
}

TEST(PdfOutput, UnwritableFileIsReportedByName) {
  GiroReport giro;
  // The directory does not exist, so the file cannot be created, and the error must begin with the
  // path.
  PdfFileSink sink("/finnes/ikke/giro.pdf");
  try {
    giro.rep.print(sink);
    FAIL();
  } catch (const ReportError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Kan ikke skrive PDF-filen «/finnes/ikke/giro.pdf»"));
  }
}

TEST(PrinterList, HoldsTheInstalledPrintersAndThenThePdfPrinter) {
  PrinterList list;
  // The PDF printer is expected as the last entry, so the list is never empty here.
  ASSERT_GE(list.count(), 1);
  EXPECT_EQ(list.names().back(), "Grenvik Tavlund PDF Printer");
  // indexOf ignores case. An unknown name gives -1, and at() past the end throws instead of
  // returning an entry.
  EXPECT_EQ(list.indexOf("GRENVIK TAVLUND PDF PRINTER"), list.count() - 1);
  // The PDF printer reports paper source 0.
  EXPECT_EQ(list.at(list.count() - 1).defaultPaperSource(), 0);
  EXPECT_EQ(list.indexOf("Ukjent"), -1);
  EXPECT_THROW(list.at(list.count()), ReportError);
}

TEST(PrinterList, PrintGoesToThePrinterIndexWithCopiesAndBin) {
  auto first = std::make_shared<RecordingSink>("Kontor");
  auto second = std::make_shared<RecordingSink>("Lager");
  ScopedPrinters scope({first, second});
  GiroReport giro;
  // Designated initializers set only these four fields; index 1 selects the second sink.
  giro.rep.printerSettings = {.customBinCode = 7, .useCustomBinCode = true, .copies = 2, .printerIndex = 1};
  giro.rep.print();
  EXPECT_TRUE(first->jobs().isEmpty());
  ASSERT_EQ(second->jobs().size(), 1);
  EXPECT_EQ(second->lastJob().options.copies, 2);
  EXPECT_TRUE(second->lastJob().options.useCustomBin);
  EXPECT_EQ(second->lastJob().options.customBin, 7);
  EXPECT_EQ(second->lastJob().document.title, "Tavlund Devared");

  // -1: the selected printer.
  giro.rep.printerSettings.printerIndex = -1;
  giro.rep.print();
  // Index -1 sends the job to the selected printer, here the first sink, which gets its first job.
  EXPECT_EQ(first->jobs().size(), 1);

  giro.rep.printerSettings.printerIndex = 5;
  try {
    giro.rep.print();
    FAIL();
  } catch (const ReportError& e) {
    // The message gives the requested index and the list size.
    EXPECT_STREQ(e.what(), "Skriver nummer 5 finnes ikke (listen har 2 skrivere)");
  }
}

// A fixture inside another: when the inner list ends, the outer one is the program's list again.
TEST(PrinterList, NestedScopesGiveBackTheOuterList) {
  // ScopedPrinters replaces the program's printer list while it lives and restores the previous
  // list when it ends.
  ScopedPrinters outer({std::make_shared<RecordingSink>("Ytre")});
  {
    ScopedPrinters inner({std::make_shared<RecordingSink>("Indre")});
    EXPECT_EQ(printers().names(), QStringList{"Indre"});
  }
  EXPECT_EQ(printers().names(), QStringList{"Ytre"});
}

TEST(PrinterList, PrintDialogChoosesPrinterAndCopies) {
  ScopedPrinters scope({std::make_shared<RecordingSink>("Kontor"), std::make_shared<RecordingSink>("Lager")});
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs installed(dialogs);
  // Each queued answer serves one dialog, in order. PrintChoice{1, 3} picks printer 1 with 3
  // copies, and nullopt cancels.
  dialogs.queuePrint(ui::PrintChoice{1, 3});
  dialogs.queuePrint(std::nullopt);

  EXPECT_TRUE(executePrintDialog());
  EXPECT_EQ(printers().printerIndex(), 1);
  EXPECT_EQ(printers().copies(), 3);
  EXPECT_FALSE(executePrintDialog());  // cancelled: the choice stays
  EXPECT_EQ(printers().printerIndex(), 1);
  ASSERT_EQ(dialogs.shown().size(), 2);
  EXPECT_EQ(dialogs.shown()[0].kind, ui::ShownDialog::Kind::Print);
  // The dialog offers the names of the installed sinks, in list order.
  EXPECT_EQ(dialogs.shown()[0].print.printers, (QStringList{"Kontor", "Lager"}));
  EXPECT_EQ(dialogs.shown()[1].print.printerIndex, 1);  // opens on the last choice
  EXPECT_EQ(dialogs.shown()[1].print.copies, 3);
}

TEST(PrinterList, PrintDialogOffersThePaperSourcesAndTheChoiceBecomesTheDefault) {
  auto kontor = std::make_shared<RecordingSink>("Kontor");
  kontor->setPaperSources({{"Automatisk valg", 7}, {"Nedre skuff", 2}});
  kontor->setDefaultPaperSource(7);
  auto pdf = std::make_shared<RecordingSink>("PDF");  // no device settings: no bins
  ScopedPrinters scope({kontor, pdf});
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs installed(dialogs);
  // The first answer picks printer 0, one copy and paper source 2; the second picks the PDF sink
  // with source 0.
  dialogs.queuePrint(ui::PrintChoice{0, 1, 2});
  dialogs.queuePrint(ui::PrintChoice{1, 1, 0});

  ASSERT_TRUE(executePrintDialog());
  const ui::PrintDialogSpec& shown = dialogs.shown()[0].print;
  ASSERT_EQ(shown.paperSources.size(), 2);
  // The dialog gets one list of sources per printer: two for the first sink and none for the PDF
  // sink.
  EXPECT_EQ(shown.paperSources[0].size(), 2);
  EXPECT_EQ(shown.paperSources[0][1].name, "Nedre skuff");
  EXPECT_TRUE(shown.paperSources[1].isEmpty());
  // Each printer starts on its default source: 7 for the first, and 0 where there are no bins.
  EXPECT_EQ(shown.paperSource, (QList<int>{7, 0}));
  EXPECT_EQ(printers().selected().defaultPaperSource(), 2);  // what the printout reads next
  ASSERT_TRUE(executePrintDialog());
  EXPECT_EQ(printers().selected().defaultPaperSource(), 0);
  // The second dialog opened with 2 for the first printer, the default the first choice set.
  EXPECT_EQ(dialogs.shown()[1].print.paperSource, (QList<int>{2, 0}));
}

namespace {

// The ids of the queue's jobs: all of them, or those that have ended ("completed": printed,
// cancelled or aborted).
QSet<int> queueJobs(const QString& queue, const char* which) {
  // Runs lpstat for the queue with -W all or completed and collects the numeric ids from lines
  // that begin with the queue name, a dash and the id. If lpstat does not finish within 30 s, the
  // set is empty.
  QProcess lpstat;
  lpstat.start("lpstat", {"-W", which, "-o", queue});
  QSet<int> ids;
  if (!lpstat.waitForFinished(30000)) return ids;
  const QRegularExpression job("^" + QRegularExpression::escape(queue) + "-(\\d+)\\s",
                               QRegularExpression::MultilineOption);
  for (auto it = job.globalMatch(QString::fromLocal8Bit(lpstat.readAllStandardOutput())); it.hasNext();)
    ids.insert(it.next().captured(1).toInt());
  return ids;
}

// Waits until the jobs the queue got after `before` have all ended; false when none came or one
// is still going after a minute.
bool waitForNewJobs(const QString& queue, const QSet<int>& before) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 60000) {
    const QSet<int> added = queueJobs(queue, "all") - before;
    // New jobs are those absent before. All of them must appear among the completed jobs, polled
    // every 50 ms.
    if (!added.isEmpty() && queueJobs(queue, "completed").contains(added)) return true;
    QThread::msleep(50);
  }
  return false;
}

}  // namespace

// A real CUPS queue: CI sets up "TavlundTest" over cups-pdf; elsewhere the test is skipped.
TEST(PrinterList, RealQueueReceivesTheJob) {
  PrinterList list;
  const int index = list.indexOf("TavlundTest");
  if (index < 0) GTEST_SKIP() << "no CUPS queue named TavlundTest";
  // The test looks for output in the PDF folder of the user's home directory, where the queue's
  // backend is expected to write.
  const QString outDir = QDir(QString::fromLocal8Bit(getpwuid(getuid())->pw_dir)).filePath("PDF");
  // Starting one second earlier lets a file stamped within the start's second still count.
  const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
  const QSet<int> before = queueJobs("TavlundTest", "all");
  GiroReport giro;
  giro.rep.printerSettings.printerIndex = index;
  giro.rep.printerSettings.copies = 1;
  giro.rep.print(list.at(index));

  // Once the job has ended, its backend has written the file.
  ASSERT_TRUE(waitForNewJobs("TavlundTest", before)) << "the queue did not finish the job";
  QString produced;
  // Entries are sorted newest first; the first non-empty PDF modified since the start is taken.
  for (const QFileInfo& f : QDir(outDir).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time))
    if (produced.isEmpty() && f.lastModified() >= started && f.size() > 0) produced = f.filePath();
  ASSERT_FALSE(produced.isEmpty()) << "no output from the queue in " << outDir.toStdString();
  // The queue's PDF carries no text layer to read back; its page says enough.
  QProcess info;
  info.start("pdfinfo", {produced});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+1\\b"))) << text.toStdString();
  // The width may be 594 or 595 points, since the queue's page size can round differently.
  EXPECT_TRUE(text.contains(QRegularExpression("Page size:\\s+59[45][.\\d]* x 84[12][.\\d]* pts")))
      << text.toStdString();
}
