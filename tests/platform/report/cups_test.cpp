#include <gtest/gtest.h>

#include <cups/cups.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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

// ---------------------------------------------------------------- a real print service

namespace {

// A print service of the test's own: cupsd on a socket in a temporary folder, with one queue
// "Giro" whose driver has two trays, takes PDF as it is and prints both sides by default. The
// queue is stopped, so every job stays held in it to be read back. Skipped where cupsd is
// missing ($TAVLUND_CUPSD names another than /usr/sbin/cupsd) or the test does not run as root.
class PrivateCups {
 public:
  PrivateCups() {
    const QString cupsd = qEnvironmentVariable("TAVLUND_CUPSD", QStringLiteral("/usr/sbin/cupsd"));
    // cupsd runs as root, as CI runs.
    if (geteuid() != 0 || !QFileInfo(cupsd).isExecutable() || !dir_.isValid()) return;
    const QString prefix = QFileInfo(cupsd).absoluteDir().absoluteFilePath(QStringLiteral(".."));
    const QString root = dir_.path();
    socket_ = root + "/cups.sock";
    for (const char* sub : {"etc/ppd", "spool/tmp", "cache", "state", "log"}) QDir(root).mkpath(sub);
    write("etc/cupsd.conf", QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                           "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Policy default>\n  JobPrivateAccess all\n"
                                           "  JobPrivateValues none\n  <Limit All>\n    Order allow,deny\n"
                                           "    Allow all\n  </Limit>\n</Policy>\n")
                                .arg(socket_));
    write("etc/cups-files.conf",
          QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                         "StateDir %1/state\nDataDir %2/share/cups\nServerBin %2/lib/cups\n"
                         "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                         "FileDevice Yes\nSystemGroup root\n")
              .arg(root, prefix));
    write("etc/printers.conf",
          "<Printer Giro>\nInfo Giro\nDeviceURI file:///dev/null\nState Stopped\nAccepting Yes\nShared No\n"
          "</Printer>\n");
    write("etc/ppd/Giro.ppd", kPpd);
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process_.start(cupsd, {"-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf"});
    if (!process_.waitForStarted(5000)) return;
    for (int i = 0; i < 100 && !QFileInfo::exists(socket_); ++i) QThread::msleep(50);
    if (!QFileInfo::exists(socket_)) return;
    cupsSetServer(socket_.toUtf8().constData());
    running_ = true;
  }
  ~PrivateCups() {
    stop();
    cupsSetServer(nullptr);
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool running() const { return running_; }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }

  // The held jobs of the queue: per job its attributes as text ("copies" = "2").
  QList<QMap<QString, QString>> jobs() const {
    QList<QMap<QString, QString>> out;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/Giro");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response) return out;
    QMap<QString, QString> job;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
      if (!ippGetName(a)) {  // between two jobs
        if (!job.isEmpty()) out.append(job);
        job.clear();
        continue;
      }
      if (ippGetGroupTag(a) != IPP_TAG_JOB) continue;
      char value[1024];
      ippAttributeString(a, value, sizeof value);
      job.insert(QString::fromUtf8(ippGetName(a)), QString::fromUtf8(value));
    }
    if (!job.isEmpty()) out.append(job);
    ippDelete(response);
    return out;
  }

 private:
  void write(const char* name, const QString& text) {
    QFile file(dir_.filePath(QString::fromLatin1(name)));
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }

  static constexpr const char* kPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TAVLUND.PPD"
*Manufacturer: "Tavlund"
*Product: "(Testskriver)"
*ModelName: "Tavlund testskriver"
*ShortNickName: "Tavlund testskriver"
*NickName: "Tavlund testskriver"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*OpenUI *InputSlot/Paper Source: PickOne
*OrderDependency: 20 AnySetup *InputSlot
*DefaultInputSlot: Tray1
*InputSlot Tray1/Skuff 1: "<</MediaPosition 0>>setpagedevice"
*InputSlot Tray2/Giroskuff: "<</MediaPosition 1>>setpagedevice"
*CloseUI: *InputSlot
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 30 AnySetup *Duplex
*DefaultDuplex: DuplexNoTumble
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*CloseUI: *Duplex
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)ppd";

  QTemporaryDir dir_;
  QString socket_;
  QProcess process_;
  bool running_ = false;
};

}  // namespace

// What the queue's CUPS holds: the tray the dialog offered from the driver and the user chose,
// one-sided on a printer that prints both sides by default, A4, the copies and the job title;
// automatic sends no tray; once the service has stopped, a job is an error.
TEST(CupsPrinter, APrivatePrintServiceReceivesTheJobsOptions) {
  PrivateCups cups;
  if (!cups.running()) GTEST_SKIP() << "no cupsd to run";
  ScopedPrinters list;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs installed(dialogs);
  const int giro = printers().indexOf("Giro");
  ASSERT_GE(giro, 0) << printers().names().join(", ").toStdString();

  Report rep;
  rep.title = "Tavlund Devared";
  rep.addBand(BandType::PageHeader, "PageHeaderBand1", mm(20)).addLabel("lblTittel", mmRect(0, 0, 60, 5), "Side");
  for (const int bin : {257, 0}) {
    dialogs.queuePrint(ui::PrintChoice{giro, 2, bin});
    ASSERT_TRUE(executePrintDialog());
    rep.printerSettings = selectedPrinterSettings(printers().selected().defaultPaperSource());
    ASSERT_TRUE(rep.print());
  }
  QStringList trays;
  for (const ui::PaperSource& s : dialogs.shown()[0].print.paperSources.value(giro))
    trays << QStringLiteral("%1 %2").arg(s.bin).arg(s.name);
  EXPECT_EQ(trays, (QStringList{"0 Automatisk valg", "256 Skuff 1", "257 Giroskuff"}));

  const auto jobs = cups.jobs();
  ASSERT_EQ(jobs.size(), 2);
  for (const auto& job : jobs) {
    EXPECT_EQ(job.value("job-name"), "Tavlund Devared");
    EXPECT_EQ(job.value("copies"), "2");
    EXPECT_EQ(job.value("sides"), "one-sided");
    EXPECT_EQ(job.value("media"), "A4");
  }
  EXPECT_EQ(jobs[0].value("InputSlot"), "Tray2");
  EXPECT_FALSE(jobs[1].contains("InputSlot"));

  cups.stop();  // since the printers were listed
  try {
    rep.print();
    FAIL();
  } catch (const ReportError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Skriveren «Giro» finnes ikke hos utskriftstjenesten: "))
        << e.what();
  }
}
