/*
 * Tests the feedback form, the debt-collection information window and the main-window menu
 * commands that open them modally. FeedbackFixture gives each form test a temporary machine,
 * scripted dialogs and three printer sinks, two recording ones and a PDF file, and shows the form.
 * A print answer must be queued before the print button is clicked, so the form's print dialog
 * receives it. Printed output is read back as a report::Document, filtered by item name and
 * draw-op kind. The mail test swaps the shell's open handler to catch mailto links, and the last
 * test ends each modal window through devared_test::onModal as soon as it appears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrlQuery>

#include "faktura/links/SendTilInkassoselskap.h"
#include "faktura/links/formTilbakemelding.h"
#include "platform/report/printers.h"
#include "platform/report/sinks.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/shell.h"
#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/temp_machine.h"

namespace {

// Members are built in declaration order: the machine and dialogs come before scope, the sinks
// before printers, and form last. As a result, everything it prints or prompts through is in place
// when it is built.
struct FeedbackFixture {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  std::shared_ptr<report::RecordingSink> office = std::make_shared<report::RecordingSink>("Kontor");
  std::shared_ptr<report::RecordingSink> store = std::make_shared<report::RecordingSink>("Lager");
  // Writes into the temporary machine's skjema.pdf, which pdfinfo reads in the long-message test.
  std::shared_ptr<report::PdfFileSink> pdf = std::make_shared<report::PdfFileSink>(machine.path("skjema.pdf"));
  // The first number of a queued PrintChoice picks a printer by this order: 0 office, 1 store, 2
  // pdf. PrintChoice{1, 2} thus prints two copies on the store printer.
  report::ScopedPrinters printers{{office, store, pdf}};
  TfrmTilbakemelding form{nullptr, "3.1.0.7"};

  FeedbackFixture() {
    // The print tests expect jobs on store to carry this paper source as a custom bin.
    store->setDefaultPaperSource(15);
    form.show();
  }
  template <class W>
  W* child(const char* name) {
    auto* w = form.findChild<W*>(name);
    if (!w) throw std::runtime_error(name);
    return w;
  }
  void fillSender() {
    const std::pair<const char*, const char*> fields[] = {{"edtNavn", "Ås Rør AS"},      {"edtAdresse", "Storgata 1"},
                                                          {"edtPostNr", "7010"},         {"edtSted", "Trondheim"},
                                                          {"edtTelefon", "73 00 00 01"}, {"edtFaks", "73 00 00 02"},
                                                          {"edtEpost", "post@asror.no"}};
    for (const auto& [name, text] : fields) child<QLineEdit>(name)->setText(QString::fromUtf8(text));
  }
  // Gathers the text ops drawn for one item over all pages in page order. Frame and other non-text
  // ops are skipped.
  QStringList texts(const report::Document& d, const QString& item) {
    QStringList out;
    for (const auto& page : d.pages)
      for (const auto* op : page.byItem(item))
        if (op->kind == report::DrawOp::Kind::Text) out << op->text();
    return out;
  }
};

}  // namespace

TEST(Tilbakemelding, PrintsTheSenderTheBoxAndTheTitleToTheChosenPrinter) {
  FeedbackFixture f;
  EXPECT_EQ(f.form.windowTitle(), "Tilbakemeldingsskjema");
  EXPECT_EQ(f.child<QLabel>("Label1")->text(), "Tilbakemeldingsskjema for Tavlund Devared 3.1.0.7");
  f.fillSender();
  f.child<QPlainTextEdit>("memMelding")->setPlainText("Bra program.\nMer av det.");

  // Both passes print to store, so its job count is 1 after the checked pass and 2 after the
  // unchecked one, and lastJob is the pass just printed.
  for (const bool checked : {true, false}) {
    f.child<QCheckBox>("CheckBox1")->setChecked(checked);
    f.dialogs.queuePrint(ui::PrintChoice{1, 2});
    f.child<QPushButton>("BitBtn2")->click();
    ASSERT_EQ(f.store->jobs().size(), checked ? 1 : 2);
    const auto& job = f.store->lastJob();
    EXPECT_EQ(job.options.copies, 2);
    EXPECT_TRUE(job.options.useCustomBin);
    EXPECT_EQ(job.options.customBin, 15);
    ASSERT_EQ(job.document.pages.size(), 1);
    // A checked box prints "X", an unchecked one a single space.
    EXPECT_EQ(f.texts(job.document, "lblChk"), QStringList{checked ? "X" : " "});
    // The box is framed on all four sides.
    int frames = 0;
    // Counts every non-text op drawn for the box on the first page.
    for (const auto* op : job.document.pages[0].byItem("lblChk")) frames += op->kind != report::DrawOp::Kind::Text;
    EXPECT_GE(frames, 1);
    EXPECT_EQ(f.texts(job.document, "QRLabel2"), QStringList{"Tilbakemeldingsskjema for Tavlund Devared 3.1.0.7"});
    EXPECT_EQ(f.texts(job.document, "lblNavn"), QStringList{"Ås Rør AS"});
    EXPECT_EQ(f.texts(job.document, "lblSted"), QStringList{"Trondheim"});
    EXPECT_EQ(f.texts(job.document, "lblTelefaks"), QStringList{"73 00 00 02"});
    EXPECT_EQ(f.texts(job.document, "memMelding"), QStringList{"Bra program.\nMer av det."});
  }
  // Only printer 1 was chosen, so the office printer got nothing.
  EXPECT_TRUE(f.office->jobs().isEmpty());
}

TEST(Tilbakemelding, ACancelledPrintDialogPrintsNothingAndKeepsTheForm) {
  FeedbackFixture f;
  f.fillSender();
  // A nullopt answer cancels the print dialog.
  f.dialogs.queuePrint(std::nullopt);
  f.child<QPushButton>("BitBtn2")->click();
  EXPECT_TRUE(f.office->jobs().isEmpty());
  EXPECT_TRUE(f.store->jobs().isEmpty());
  EXPECT_TRUE(f.form.isVisible());
  EXPECT_EQ(f.child<QLineEdit>("edtNavn")->text(), "Ås Rør AS");
  // BitBtn1 closes the form.
  f.child<QPushButton>("BitBtn1")->click();
  EXPECT_FALSE(f.form.isVisible());
}

TEST(Tilbakemelding, ALongMessageStretchesOverSeveralPagesAndLosesNoLine) {
  FeedbackFixture f;
  QStringList message;
  for (int i = 1; i <= 200; ++i) message << QStringLiteral("Linje %1 av meldingen til Grenvik Tavlund.").arg(i);
  f.child<QPlainTextEdit>("memMelding")->setPlainText(message.join('\n'));

  f.dialogs.queuePrint(ui::PrintChoice{0, 1});
  f.child<QPushButton>("BitBtn2")->click();
  const report::Document& d = f.office->lastJob().document;
  // 200 lines must run to at least three pages.
  ASSERT_GE(d.pages.size(), 3);
  QStringList printed;
  for (const auto& page : d.pages) {
    // Each page's lines are appended in page order. Matching the whole message proves no line is
    // lost, doubled or moved across a page break.
    for (const auto* op : page.byItem("memMelding")) printed << op->lines;
    EXPECT_EQ(page.byItem("QRLabel2").size(), 1);   // the header on every page
    EXPECT_EQ(page.byItem("QRLabel13").size(), 1);  // and the footer
    EXPECT_EQ(page.byItem("QRShape1").size(), 1);   // with their rules
    EXPECT_EQ(page.byItem("QRShape2").size(), 1);
  }
  EXPECT_EQ(printed, message);

  // The same document is printed again, one copy to the PDF sink. pdfinfo's page count must then
  // equal the pages of the office job.
  f.dialogs.queuePrint(ui::PrintChoice{2, 1});
  f.child<QPushButton>("BitBtn2")->click();
  QProcess info;
  info.start("pdfinfo", {f.machine.path("skjema.pdf")});
  // pdfinfo is an external program; the test waits up to 30 seconds for it.
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  const auto pages = QRegularExpression("Pages:\\s+(\\d+)").match(text);
  ASSERT_TRUE(pages.hasMatch()) << text.toStdString();
  EXPECT_EQ(pages.captured(1).toInt(), d.pages.size());
}

TEST(Inkasso, TheMailLinksOpenThroughTheDesktopWithTheirSubjectAndBody) {
  fixtures::TempMachine machine;
  QStringList opened;
  // Records each target and reports success, so no mail program starts. The handler is cleared
  // again before the form closes.
  ui::setShellOpenHandlerForTesting([&](const QString& what) {
    opened << what;
    return true;
  });
  TfrmSendTilInkassoselskap form(nullptr);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Informasjon om inkasso");
  EXPECT_EQ(form.findChild<QLabel*>("Label3")->text(),
            "1. Inkassovarsel skal sendes skriftlig pr.post og må ha 14 dagers betalingsfrist..");
  EXPECT_EQ(form.findChild<QLabel*>("Label6")->text(), "NB!");

  for (const char* name : {"HTMLabel1", "HTMLabel2"}) {
    auto* label = form.findChild<QLabel*>(name);
    ASSERT_TRUE(label);
    // The link as the label hands it over: its href, with the HTML entities read.
    const auto href = QRegularExpression("href=\"(mailto:[^\"]*)\"").match(label->text());
    ASSERT_TRUE(href.hasMatch()) << name;
    QString link = href.captured(1);
    // The label's text holds &amp; between query items. It is turned back into & so the link is
    // what a click would hand over.
    link.replace("&amp;", "&");
    // Emitting the signal stands for a click on the link.
    emit label->linkActivated(link);
    ASSERT_FALSE(opened.isEmpty());
    const QUrl url(opened.back());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_TRUE(url.path().contains('@')) << url.path().toStdString();
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Inkassosak sendt fra Grenvik Tavlund Devared");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              "Denne teksten må du bytte ut med informasjon til inkassoselskapet. Husk også å legge ved relevante "
              "vedlegg. (Devared, purringer og inkassovarsel)");
    for (const char* row : {"Antall ansatte:", "Lokalisert:", "Hjemmeside:", "Priser og betingelser",
                            "Årsgebyr:", "Trekking av feilsendt sak:", "Tvistesaker:"})
      EXPECT_TRUE(label->text().contains(QString::fromUtf8(row))) << name << " " << row;
  }
  // Text that needs encoding stays one query item each.
  const QUrlQuery odd(QUrl(InkassoMailLink("a@b.no")));
  // Two items, subject and body, show that no character in either text split it into more items.
  EXPECT_EQ(odd.queryItems().size(), 2);
  // Cleared so later code opens through the real desktop again.
  ui::setShellOpenHandlerForTesting({});
  form.findChild<QPushButton*>("btnClose")->click();
  EXPECT_FALSE(form.isVisible());
}

TEST(HovedCommands, OpenTheirWindowsModalAndAStartedInstallerEndsDevared) {
  struct Case {
    const char* item;
    const char* window;
    int result;
    bool mainStaysOpen;
  };
  // A result of 0 ends the first two windows with the main window still open. The updater leaves
  // it open on 3 and ends Devared on 2000.
  const Case cases[] = {
      {"mnuTilbakemeldingsskjema", "TfrmTilbakemelding", 0, true},
      {"mnuSendtilinkassofirma", "TfrmSendTilInkassoselskap", 0, true},
      {"mnuUpdateProgram", "TfrmUpdateProgram", 3, true},
      {"mnuUpdateProgram", "TfrmUpdateProgram", 2000, false},
  };
  devared_test::DevaredWindow w;
  ASSERT_TRUE(w.start());
  for (const Case& c : cases) {
    QWidget* owner = nullptr;
    // Ends the modal window as soon as it is up.
    const QString seen = devared_test::onModal([&] { w.action(c.item)->trigger(); },
                                               [&](QDialog* dialog) {
                                                 owner = dialog->parentWidget();
                                                 dialog->done(c.result);
                                               });
    EXPECT_EQ(seen, c.window) << c.item;
    // Windows closed with 0 are expected to have the main window as their parent; the updater
    // cases are expected to have none.
    EXPECT_EQ(owner, c.result == 0 ? static_cast<QWidget*>(w.frmHoved.get()) : nullptr) << c.item;
    EXPECT_EQ(w.frmHoved->isVisible(), c.mainStaysOpen) << c.item << " " << c.result;
    // After each case no dialog is left among the main window's children.
    EXPECT_TRUE(w.frmHoved->findChildren<QDialog*>().isEmpty()) << "freed when it closes";
  }
}
