#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/machine/registry.h"
#include "platform/report/pdfprinter.h"
#include "platform/report/report.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/fixtures/temp_machine.h"

using namespace report;

namespace {

// A report of `pages` pages, each page naming the job; false when no job went out.
bool printJob(OutputSink& printer, const QString& name, int pages, bool continues = false) {
  MemoryRowSource rows({"Tekst"});
  for (int i = 1; i <= pages; ++i) rows.addRow({QStringLiteral("%1-side%2").arg(name).arg(i)});
  Report rep;
  rep.title = "Tavlund Devared";
  rep.printerSettings.continuesOutput = continues;
  rep.addSubDetail("QRSubDetail1", mm(277), &rows).addDataText("fldTekst", mmRect(0, 0, 100, 5), &rows, "Tekst");
  return rep.print(printer);
}

// The words of the file, page by page.
QStringList pagesOf(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {pdf, "-"});
  EXPECT_TRUE(p.waitForFinished(30000));
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  for (QString& page : pages) page = page.simplified();
  return pages;
}

// What the print commands write before printing and after.
void setOutput(const QString& path) {
  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  ASSERT_TRUE(reg.openKey(kPdfPrinterKey, true));
  reg.writeInteger("CombinePDFs", 9000);
  reg.writeString("OutputFile", path);
  reg.writeString("BypassSaveAs", "1");
}

void resetOutput() {
  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  ASSERT_TRUE(reg.openKey(kPdfPrinterKey, true));
  reg.writeInteger("CombinePDFs", 0);
  reg.deleteValue("OutputFile");
  reg.writeString("BypassSaveAs", "0");
}

}  // namespace

TEST(PdfPrinter, JoinsTheJobsOfOneOutputAndStartsAfreshAfterAReset) {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  PdfPrinter printer;
  const QString pdf = machine.path("Devared.pdf");

  // A voucher of summary and detail pages: two jobs, one file.
  setOutput(pdf);
  printJob(printer, "sammendrag", 1);
  printJob(printer, "detalj", 2);
  resetOutput();
  EXPECT_EQ(pagesOf(pdf), (QStringList{"sammendrag-side1", "detalj-side1", "detalj-side2"}));

  // The next command to the same file replaces it.
  setOutput(pdf);
  printJob(printer, "ny", 1);
  resetOutput();
  EXPECT_EQ(pagesOf(pdf), QStringList{"ny-side1"});

  // Without CombinePDFs each job replaces the file.
  setOutput(pdf);
  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  ASSERT_TRUE(reg.openKey(kPdfPrinterKey, false));
  reg.writeInteger("CombinePDFs", 0);
  printJob(printer, "en", 1);
  printJob(printer, "to", 1);
  EXPECT_EQ(pagesOf(pdf), QStringList{"to-side1"});
  EXPECT_TRUE(dialogs.shown().isEmpty());  // "BypassSaveAs" = "1": nobody was asked
}

TEST(PdfPrinter, AsksForTheFileWithoutBypass) {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  PdfPrinter printer;
  const QString chosen = machine.path("liste.pdf");

  // No values at all (a list printed to the PDF printer from the print dialog).
  dialogs.queueFile(chosen);
  printJob(printer, "liste", 1);
  EXPECT_EQ(pagesOf(chosen), QStringList{"liste-side1"});
  ASSERT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(dialogs.shown()[0].file.fileName, "Tavlund Devared.pdf");

  // After a reset: "BypassSaveAs" = "0"; cancelling drops the job.
  setOutput(machine.path("annen.pdf"));
  resetOutput();
  dialogs.queueFile(std::nullopt);
  printJob(printer, "avbrutt", 1);
  EXPECT_FALSE(QFile::exists(machine.path("annen.pdf")));
  EXPECT_EQ(dialogs.shown().size(), 2);
}

TEST(PdfPrinter, BadValuesAndUnwritableFilesAreReported) {
  fixtures::TempMachine machine;
  PdfPrinter printer;
  setOutput(machine.path("mangler/mappe/Devared.pdf"));
  try {
    printJob(printer, "x", 1);
    FAIL();
  } catch (const ReportError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Kan ikke skrive PDF-filen")) << e.what();
  }

  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  ASSERT_TRUE(reg.openKey(kPdfPrinterKey, false));
  reg.writeString("CombinePDFs", "ja");
  try {
    printJob(printer, "x", 1);
    FAIL();
  } catch (const ReportError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Grenvik Tavlund PDF Printer har ugyldige innstillinger"))
        << e.what();
  }
}

// Without bypass: a job that goes on with the output before it (a voucher's detail pages after
// its summary page) follows the user's choice into the same file; a cancelled choice is no job.
TEST(PdfPrinter, AContinuingJobFollowsTheChosenFileAndACancelledChoicePrintsNothing) {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  PdfPrinter printer;
  const QString chosen = machine.path("bilag.pdf");

  dialogs.queueFile(chosen);
  EXPECT_TRUE(printJob(printer, "sammendrag", 1));
  EXPECT_TRUE(printJob(printer, "detalj", 1, true));
  EXPECT_EQ(dialogs.shown().size(), 1);
  EXPECT_EQ(pagesOf(chosen), (QStringList{"sammendrag-side1", "detalj-side1"}));

  // A new output asks again; cancelled, nothing is written and the printer has no output.
  dialogs.queueFile(std::nullopt);
  EXPECT_FALSE(printJob(printer, "avbrutt", 1));
  EXPECT_EQ(dialogs.shown().size(), 2);
  EXPECT_EQ(printer.lastOutput(), QString());
  EXPECT_EQ(pagesOf(chosen), (QStringList{"sammendrag-side1", "detalj-side1"}));
  // With nothing to go on with, a continuing job asks as well.
  dialogs.queueFile(std::nullopt);
  EXPECT_FALSE(printJob(printer, "detalj", 1, true));
  EXPECT_EQ(dialogs.shown().size(), 3);
}
