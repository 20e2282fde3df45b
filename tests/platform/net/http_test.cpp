/*
 * Exercises the HTTP client against a local test server: the headers and bodies that get and post
 * send, status handling, downloads that leave nothing behind when they fail, progress reports,
 * memory ceilings for large replies, TLS trust, and the per-byte and whole-request time limits.
 * Each test starts its own server and temporary folder; the one process-wide state touched is the
 * TLS default, which the HTTPS test sets and restores.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "platform/net/http.h"
#include "tests/fixtures/local_http_server.h"
#include "tests/fixtures/peak_memory.h"

using fixtures::HttpAnswer;
using fixtures::LocalHttpServer;

namespace {

QByteArray randomBytes(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // A fixed seed gives the same bytes on every run, so a failing comparison repeats.
  QRandomGenerator generator(29);
  for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
  return bytes;
}

QByteArray contents(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// This process's open files in a folder, as /proc/self/fd links.
QStringList openFilesIn(const QString& folder) {
  QStringList out;
  const QDir fds("/proc/self/fd");
  // Reads /proc, so it works only on Linux; the trailing slash keeps a sibling folder whose name
  // starts with the same text from matching.
  for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(folder + "/")) out << fds.filePath(fd);
  return out;
}

}  // namespace

TEST(NetHttp, GetAndPostCarryTheirHeadersAndGiveStatusAndBody) {
  LocalHttpServer server;
  server.route("/side", HttpAnswer{200, "OK", "text/plain", "svar"});
  server.route("/mottak", [](const fixtures::HttpRequest& r) {
    return HttpAnswer{201, "Created", "text/plain", r.body};
  });

  net::RequestOptions options;
  options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
  options.accept = "text/html, */*";
  options.headers.append({QByteArray("X-Ekstra"), QByteArray("1")});
  const net::Response got = net::get(server.url("/side?a=1"), options);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "svar");
  EXPECT_EQ(got.contentType, "text/plain");

  const net::Response posted = net::post(server.url("/mottak"), "æøå", "text/plain; charset=utf-8");
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(posted.body, "æøå");

  // The server records requests in arrival order, so index 0 is the GET and 1 the POST; header
  // names are looked up in lower case.
  ASSERT_EQ(server.requests().size(), 2);
  const auto& first = server.requests()[0];
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.path, "/side?a=1");
  EXPECT_EQ(first.headers.value("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(first.headers.value("accept"), "text/html, */*");
  EXPECT_EQ(first.headers.value("x-ekstra"), "1");
  EXPECT_EQ(server.requests()[1].method, "POST");
  EXPECT_EQ(server.requests()[1].headers.value("content-type"), "text/plain; charset=utf-8");
}

TEST(NetHttp, AnErrorStatusIsAnAnswerForGetButAFailureForADownload) {
  LocalHttpServer server;
  QTemporaryDir dir;
  // No route is set, so the server answers 404, which get returns as an ordinary response.
  const net::Response missing = net::get(server.url("/borte.exe"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");

  try {
    net::download(server.url("/borte.exe"), dir.filePath("borte.exe"));
    FAIL() << "a 404 must not count as a download";
  } catch (const net::NetError& e) {
    EXPECT_STREQ(e.what(), "HTTP 404 Not Found");
  }
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(NetHttp, ADownloadThatBreaksOffLeavesNeitherTheFileNorItsTemporary) {
  LocalHttpServer server;
  HttpAnswer cut{200, "OK", "application/octet-stream", {}};
  // 3 << 20 is 3,145,728 bytes promised, and 1 << 20 is 1,048,576 sent before the connection is
  // cut.
  cut.streamed = 3 << 20;
  cut.cutAfter = 1 << 20;
  server.route("/halv.exe", cut);
  QTemporaryDir dir;
  qint64 got = 0;
  EXPECT_THROW(
      net::download(server.url("/halv.exe"), dir.filePath("f.exe"), [&](qint64 received, qint64) { got = received; }),
      net::NetError);
  EXPECT_GT(got, 0);  // part of it had come, and was written
  // Bytes reached the disk before the break, so an empty folder shows the partial file was
  // removed, not merely never made.
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(NetHttp, DownloadIsByteIdenticalAndReportsItsProgressUpToTheAnnouncedSize) {
  LocalHttpServer server;
  const QByteArray installer = randomBytes(700 * 1024);
  server.route("/oppdatering.exe", HttpAnswer{200, "OK", "application/octet-stream", installer});
  QTemporaryDir dir;
  const QString file = dir.filePath("oppdatering.exe");

  QList<QPair<qint64, qint64>> steps;
  net::download(server.url("/oppdatering.exe"), file, [&](qint64 received, qint64 total) {
    steps.append({received, total});
  });
  EXPECT_EQ(contents(file), installer);
  ASSERT_FALSE(steps.isEmpty());
  EXPECT_EQ(steps.back().first, installer.size());
  // Every step must report the announced size as its total and a received count no smaller than
  // the one before.
  for (qsizetype i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].second, installer.size()) << i;
    if (i > 0) {
      EXPECT_GE(steps[i].first, steps[i - 1].first) << i;
    }
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"oppdatering.exe"});
}

TEST(NetHttp, ALargeDownloadIsWrittenAsItArrivesWithoutBeingHeldInMemory) {
  // 40 << 20 is 41,943,040 bytes, well beyond the 16 MiB memory ceiling checked below.
  constexpr qint64 kSize = 40 << 20;
  LocalHttpServer server;
  HttpAnswer big{200, "OK", "application/octet-stream", {}};
  big.streamed = kSize;
  big.pauseAt = kSize / 2;  // long enough for the progress to be told
  server.route("/stor.exe", big);
  QTemporaryDir dir;
  const QString file = dir.filePath("stor.exe");
  const fixtures::PeakMemory memory;

  int partsSeen = 0;
  net::download(server.url("/stor.exe"), file, [&](qint64 received, qint64 total) {
    // Reports of nothing or of everything are skipped, so only those made mid-transfer are
    // checked.
    if (received == 0 || received == total) return;
    // Not in its place yet, but as much as has come is in the file open beside it (which may
    // have no name until it is complete).
    ASSERT_FALSE(QFileInfo::exists(file));
    const QStringList beside = openFilesIn(dir.path());
    ASSERT_EQ(beside.size(), 1);
    // The single open file in the folder must already hold every byte reported, showing data is
    // written as it arrives.
    EXPECT_EQ(QFileInfo(beside[0]).size(), received);
    ++partsSeen;
  });
  const qint64 rise = memory.riseKb();
  EXPECT_GT(partsSeen, 0);
  EXPECT_EQ(QFileInfo(file).size(), kSize);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"stor.exe"});
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  saved.seek(kSize - 4096);
  // The server streams a pattern that depends on the offset, so the last 4096 bytes are compared
  // against the pattern at 41,938,944.
  EXPECT_EQ(saved.read(4096), fixtures::patternBytes(kSize - 4096, 4096));
  if (memory.measured()) {
    // 16 * 1024 kB is 16 MiB, under half the 40 MiB body, so the rise cannot cover the body held
    // whole.
    EXPECT_LT(rise, 16 * 1024) << "peak " << rise << " kB above the start";
  }
}

TEST(NetHttp, NoAnswerAndAddressesThatAreNotWebAddressesAreFailures) {
  // A refused connection, non-web schemes and an empty address are all failures, not responses
  // with a status.
  EXPECT_THROW(net::get(LocalHttpServer::deadUrl("/")), net::NetError);
  QTemporaryDir dir;
  EXPECT_THROW(net::download(LocalHttpServer::deadUrl("/x.exe"), dir.filePath("x.exe")), net::NetError);
  EXPECT_THROW(net::get(QUrl("ftp://127.0.0.1/x")), net::NetError);
  EXPECT_THROW(net::get(QUrl("file:///etc/hostname")), net::NetError);
  EXPECT_THROW(net::get(QUrl("")), net::NetError);
}

TEST(NetHttp, HttpsWorksAsHttpAndAnUntrustedCertificateIsRefused) {
  LocalHttpServer server(60000, LocalHttpServer::loopbackTls());
  const QByteArray installer = randomBytes(200 * 1024);
  server.route("/oppdatering.exe", HttpAnswer{200, "OK", "application/octet-stream", installer});
  const QUrl url = server.url("/oppdatering.exe");
  ASSERT_EQ(url.scheme(), "https");

  // Nobody vouches for the test certificate yet.
  QTemporaryDir dir;
  const QString file = dir.filePath("oppdatering.exe");
  EXPECT_THROW(net::download(url, file), net::NetError);
  EXPECT_FALSE(QFileInfo::exists(file));

  const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = before;
  trusting.addCaCertificate(LocalHttpServer::loopbackCertificate());
  // The process-wide TLS default gains the test certificate; it is restored before the checks
  // below, so later tests see the original.
  QSslConfiguration::setDefaultConfiguration(trusting);
  EXPECT_NO_THROW(net::download(url, file));
  const net::Response page = net::get(server.url("/mangler"));
  QSslConfiguration::setDefaultConfiguration(before);
  EXPECT_EQ(contents(file), installer);
  EXPECT_EQ(page.status, 404);
}

TEST(NetHttp, AServerThatNeverAnswersFailsAfterTheTimeout) {
  // A plain server sees a TLS greeting and waits for a request that never comes.
  LocalHttpServer server;
  QUrl url = server.url("/");
  url.setScheme("https");
  net::RequestOptions options;
  options.timeoutMs = 1000;
  // The client waits on a handshake that the plain server never answers, so only the one-second
  // timeout ends the request.
  EXPECT_THROW(net::get(url, options), net::NetError);
}

// A reply is read up to its limit and no further: a larger one fails as soon as it is announced
// or has come that far, without being held whole.
TEST(NetHttp, AReplyLargerThanItsLimitIsAFailureAndIsNotReadWhole) {
  // Builds a streamed answer of the given size, with or without its length announced.
  const auto streamed = [](qint64 size, bool announced) {
    HttpAnswer big{200, "OK", "text/xml", {}};
    big.streamed = size;
    big.announceLength = announced;
    return big;
  };
  // Each case pairs a reply with a limit and whether it must be refused; 1000 bytes under a
  // 1000-byte limit pass, while 1001 fail whether announced or not.
  struct Case {
    const char* name;
    HttpAnswer answer;
    qint64 limit;
    bool refused;
  } cases[] = {
      {"300 MB announced", streamed(300ll << 20, true), net::kMaxReplyBytes, true},
      {"300 MB not announced", streamed(300ll << 20, false), net::kMaxReplyBytes, true},
      {"an error page of 300 MB",
       [&] {
         // An error status is held to the same limit: its 300 MB body is refused too, not read
         // whole.
         HttpAnswer page = streamed(300ll << 20, false);
         page.status = 500;
         return page;
       }(),
       net::kMaxReplyBytes, true},
      {"exactly the limit", streamed(1000, false), 1000, false},
      {"one byte more", streamed(1001, false), 1000, true},
      {"one byte more, announced", streamed(1001, true), 1000, true},
  };
  for (const Case& c : cases) {
    LocalHttpServer server;
    server.route("/svar", c.answer);
    net::RequestOptions options;
    options.maxReplyBytes = c.limit;
    const fixtures::PeakMemory memory;
    for (const bool posted : {false, true}) {
      try {
        const net::Response r = posted ? net::post(server.url("/svar"), "x", "text/plain", options)
                                       : net::get(server.url("/svar"), options);
        EXPECT_FALSE(c.refused) << c.name << " came whole: " << r.body.size();
        // An accepted reply must be the server's pattern from offset 0 up to the limit, whole and
        // unaltered.
        EXPECT_TRUE(r.body == fixtures::patternBytes(0, c.limit)) << c.name;
      } catch (const net::NetError& e) {
        EXPECT_TRUE(c.refused) << c.name << ": " << e.what();
      }
    }
    if (memory.measured()) {
      // 32 MiB is about a tenth of the 300 MB replies, so reading any of them whole would exceed
      // it.
      EXPECT_LT(memory.riseKb(), 32 * 1024) << c.name << ": peak " << memory.riseKb() << " kB above the start";
    }
  }
}

// The time limit of the whole request holds however its bytes come; the limit between bytes alone
// would start again with each of them.
TEST(NetHttp, ARequestEndsAtItsWholeTimeLimitWhileItsReplyTrickles) {
  LocalHttpServer server;
  HttpAnswer slow{200, "OK", "text/xml", QByteArray(300, 'x')};
  slow.trickleMs = 100;  // 30 s for the whole reply
  server.route("/sakte", slow);
  net::RequestOptions options;
  // The 5-second gap limit is never reached, since a byte comes every 100 ms; only the 500 ms
  // whole-request limit can end it.
  options.timeoutMs = 5000;
  options.totalTimeoutMs = 500;
  for (const bool posted : {false, true}) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(
        posted ? net::post(server.url("/sakte"), "x", "text/plain", options) : net::get(server.url("/sakte"), options),
        net::NetError);
    // Ten seconds is far below the 30 s the reply would take, so passing shows the whole-request
    // limit cut it short.
    EXPECT_LT(clock.elapsed(), 10000) << posted;
  }
  // Within its limit a reply comes whole.
  HttpAnswer quick = slow;
  quick.body = "abc";
  quick.trickleMs = 10;
  server.route("/rask", quick);
  EXPECT_EQ(net::get(server.url("/rask"), options).body, "abc");
}
