#include "platform/net/http.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <memory>

#include "platform/ui/wait_cursor.h"

namespace net {

namespace {

constexpr qint64 kReadChunk = 1 << 20;

// The body's length as the server announced it; -1 without one. A compressed body comes
// unpacked, and its announced length is not the body's.
qint64 announcedLength(const QNetworkReply& reply) {
  const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
  return length.isValid() && !reply.hasRawHeader("Content-Encoding") ? length.toLongLong() : -1;
}

QNetworkRequest makeRequest(const QUrl& url, const RequestOptions& options) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
    throw NetError(QStringLiteral("Ugyldig adresse: %1").arg(url.toString()));
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(options.timeoutMs);
  if (!options.userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
  if (!options.accept.isEmpty()) request.setRawHeader("Accept", options.accept);
  for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);
  return request;
}

using Start = std::function<QNetworkReply*(QNetworkAccessManager&)>;
// Takes the body as it arrives (the status is known by then); a text it answers ends the request
// with that reason.
using Receive = std::function<QString(QNetworkReply&)>;

// Runs the request to its end in a local loop; the reply is finished when this returns.
Response run(const Start& start, const RequestOptions& options, const Progress& progress, const Receive& receive) {
  ui::WaitCursor wait;
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(start(manager));
  QEventLoop loop;
  QString stopped;  // why this side ended the reply
  const auto stop = [&](const QString& why) {
    if (!stopped.isEmpty() || why.isEmpty()) return;
    stopped = why;
    reply->abort();
  };
  const auto take = [&] {
    if (stopped.isEmpty()) stop(receive(*reply));
  };
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (progress) QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, progress);
  // The reply then holds no more than this before it stops reading from the network.
  reply->setReadBufferSize(kReadChunk);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
  QTimer whole;
  if (options.totalTimeoutMs > 0) {
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &loop, [&] {
      stop(QStringLiteral("Svaret kom ikke innen %1 sekunder").arg(options.totalTimeoutMs / 1000.0));
    });
    whole.start(options.totalTimeoutMs);
  }
  // A reply that ended before the loop started has sent its signal already.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (reply->bytesAvailable() > 0) take();
  if (!stopped.isEmpty()) throw NetError(stopped);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP error status still carries an answer (a SOAP fault, a 404 page): only a failure
  // without a status, or a transfer that broke off (codes below 100), is no answer.
  const QNetworkReply::NetworkError error = reply->error();
  if (error != QNetworkReply::NoError && (!status.isValid() || error < 100)) throw NetError(reply->errorString());
  Response response;
  response.status = status.toInt();
  response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  response.length = announcedLength(*reply);
  return response;
}

// get and post keep the body, up to the limit.
Response runKept(const Start& start, const RequestOptions& options) {
  QByteArray body;
  Response response = run(start, options, {}, [&](QNetworkReply& reply) {
    const qint64 announced = announcedLength(reply);
    if (announced > options.maxReplyBytes || body.size() + reply.bytesAvailable() > options.maxReplyBytes)
      return QStringLiteral("Svaret er større enn %1 byte").arg(options.maxReplyBytes);
    body += reply.readAll();
    return QString();
  });
  response.body = std::move(body);
  return response;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

Response get(const QUrl& url, const RequestOptions& options) {
  const QNetworkRequest request = makeRequest(url, options);
  return runKept([&](QNetworkAccessManager& m) { return m.get(request); }, options);
}

Response post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, const RequestOptions& options) {
  QNetworkRequest request = makeRequest(url, options);
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  return runKept([&](QNetworkAccessManager& m) { return m.post(request, body); }, options);
}

void download(const QUrl& url, const QString& file, const Progress& progress, const RequestOptions& options) {
  const QNetworkRequest request = makeRequest(url, options);
  // Written beside the file and put in its place only when whole; dropped on any failure.
  QSaveFile out(file);
  qint64 written = 0;
  const auto receive = [&](QNetworkReply& reply) {
    const QByteArray piece = reply.readAll();
    if (!isSuccess(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
      return QString();  // an error page is no file
    if ((!out.isOpen() && !out.open(QIODevice::WriteOnly)) || out.write(piece) != piece.size() || !out.flush())
      return out.errorString();
    written += piece.size();
    return QString();
  };
  const Response response = run([&](QNetworkAccessManager& m) { return m.get(request); }, options, progress, receive);
  if (!isSuccess(response.status))
    throw NetError(QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason).trimmed());
  // A connection closed early can end a reply without an error of its own.
  if (response.length >= 0 && written != response.length)
    throw NetError(QStringLiteral("Nedlastingen stoppet etter %1 av %2 byte").arg(written).arg(response.length));
  if ((!out.isOpen() && !out.open(QIODevice::WriteOnly)) || !out.commit()) throw NetError(out.errorString());
}

}  // namespace net
