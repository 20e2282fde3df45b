#include <gtest/gtest.h>

#include "platform/report/cups.h"
#include "platform/report/printers.h"
#include "platform/report/report.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/fixtures/qt_printers.h"

using namespace report;

namespace {

// The print service's queues behind the program's printer list, and the dialog that picks one.
struct Cups {
  RecordingPrintService cups;
  std::optional<ScopedPrintService> service;
  std::optional<ScopedPrinters> list;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs installed{dialogs};

  Cups() {
    cups.addQueue("Kontor", {{"Tray1", "Skuff 1"}, {"Tray2", "Skuff 2"}, {"Manual", "Manuell mating"}});
    cups.addQueue("Lager");  // a driver without trays
    service.emplace(cups);
    list.emplace();
  }

  // The dialog's choice, then one job of a one-page report on the chosen printer and tray.
  void printAfter(const ui::PrintChoice& choice, Orientation orientation = Orientation::Portrait) {
    dialogs.queuePrint(choice);
    ASSERT_TRUE(executePrintDialog());
    Report rep;
    rep.title = "Tavlund Devared";
    rep.orientation = orientation;
    rep.addBand(BandType::PageHeader, "PageHeaderBand1", mm(20)).addLabel("lblTittel", mmRect(0, 0, 60, 5), "Side");
    rep.printerSettings = selectedPrinterSettings(printers().selected().defaultPaperSource());
    ASSERT_TRUE(rep.print());
  }
};

using Options = QMap<QString, QString>;

}  // namespace

// The dialog offers the trays the queue's driver names ("Automatisk valg" first, none for a
// queue without trays or for the PDF printer); the job carries the chosen tray, one-sided, A4 and
// the copies; automatic carries no tray.
TEST(CupsPrinter, TheDialogOffersTheQueuesTraysAndTheJobCarriesTheChosenOne) {
  Cups c;
  const struct {
    const char* what;
    ui::PrintChoice choice;
    Orientation orientation;
    QString queue;
    Options options;
  } cases[] = {
      {"a tray",
       {0, 2, 257},
       Orientation::Portrait,
       "Kontor",
       {{"copies", "2"}, {"media", "A4"}, {"sides", "one-sided"}, {"InputSlot", "Tray2"}}},
      {"manual feed, landscape",
       {0, 1, 258},
       Orientation::Landscape,
       "Kontor",
       {{"copies", "1"}, {"media", "A4"}, {"sides", "one-sided"}, {"InputSlot", "Manual"}}},
      {"automatic",
       {0, 1, 0},
       Orientation::Portrait,
       "Kontor",
       {{"copies", "1"}, {"media", "A4"}, {"sides", "one-sided"}}},
      {"no trays",
       {1, 3, 0},
       Orientation::Portrait,
       "Lager",
       {{"copies", "3"}, {"media", "A4"}, {"sides", "one-sided"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    c.printAfter(k.choice, k.orientation);
    ASSERT_FALSE(c.cups.jobs().isEmpty());
    const RecordingPrintService::Job& job = c.cups.jobs().back();
    EXPECT_EQ(job.queue, k.queue);
    EXPECT_EQ(job.title, "Tavlund Devared");
    EXPECT_EQ(job.options, k.options);
    EXPECT_TRUE(job.pdf.startsWith("%PDF"));
  }
  ASSERT_EQ(c.cups.jobs().size(), 4);

  const ui::PrintDialogSpec& first = c.dialogs.shown()[0].print;
  EXPECT_EQ(first.printers, (QStringList{"Kontor", "Lager", "Grenvik Tavlund PDF Printer"}));
  ASSERT_EQ(first.paperSources.size(), 3);
  QStringList names;
  QList<int> bins;
  for (const ui::PaperSource& s : first.paperSources[0]) {
    names << s.name;
    bins << s.bin;
  }
  EXPECT_EQ(names, (QStringList{"Automatisk valg", "Skuff 1", "Skuff 2", "Manuell mating"}));
  EXPECT_EQ(bins, (QList<int>{0, 256, 257, 258}));
  EXPECT_TRUE(first.paperSources[1].isEmpty());
  EXPECT_TRUE(first.paperSources[2].isEmpty());
  EXPECT_EQ(first.paperSource, (QList<int>{0, 0, 0}));
  // The next dialog opens on the tray chosen last.
  EXPECT_EQ(c.dialogs.shown()[1].print.paperSource, (QList<int>{257, 0, 0}));
}

// A queue that is gone, or a job without a job id, is an error naming the queue and CUPS' reason.
TEST(CupsPrinter, AJobTheServiceDidNotTakeIsAnError) {
  Cups c;
  c.dialogs.queuePrint(ui::PrintChoice{0, 1, 256});
  ASSERT_TRUE(executePrintDialog());
  Report rep;
  rep.addBand(BandType::PageHeader, "PageHeaderBand1", mm(20)).addLabel("lblTittel", mmRect(0, 0, 60, 5), "Side");
  rep.printerSettings = selectedPrinterSettings(printers().selected().defaultPaperSource());

  c.cups.refuseJobs("Service Unavailable");
  try {
    rep.print();
    FAIL();
  } catch (const ReportError& e) {
    EXPECT_STREQ(e.what(), "Utskriftstjenesten tok ikke imot utskriften til «Kontor»: Service Unavailable");
  }
  c.cups.removeQueue("Kontor");  // since the printers were listed
  try {
    rep.print();
    FAIL();
  } catch (const ReportError& e) {
    EXPECT_STREQ(e.what(),
                 "Skriveren «Kontor» finnes ikke hos utskriftstjenesten: The printer or class does not exist.");
  }
  EXPECT_TRUE(c.cups.jobs().isEmpty());
}

// Every opening of the print dialog lists the queues as they are now; the chosen printer and its
// tray stay chosen while the queue is there.
TEST(CupsPrinter, ThePrintDialogReadsTheQueuesAfresh) {
  Cups c;
  c.dialogs.queuePrint(ui::PrintChoice{1, 1, 0});
  ASSERT_TRUE(executePrintDialog());
  c.cups.addQueue("Etiketter");
  c.dialogs.queuePrint(std::nullopt);
  EXPECT_FALSE(executePrintDialog());
  const ui::PrintDialogSpec& second = c.dialogs.shown()[1].print;
  EXPECT_EQ(second.printers, (QStringList{"Etiketter", "Kontor", "Lager", "Grenvik Tavlund PDF Printer"}));
  EXPECT_EQ(second.printerIndex, 2);  // still "Lager"

  c.dialogs.queuePrint(ui::PrintChoice{1, 1, 258});
  ASSERT_TRUE(executePrintDialog());
  c.cups.removeQueue("Lager");
  c.dialogs.queuePrint(std::nullopt);
  EXPECT_FALSE(executePrintDialog());
  const ui::PrintDialogSpec& fourth = c.dialogs.shown()[3].print;
  EXPECT_EQ(fourth.printers, (QStringList{"Etiketter", "Kontor", "Grenvik Tavlund PDF Printer"}));
  EXPECT_EQ(fourth.printerIndex, 1);  // "Kontor", with its tray
  EXPECT_EQ(fourth.paperSource.value(1), 258);
}
