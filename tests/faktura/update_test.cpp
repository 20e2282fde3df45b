/*
 * Tests the program-update check, which asks a SOAP service for a newer version, shows the
 * service's information in a question box, and downloads and starts the installer. Free functions
 * are checked on their own first: reply parsing, question building, the installer name, and
 * reading and writing the settings rows in tl_system. After that, the update dialog is driven
 * against FakeService, a loopback HTTP server that serves the WSDL, the SOAP reply and the
 * installer. pointAt stores the server's address as the user's UpdateHost, and UpdateFixture
 * captures shell-open calls in `opened`. The dialog tests check messages, rows, cursor, visibility
 * and result codes for each outcome.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <optional>

#include "faktura/links/Service.h"
#include "faktura/links/UpdateProgramCheck.h"
#include "faktura/links/formUpdateProgram.h"
#include "platform/net/soap.h"
#include "platform/ui/shell.h"
#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/local_http_server.h"
#include "tests/fixtures/peak_memory.h"

using devared_test::DevaredMachine;
using fixtures::HttpAnswer;
using fixtures::HttpRequest;
using fixtures::LocalHttpServer;

namespace {

// Every dialog opened by the fixture uses this date as today, so day counts and the stamps in
// tl_system are fixed.
const QDate kToday(2026, 3, 10);
// Contains both a literal backslash-n and a <br>. kQuestion shows both of them turned into real
// line breaks ahead of the fixed closing question.
const QString kInformation = QStringLiteral("Nytt i 3.8:\\nRaskere utskrift<br>Nye rapporter");
const QString kQuestion = QStringLiteral(
    "Nytt i 3.8:\nRaskere utskrift\nNye rapporter\n"
    "N.B. Tavlund Devared vil avsluttes når oppdateringen er lastet ned.\n\n"
    "Vil du laste ned og installere denne versjonen?");

// Builds a reply in the service's layout: a 13-character head, the version, #FILEURL# with the
// address, and #INFORMATION# with the information.
QString exampleReply(const QString& version, const QString& address) {
  return "ABCDEFGHIJKLM" + version + "#FILEURL#\n" + address + "#INFORMATION#\n" + kInformation;
}

// HTML-escapes the reply so that tags and ampersands in it arrive as text inside
// FaktChkProgUpdateResult, in the service's default namespace.
QByteArray soapAnswer(const QString& result) {
  QString escaped = result.toHtmlEscaped();
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<soap:Body><FaktChkProgUpdateResponse xmlns=\"" +
         QByteArray(kDefaultServiceNamespace) + "\"><FaktChkProgUpdateResult>" + escaped.toUtf8() +
         "</FaktChkProgUpdateResult></FaktChkProgUpdateResponse></soap:Body></soap:Envelope>";
}

// The maker's service on the loopback address: its WSDL names itself, and each call answers
// what the test set (a fault when `fault` is set).
struct FakeService {
  // Each member below is read when a request arrives, so a test can change them between calls
  // without re-routing.
  LocalHttpServer server;
  QString reply;
  bool fault = false;
  std::optional<HttpAnswer> answer;  // sent as it is instead of the reply
  std::optional<HttpAnswer> wsdl;    // sent as it is instead of the WSDL
  QByteArray installer;

  FakeService() {
    server.route("/TavlundWS/Service.asmx", [this](const HttpRequest& r) {
      // A GET is the WSDL request. POSTs are the SOAP calls, and `answer` takes precedence over
      // `fault`, which takes precedence over `reply`.
      if (r.method == "GET") return wsdl ? *wsdl : HttpAnswer{200, "OK", "text/xml; charset=utf-8", wsdlText()};
      if (answer) return *answer;
      if (fault)
        return HttpAnswer{
            500, "Internal Server Error", "text/xml; charset=utf-8",
            "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>Feil</faultstring>"
            "</soap:Fault></soap:Body></soap:Envelope>"};
      return HttpAnswer{200, "OK", "text/xml; charset=utf-8", soapAnswer(reply)};
    });
    server.route("/filer/oppdatering.exe", [this](const HttpRequest&) {
      return HttpAnswer{200, "OK", "application/octet-stream", installer};
    });
  }
  // The WSDL names the service's own address.
  QByteArray wsdlText() const {
    // The WSDL's address is the server's own URL, so a client that follows the WSDL posts back to
    // this server.
    const QByteArray self = server.url("/TavlundWS/Service.asmx").toString().toUtf8();
    return "<?xml version=\"1.0\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><wsdl:service name=\"Service\">"
           "<wsdl:port name=\"ServiceSoap\" binding=\"tns:ServiceSoap\"><soap:address location=\"" +
           self + "\" /></wsdl:port></wsdl:service></wsdl:definitions>";
  }
  QString installerUrl() const { return server.url("/filer/oppdatering.exe").toString(); }
  // Counts only POSTs, so WSDL fetches do not add to the number of service calls the tests expect.
  QList<HttpRequest> calls() const {
    QList<HttpRequest> out;
    for (const auto& r : server.requests())
      if (r.method == "POST") out << r;
    return out;
  }
};

// Writes the host to the current user's settings, which UpdateHost() prefers over the machine-wide
// value.
void pointAt(const fixtures::TempMachine& machine, const QString& host) {
  machine.writeHkcu("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tavlund\\Devared\\Settings]\n\"UpdateHost\"=\"" + host +
                    "\"\n");
}

// Devared installed in a folder of its own, an invoice database without the reminder rows, and
// the update service on the loopback address.
struct UpdateFixture : DevaredMachine {
  FakeService service;
  std::unique_ptr<data::SqliteConnection> db;
  QString opened;  // what the desktop was asked to open

  UpdateFixture() : DevaredMachine(Installation::Copy) {
    // Works on a copy of the template database, so rows written by one test do not reach the next.
    db = data::SqliteConnection::open(devared_test::templateCopy(machine.path("data/Data2000.mdb")));
    pointAt(machine, service.server.url("").toString());
    // Records the path the desktop was asked to open and reports success, so no installer actually
    // runs.
    ui::setShellOpenHandlerForTesting([this](const QString& what) {
      opened = what;
      return true;
    });
  }
  ~UpdateFixture() { ui::setShellOpenHandlerForTesting({}); }

  // Returns info, versjon and oppdatert for the description, or an empty list when there is not
  // exactly one such row; this lets a duplicate show up as a failed comparison.
  QVariantList row(const QString& description) {
    const auto rs =
        db->query("SELECT info, versjon, oppdatert FROM tl_system WHERE beskrivelse = :b", {{"b", description}});
    return rs.rows.size() == 1 ? QVariantList(rs.rows[0].begin(), rs.rows[0].end()) : QVariantList{};
  }
  qint64 rowCount(const QString& description) {
    return devared_test::scalar(*db, "SELECT COUNT(*) FROM tl_system WHERE beskrivelse = :b", {{"b", description}})
        .toLongLong();
  }
  std::unique_ptr<TfrmUpdateProgram> openDialog() {
    auto dialog = std::make_unique<TfrmUpdateProgram>(nullptr, db.get());
    dialog->setToday(kToday);
    dialog->show();
    return dialog;
  }
  template <class W>
  static W* child(QWidget* dialog, const char* name) {
    auto* w = dialog->findChild<W*>(name);
    if (!w) throw std::runtime_error(name);
    return w;
  }
};

}  // namespace

// Each case gives the reply and the three parts expected from it.
TEST(UpdateReply, IsTakenApartByItsTagsAndAMissingTagGivesAnEmptyPart) {
  struct Case {
    const char* name;
    QString reply;
    UpdateReply expected;
  };
  // Parsing skips a 13-character head. The version runs up to #FILEURL# and has surrounding blanks
  // and line breaks trimmed. The information runs from #INFORMATION# to the end and keeps its
  // trailing line break, as "Tekst\n" shows.
  const Case cases[] = {
      {"the example", exampleReply("3.8", "http://vert/f.exe"), {"3.8", "http://vert/f.exe", kInformation}},
      {"line breaks around the parts",
       "ABCDEFGHIJKLM3.7.0.64\r\n#FILEURL#\nhttp://vert/f.exe\r\n#INFORMATION#\nTekst\n",
       {"3.7.0.64", "http://vert/f.exe", "Tekst\n"}},
      {"no tags", "Bare en tekst uten merker", {}},
      {"no address tag", "ABCDEFGHIJKLM3.8 #INFORMATION#\nInfo", {"", "", "Info"}},
      {"no information tag", "ABCDEFGHIJKLM3.8#FILEURL#\nhttp://vert/f.exe", {"3.8", "", ""}},
      // Taken by the positions all the same: parts that are wrong, but no crash.
      {"tags in the wrong order",
       "ABCDEFGHIJKLM#INFORMATION#\nInfo#FILEURL#\nhttp://x",
       {"#INFORMATION#\nInfo", "", "Info#FILEURL#\nhttp://x"}},
      {"shorter than its head", "#FILEURL#", {}},
      {"tags at the very end", "ABCDEFGHIJKLM3.8#FILEURL##INFORMATION#", {"3.8", "", ""}},
      {"one character", "x", {}},
  };
  for (const Case& c : cases) {
    const UpdateReply r = ParseUpdateReply(c.reply);
    EXPECT_EQ(r.version, c.expected.version) << c.name;
    EXPECT_EQ(r.address, c.expected.address) << c.name;
    EXPECT_EQ(r.information, c.expected.information) << c.name;
  }
}

TEST(UpdateReply, QuestionBreaksTheInformationIntoLinesAndNamesTheInstaller) {
  EXPECT_EQ(UpdateQuestion(kInformation), kQuestion);
  // Upper-case <BR> is also turned into a line break; the expected text is the converted
  // information followed by kQuestion's closing part.
  EXPECT_EQ(UpdateQuestion("a<BR>b"), "a\nb" + kQuestion.mid(kQuestion.indexOf("\nN.B.")));
  // The dots in the version become underscores; an empty version still gives a name ending in
  // "_v.exe".
  EXPECT_EQ(ProposedInstallerName("3.7.0.64"), "fakt_oppdatering_v3_7_0_64.exe");
  EXPECT_EQ(ProposedInstallerName("3.8"), "fakt_oppdatering_v3_8.exe");
  EXPECT_EQ(ProposedInstallerName(""), "fakt_oppdatering_v.exe");
}

TEST(UpdateSettingsRows, WordsAndFlagsReadAsTheDialogShowsThem) {
  EXPECT_EQ(DaysWord(0), "dager");
  EXPECT_EQ(DaysWord(1), "dag");
  EXPECT_EQ(DaysWord(2), "dager");
  for (const char* yes : {"True", "true", "Yes", "y", "T"}) EXPECT_TRUE(RememberFromText(yes)) << yes;
  // "1" and a leading blank both count as false, so only the spellings listed above are taken as
  // yes.
  for (const char* no : {"False", "", "0", "1", "Nei", " True"}) EXPECT_FALSE(RememberFromText(no)) << no;
}

// systemVersion is 11 in this database. The last check is stored as dd.MM.yyyy in info, while
// every row's oppdatert is stored as an ISO date.
TEST(UpdateSettingsRows, AnEmptyTableGetsTheThreeRowsOnceWithTodayAsADate) {
  UpdateFixture f;
  const UpdateSettings s = LoadUpdateSettings(*f.db, kToday);
  EXPECT_EQ(s.systemVersion, 11);
  EXPECT_TRUE(s.remember);
  EXPECT_EQ(s.interval, 30);
  EXPECT_EQ(s.lastCheck, kToday);
  EXPECT_EQ(s.daysSince, 0);
  EXPECT_EQ(f.row("MinnMegPaaOppdatering"), (QVariantList{"True", 11, "2026-03-10"}));
  EXPECT_EQ(f.row("DagerMellomOppdatering"), (QVariantList{"30", 11, "2026-03-10"}));
  EXPECT_EQ(f.row("SisteOppdatering"), (QVariantList{"10.03.2026", 11, "2026-03-10"}));

  // A later opening reads them and adds none; the days count from the stored date, either way.
  for (const auto& [later, days] :
       {std::pair{kToday.addDays(1), 1}, {kToday.addDays(45), 45}, {kToday.addDays(-2), 2}}) {
    const UpdateSettings again = LoadUpdateSettings(*f.db, later);
    EXPECT_EQ(again.daysSince, days);
    EXPECT_EQ(again.lastCheck, kToday);
  }
  for (const char* d : {"MinnMegPaaOppdatering", "DagerMellomOppdatering", "SisteOppdatering"})
    EXPECT_EQ(f.rowCount(d), 1) << d;

  UpdateSettings changed = s;
  changed.remember = false;
  changed.interval = 7;
  // Saving with a later date restamps oppdatert on the changed rows, here to the 13th.
  SaveUpdateSettings(*f.db, changed, kToday.addDays(3));
  EXPECT_EQ(f.row("MinnMegPaaOppdatering"), (QVariantList{"False", 11, "2026-03-13"}));
  EXPECT_EQ(f.row("DagerMellomOppdatering"), (QVariantList{"7", 11, "2026-03-13"}));
  const UpdateSettings read = LoadUpdateSettings(*f.db, kToday);
  EXPECT_FALSE(read.remember);
  EXPECT_EQ(read.interval, 7);
}

TEST(UpdateService, AddressAndNamespaceComeFromTheRegistryWithDefaults) {
  fixtures::TempMachine machine;
  EXPECT_EQ(UpdateHost(), kDefaultUpdateHost);
  EXPECT_EQ(ServiceSoapAction("FaktChkProgUpdate"), QString(kDefaultServiceNamespace) + "FaktChkProgUpdate");
  machine.writeHklm(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tavlund\\Devared\\Settings]\n"
      "\"UpdateHost\"=\"https://admin.example.no/\"\n\"UpdateNamespace\"=\"urn:test/\"\n");
  EXPECT_EQ(ServiceWsdlAddress(), "https://admin.example.no/TavlundWS/Service.asmx?WSDL");
  EXPECT_EQ(ServiceSoapAddress(), "https://admin.example.no/TavlundWS/Service.asmx");
  EXPECT_EQ(ServiceSoapAction("X"), "urn:test/X");
  pointAt(machine, "http://127.0.0.1:1");
  EXPECT_EQ(UpdateHost(), "http://127.0.0.1:1");  // the user's value first
}

TEST(UpdateService, TheCallCarriesTheVersionAndTheActionAndGivesTheReply) {
  UpdateFixture f;
  f.service.reply = exampleReply("3.8", "http://vert/f.exe");
  const auto service = GetServiceSoap(true);
  ASSERT_TRUE(service);
  EXPECT_EQ(service->FaktChkProgUpdate("11"), f.service.reply);
  ASSERT_EQ(f.service.calls().size(), 1);
  const HttpRequest call = f.service.calls()[0];
  EXPECT_EQ(call.headers.value("soapaction"), "\"" + QByteArray(kDefaultServiceNamespace) + "FaktChkProgUpdate\"");
  EXPECT_TRUE(call.body.contains("<SystemVersion>11</SystemVersion>")) << call.body.constData();

  f.service.fault = true;
  EXPECT_THROW(service->FaktChkProgUpdate("11"), net::SoapFault);
  EXPECT_THROW(GetServiceSoap(true, LocalHttpServer::deadUrl("/TavlundWS/Service.asmx?WSDL").toString()),
               net::NetError);
}

TEST(UpdateDialog, AnEmptyTableShowsZeroDaysAndOkStoresWhatIsShown) {
  UpdateFixture f;
  auto dialog = f.openDialog();
  EXPECT_EQ(dialog->windowTitle(), "Program oppdatering");
  EXPECT_FALSE(f.child<QWidget>(dialog.get(), "pnlDownload")->isVisible());
  EXPECT_EQ(f.child<QLabel>(dialog.get(), "lblDaysSinceUpdate")->text(), "0");
  EXPECT_EQ(f.child<QLabel>(dialog.get(), "lblDays")->text(), "dager");
  // The rest of the sentence starts where "dager" ends: its own leading blank is the only gap.
  EXPECT_EQ(f.child<QLabel>(dialog.get(), "lblRight")->x(),
            f.child<QLabel>(dialog.get(), "lblDays")->geometry().right() + 1);
  auto* remember = f.child<QCheckBox>(dialog.get(), "chkRememberMe");
  auto* freq = f.child<QLineEdit>(dialog.get(), "edtCheckFreq");
  EXPECT_TRUE(remember->isChecked());
  EXPECT_EQ(freq->text(), "30");
  EXPECT_TRUE(freq->isEnabled());

  // Clearing the box disables the interval's edit field, but the up/down control stays enabled and
  // still writes its value into the field.
  remember->click();
  EXPECT_FALSE(freq->isEnabled());
  EXPECT_TRUE(f.child<QScrollBar>(dialog.get(), "UpDown2")->isEnabled());
  f.child<QScrollBar>(dialog.get(), "UpDown2")->setValue(12);
  EXPECT_EQ(freq->text(), "12");
  f.child<QPushButton>(dialog.get(), "btnOk")->click();
  // OK ends the dialog with result 1 and stores the checkbox state and the interval as shown.
  EXPECT_EQ(dialog->result(), 1);
  EXPECT_EQ(f.row("MinnMegPaaOppdatering").value(0), "False");
  EXPECT_EQ(f.row("DagerMellomOppdatering").value(0), "12");
}

TEST(UpdateDialog, OneDayShowsDagAndAvbrytSavesNothing) {
  UpdateFixture f;
  // Creates the rows a day before kToday, so the dialog shows 1 and the singular "dag".
  LoadUpdateSettings(*f.db, kToday.addDays(-1));
  auto dialog = f.openDialog();
  EXPECT_EQ(f.child<QLabel>(dialog.get(), "lblDaysSinceUpdate")->text(), "1");
  EXPECT_EQ(f.child<QLabel>(dialog.get(), "lblDays")->text(), "dag");
  f.child<QCheckBox>(dialog.get(), "chkRememberMe")->click();
  f.child<QPushButton>(dialog.get(), "btnCancel")->click();
  // Avbryt ends with result 3 and leaves the stored flag at True even though the box was cleared.
  EXPECT_EQ(dialog->result(), 3);
  EXPECT_EQ(f.row("MinnMegPaaOppdatering").value(0), "True");
  // Without a close box, Esc is the one other way out: as Avbryt.
  auto again = f.openDialog();
  QTest::keyClick(again.get(), Qt::Key_Escape);
  EXPECT_EQ(again->result(), 3);
  EXPECT_FALSE(again->isVisible());
  EXPECT_FALSE(again->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(UpdateDialog, UpToDateSaysSoAndStampsTheLastCheck) {
  UpdateFixture f;
  // Forty days since the last check. An empty reply from the service means there is no newer
  // version.
  LoadUpdateSettings(*f.db, kToday.addDays(-40));
  auto dialog = f.openDialog();
  EXPECT_EQ(f.child<QLabel>(dialog.get(), "lblDaysSinceUpdate")->text(), "40");
  f.service.reply = "";
  f.child<QPushButton>(dialog.get(), "btnCheck")->click();
  ASSERT_EQ(f.dialogs.shown().size(), 1);
  EXPECT_EQ(f.dialogs.shown()[0].text, "Du har siste versjon av programmet.");
  EXPECT_EQ(f.dialogs.shown()[0].title, "Tavlund Devared Informasjon");
  EXPECT_EQ(f.dialogs.shown()[0].icon, ui::Icon::Information);
  // The check stamps SisteOppdatering with today, and the label drops to 0 while the dialog stays
  // open.
  EXPECT_EQ(f.row("SisteOppdatering"), (QVariantList{"10.03.2026", 11, "2026-03-10"}));
  EXPECT_EQ(f.child<QLabel>(dialog.get(), "lblDaysSinceUpdate")->text(), "0");
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(f.service.calls().size(), 1);
  EXPECT_TRUE(f.service.calls()[0].body.contains("<SystemVersion>11</SystemVersion>"));
}

TEST(UpdateDialog, AFaultOrAServiceThatIsDownEndsTheCheckSilently) {
  // One pass has a service that answers with a SOAP fault and one has a host that is unreachable.
  // The unreachable one reaches no POST, so the expected call count is 0 against 1.
  for (const bool down : {false, true}) {
    UpdateFixture f;
    LoadUpdateSettings(*f.db, kToday.addDays(-5));
    if (down) pointAt(f.machine, LocalHttpServer::deadUrl("").toString());
    f.service.fault = !down;
    auto dialog = f.openDialog();
    f.child<QPushButton>(dialog.get(), "btnCheck")->click();
    EXPECT_TRUE(f.dialogs.shown().isEmpty()) << down;
    EXPECT_EQ(f.row("SisteOppdatering").value(2), "2026-03-10") << down;
    // A null override cursor shows that any wait cursor set for the check was restored on the
    // failure path as well.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << down;
    EXPECT_TRUE(dialog->isVisible()) << down;
    EXPECT_EQ(f.service.calls().size(), down ? 0 : 1) << down;
  }
}

TEST(UpdateDialog, AReplyOrFaultNestedDeepEndsTheCheckSilentlyAndAnOrdinaryOneStillAsks) {
  // Builds `depth` nested <a> elements around one character, for either the reply's result or the
  // fault's text.
  const auto nested = [](int depth) {
    return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
  };
  const QByteArray head =
      "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
  const QByteArray tail = "</soap:Body></soap:Envelope>";
  UpdateFixture f;
  auto dialog = f.openDialog();
  // Both depths are tried as a reply and as a fault on the same dialog, one click each, which
  // gives four POSTs before the ordinary check.
  for (const int depth : {100000, 1000000}) {
    for (const bool fault : {false, true}) {
      f.service.answer =
          fault ? HttpAnswer{500, "Internal Server Error", "text/xml; charset=utf-8",
                             head + "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + nested(depth) +
                                 "</faultstring></soap:Fault>" + tail}
                : HttpAnswer{200, "OK", "text/xml; charset=utf-8",
                             head + "<FaktChkProgUpdateResponse><FaktChkProgUpdateResult>" + nested(depth) +
                                 "</FaktChkProgUpdateResult></FaktChkProgUpdateResponse>" + tail};
      f.child<QPushButton>(dialog.get(), "btnCheck")->click();
      EXPECT_TRUE(f.dialogs.shown().isEmpty()) << depth << fault;
      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_TRUE(dialog->isVisible());
    }
  }
  f.service.answer.reset();
  f.service.reply = exampleReply("3.8", f.service.installerUrl());
  f.dialogs.queueAnswer(ui::Answer::No);
  f.child<QPushButton>(dialog.get(), "btnCheck")->click();
  ASSERT_EQ(f.dialogs.shown().size(), 1);
  EXPECT_EQ(f.dialogs.shown()[0].title, "Ny versjon tilgjengelig!");
  // 4 nested answers plus 1 ordinary reply: each click made exactly one SOAP call, and WSDL GETs
  // are left out of the count.
  EXPECT_EQ(f.service.calls().size(), 5);
}

// Anyone on the path of the plain-http service can answer: a reply too large to hold, or one
// that trickles in, ends the check as any service failure does, within the check's time limit.
TEST(UpdateDialog, AReplyTooLargeOrTooSlowEndsTheCheckSilently) {
  // Streams 300 MB. `announced` controls whether the length is sent up front, so the limit is
  // tested both with and without a declared size.
  const auto huge = [](bool announced) {
    HttpAnswer a{200, "OK", "text/xml; charset=utf-8", {}};
    a.streamed = 300ll << 20;
    a.announceLength = announced;
    return a;
  };
  const auto trickled = [](const QByteArray& body) {
    HttpAnswer a{200, "OK", "text/xml; charset=utf-8", body};
    // Sends the body slowly in pieces, 20 ms apart, so only the time limit can end the read early.
    a.trickleMs = 20;
    return a;
  };
  struct Case {
    const char* name;
    std::function<void(FakeService&)> serve;
  } cases[] = {
      {"a WSDL of 300 MB", [&](FakeService& s) { s.wsdl = huge(false); }},
      {"a reply of 300 MB", [&](FakeService& s) { s.answer = huge(true); }},
      {"a reply of 300 MB, its length not announced", [&](FakeService& s) { s.answer = huge(false); }},
      {"a WSDL that trickles", [&](FakeService& s) { s.wsdl = trickled(s.wsdlText()); }},
      {"a reply that trickles", [&](FakeService& s) { s.answer = trickled(soapAnswer(s.reply)); }},
  };
  // Sets each service call's limit to 500 ms for these cases; the value 0 at the end resets it for
  // the tests that follow.
  SetServiceTimeLimitForTesting(500);
  for (const Case& c : cases) {
    UpdateFixture f;
    LoadUpdateSettings(*f.db, kToday.addDays(-5));
    f.service.reply = exampleReply("3.8", f.service.installerUrl());
    c.serve(f.service);
    auto dialog = f.openDialog();
    const fixtures::PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    f.child<QPushButton>(dialog.get(), "btnCheck")->click();
    // Two calls of half a second each, where the trickles alone would take 6 and 8 seconds.
    EXPECT_LT(clock.elapsed(), 4000) << c.name;
    // Memory is checked only where the fixture can measure it; otherwise only time and the outcome
    // are checked.
    if (memory.measured()) {
      EXPECT_LT(memory.riseKb(), 32 * 1024) << c.name << ": peak " << memory.riseKb() << " kB above the start";
    }
    EXPECT_TRUE(f.dialogs.shown().isEmpty()) << c.name << ": " << f.dialogs.lastText().toStdString();
    EXPECT_EQ(f.row("SisteOppdatering").value(2), "2026-03-10") << c.name;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.name;
    EXPECT_TRUE(dialog->isVisible()) << c.name;
  }
  SetServiceTimeLimitForTesting(0);
}

// The service's information is shown cut to a few thousand characters and lines, so the box
// lays it out at once; the closing question stays whole after it.
TEST(UpdateDialog, ALongInformationIsShownCutBeforeTheQuestion) {
  // The part of kQuestion from "\nN.B." on, which must follow the cut information unchanged.
  const QString closing = kQuestion.mid(kQuestion.indexOf("\nN.B."));
  struct Case {
    const char* name;
    QString information;
    QString shown;  // the text before the closing question
  } cases[] = {
      {"3 MB on one line", "Nytt: " + QString(3 << 20, u'x'),
       "Nytt: " + QString(kMaxInformationChars - 6, u'x') + QChar(0x2026)},
      {"3,000 lines", QStringLiteral("linje<br>").repeated(3000),
       QStringLiteral("linje\n").repeated(kMaxInformationLines - 1) + "linje" + QChar(0x2026)},
      {"just within both", QString(kMaxInformationChars - 100, u'y'), QString(kMaxInformationChars - 100, u'y')},
      {"exactly the lines", QStringLiteral("a\\n").repeated(kMaxInformationLines - 1) + "a",
       QStringLiteral("a\n").repeated(kMaxInformationLines - 1) + "a"},
  };
  for (const Case& c : cases) {
    const QString question = UpdateQuestion(c.information);
    // Uses == inside EXPECT_TRUE so that a failure prints the size instead of several megabytes of
    // text.
    EXPECT_TRUE(question == c.shown + closing) << c.name << ": " << question.size() << " characters";
  }

  // Through the service, as the question box gets it.
  UpdateFixture f;
  f.service.reply = exampleReply("3.8", f.service.installerUrl());
  // Puts the 3 MB information into a full reply, so the cut is checked on the text the question
  // box actually receives.
  f.service.reply.replace(kInformation, cases[0].information);
  auto dialog = f.openDialog();
  f.dialogs.queueAnswer(ui::Answer::No);
  f.child<QPushButton>(dialog.get(), "btnCheck")->click();
  ASSERT_EQ(f.dialogs.shown().size(), 1);
  EXPECT_TRUE(f.dialogs.shown()[0].text == cases[0].shown + closing) << f.dialogs.shown()[0].text.size();
  EXPECT_EQ(f.dialogs.shown()[0].title, "Ny versjon tilgjengelig!");
}

TEST(UpdateDialog, NoOrACancelledSaveDialogChangesNothingButTheLastCheck) {
  UpdateFixture f;
  f.service.reply = exampleReply("3.8", f.service.installerUrl());
  auto dialog = f.openDialog();
  // Answering No shows the Yes/No question and nothing more.
  f.dialogs.queueAnswer(ui::Answer::No);
  f.child<QPushButton>(dialog.get(), "btnCheck")->click();
  ASSERT_EQ(f.dialogs.shown().size(), 1);
  EXPECT_EQ(f.dialogs.shown()[0].text, kQuestion);
  EXPECT_EQ(f.dialogs.shown()[0].title, "Ny versjon tilgjengelig!");
  EXPECT_EQ(f.dialogs.shown()[0].icon, ui::Icon::Question);
  EXPECT_EQ(f.dialogs.shown()[0].buttons, ui::Buttons::YesNo);

  f.dialogs.clear();
  f.dialogs.queueAnswer(ui::Answer::Yes);
  // Answering Yes opens the save dialog, which is then cancelled. The dialog proposes the
  // versioned installer name in the install folder with an .exe filter.
  f.dialogs.queueFile(std::nullopt);
  f.child<QPushButton>(dialog.get(), "btnCheck")->click();
  ASSERT_EQ(f.dialogs.shown().size(), 2);
  const ui::FileDialogSpec& save = f.dialogs.shown()[1].file;
  EXPECT_EQ(save.fileName, "fakt_oppdatering_v3_8.exe");
  EXPECT_EQ(save.folder, f.machine.path(devared_test::kInstallFolder));
  EXPECT_EQ(save.filter, "exe fil|*.exe");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(f.child<QWidget>(dialog.get(), "pnlDownload")->isVisible());
  EXPECT_TRUE(f.opened.isEmpty());
  // No request for an .exe reached the server, so nothing was downloaded before a file was chosen.
  for (const auto& r : f.service.server.requests()) EXPECT_FALSE(r.path.endsWith(".exe"));
}

TEST(UpdateDialog, TheDownloadedInstallerIsByteIdenticalStartedAndEndsTheDialogWith2000) {
  UpdateFixture f;
  // 300 KB of bytes from a fixed seed, so the content is the same on every run and a byte-for-byte
  // comparison is meaningful.
  f.service.installer = QByteArray(300 * 1024, Qt::Uninitialized);
  QRandomGenerator gen(3);
  for (char& c : f.service.installer) c = static_cast<char>(gen.bounded(256));
  f.service.reply = exampleReply("3.7.0.64", f.service.installerUrl());
  // The target already holds an older file, which the download must replace.
  const QString target = f.machine.writeFile("nedlast/fakt_oppdatering_v3_7_0_64.exe", "en gammel fil");

  auto dialog = f.openDialog();
  f.dialogs.queueAnswer(ui::Answer::Yes);
  f.dialogs.queueFile(target);
  f.child<QPushButton>(dialog.get(), "btnCheck")->click();
  EXPECT_EQ(f.dialogs.shown()[1].file.fileName, "fakt_oppdatering_v3_7_0_64.exe");
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), f.service.installer);
  EXPECT_EQ(f.opened, target);
  // Opening the saved installer ends the dialog with kInstallerStarted and hides it.
  EXPECT_EQ(dialog->result(), kInstallerStarted);
  EXPECT_FALSE(dialog->isVisible());
  auto* bar = f.child<QProgressBar>(dialog.get(), "pbDownload");
  // The progress bar's maximum is the installer's size, and the bar ends full.
  EXPECT_EQ(bar->maximum(), f.service.installer.size());
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(UpdateDialog, AFailedDownloadSaysWhyStartsNothingAndKeepsTheDialog) {
  struct Case {
    const char* name;
    QString address;  // below the service's host
    QString reason;   // the message's end; "" for any
  };
  // Covers a missing file, a body cut off after 1 MB of 2 MB, and an unreachable server. Only the
  // 404 case has a fixed reason at the end of the message.
  const Case cases[] = {
      {"missing", "/filer/mangler.exe", "HTTP 404 Not Found"},
      {"cut off half-way", "/filer/halv.exe", ""},
      {"no server", "", ""},
  };
  for (const Case& c : cases) {
    UpdateFixture f;
    HttpAnswer cut{200, "OK", "application/octet-stream", {}};
    cut.streamed = 2 << 20;
    cut.cutAfter = 1 << 20;
    // Added for every case, but only "cut off half-way" requests this path.
    f.service.server.route("/filer/halv.exe", cut);
    const QString address = c.address.isEmpty() ? LocalHttpServer::deadUrl("/f.exe").toString()
                                                : f.service.server.url(c.address).toString();
    f.service.reply = exampleReply("3.8", address);
    auto dialog = f.openDialog();
    f.dialogs.queueAnswer(ui::Answer::Yes);
    f.dialogs.queueFile(f.machine.path("fakt_oppdatering_v3_8.exe"));
    f.child<QPushButton>(dialog.get(), "btnCheck")->click();
    EXPECT_TRUE(f.dialogs.lastText().startsWith("Klarte ikke å laste ned filen pga.:" + c.reason))
        << c.name << ": " << f.dialogs.lastText().toStdString();
    EXPECT_TRUE(f.opened.isEmpty()) << c.name;
    // Neither the file nor a part of it is left.
    EXPECT_EQ(QDir(f.machine.path("")).entryList({"fakt_oppdatering*"}, QDir::Files), QStringList{}) << c.name;
    EXPECT_TRUE(dialog->isVisible()) << c.name;
    EXPECT_TRUE(f.child<QWidget>(dialog.get(), "pnlDownload")->isVisible()) << c.name;
    EXPECT_FALSE(f.child<QWidget>(dialog.get(), "lblInformasjon")->isVisible()) << c.name;
    // The bar stands still: a bar without a range is a busy animation that would run on for ever.
    auto* bar = f.child<QProgressBar>(dialog.get(), "pbDownload");
    EXPECT_LT(bar->minimum(), bar->maximum()) << c.name;
    // A failed download ends nothing: the result stays 0, and the download panel stays visible
    // with the information label hidden.
    EXPECT_EQ(dialog->result(), 0) << c.name;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.name;
  }
}

TEST(UpdateDialog, AnInstallerTheDesktopCannotOpenKeepsDevaredRunning) {
  UpdateFixture f;
  f.service.installer = "MZ";
  f.service.reply = exampleReply("3.8", f.service.installerUrl());
  // The desktop refuses to open the file; the fixture's destructor resets this handler.
  ui::setShellOpenHandlerForTesting([](const QString&) { return false; });
  auto dialog = f.openDialog();
  f.dialogs.queueAnswer(ui::Answer::Yes);
  f.dialogs.queueFile(f.machine.path("inst.exe"));
  f.child<QPushButton>(dialog.get(), "btnCheck")->click();
  EXPECT_TRUE(f.dialogs.lastText().startsWith("Klarte ikke å starte ")) << f.dialogs.lastText().toStdString();
  // The downloaded file is kept, and the dialog stays open with a message instead of ending with
  // kInstallerStarted.
  EXPECT_TRUE(QFileInfo::exists(f.machine.path("inst.exe")));
  EXPECT_TRUE(dialog->isVisible());
}
