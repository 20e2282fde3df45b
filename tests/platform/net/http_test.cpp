#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSslConfiguration>

#include "platform/net/http.h"
#include "tests/fixtures/local_http_server.h"

using fixtures::HttpAnswer;
using fixtures::LocalHttpServer;

namespace {

QByteArray randomBytes(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(29);
  for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
  return bytes;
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
  const net::Response missing = net::get(server.url("/borte.exe"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");

  try {
    net::download(server.url("/borte.exe"));
    FAIL() << "a 404 must not count as a download";
  } catch (const net::NetError& e) {
    EXPECT_STREQ(e.what(), "HTTP 404 Not Found");
  }
}

TEST(NetHttp, DownloadIsByteIdenticalAndReportsItsProgressUpToTheAnnouncedSize) {
  LocalHttpServer server;
  const QByteArray installer = randomBytes(700 * 1024);
  server.route("/oppdatering.exe", HttpAnswer{200, "OK", "application/octet-stream", installer});

  QList<QPair<qint64, qint64>> steps;
  const QByteArray got = net::download(server.url("/oppdatering.exe"), [&](qint64 received, qint64 total) {
    steps.append({received, total});
  });
  EXPECT_EQ(got, installer);
  ASSERT_FALSE(steps.isEmpty());
  EXPECT_EQ(steps.back().first, installer.size());
  for (qsizetype i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].second, installer.size()) << i;
    if (i > 0) {
      EXPECT_GE(steps[i].first, steps[i - 1].first) << i;
    }
  }
}

TEST(NetHttp, NoAnswerAndAddressesThatAreNotWebAddressesAreFailures) {
  EXPECT_THROW(net::get(LocalHttpServer::deadUrl("/")), net::NetError);
  EXPECT_THROW(net::download(LocalHttpServer::deadUrl("/x.exe")), net::NetError);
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
  EXPECT_THROW(net::download(url), net::NetError);

  const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = before;
  trusting.addCaCertificate(LocalHttpServer::loopbackCertificate());
  QSslConfiguration::setDefaultConfiguration(trusting);
  QByteArray got;
  EXPECT_NO_THROW(got = net::download(url));
  const net::Response page = net::get(server.url("/mangler"));
  QSslConfiguration::setDefaultConfiguration(before);
  EXPECT_EQ(got, installer);
  EXPECT_EQ(page.status, 404);
}

TEST(NetHttp, AServerThatNeverAnswersFailsAfterTheTimeout) {
  // A plain server sees a TLS greeting and waits for a request that never comes.
  LocalHttpServer server;
  QUrl url = server.url("/");
  url.setScheme("https");
  net::RequestOptions options;
  options.timeoutMs = 1000;
  EXPECT_THROW(net::get(url, options), net::NetError);
}
