#include "platform/net/http.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <memory>

#include "platform/ui/wait_cursor.h"

namespace net {

namespace {

constexpr qint64 kReadChunk = 1 << 20;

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

// Runs the request to its end in a local loop; the reply is finished when this returns. `receive`,
// when given, takes the body as it arrives (the status is known by then); otherwise the body is
// kept whole in the response.
using Start = std::function<QNetworkReply*(QNetworkAccessManager&)>;
using Receive = std::function<void(QNetworkReply&)>;

Response run(const Start& start, const Progress& progress, const Receive& receive = {}) {
  ui::WaitCursor wait;
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(start(manager));
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (progress) QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, progress);
  if (receive) {
    // The reply then holds no more than this before it stops reading from the network.
    reply->setReadBufferSize(kReadChunk);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { receive(*reply); });
  }
  // A reply that ended before the loop started has sent its signal already.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (receive && reply->bytesAvailable() > 0) receive(*reply);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP error status still carries an answer (a SOAP fault, a 404 page): only a failure
  // without a status, or a transfer that broke off (codes below 100), is no answer.
  const QNetworkReply::NetworkError error = reply->error();
  if (error != QNetworkReply::NoError && (!status.isValid() || error < 100)) throw NetError(reply->errorString());
  Response response;
  response.status = status.toInt();
  response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  if (!receive) response.body = reply->readAll();
  response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  // A compressed body comes unpacked, and its announced length is not the body's.
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && !reply->hasRawHeader("Content-Encoding")) response.length = length.toLongLong();
  return response;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

Response get(const QUrl& url, const RequestOptions& options) {
  const QNetworkRequest request = makeRequest(url, options);
  return run([&](QNetworkAccessManager& m) { return m.get(request); }, {});
}

Response post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, const RequestOptions& options) {
  QNetworkRequest request = makeRequest(url, options);
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  return run([&](QNetworkAccessManager& m) { return m.post(request, body); }, {});
}

void download(const QUrl& url, const QString& file, const Progress& progress, const RequestOptions& options) {
  const QNetworkRequest request = makeRequest(url, options);
  // Written beside the file and put in its place only when whole; dropped on any failure.
  QSaveFile out(file);
  QString writeError;
  qint64 written = 0;
  const auto receive = [&](QNetworkReply& reply) {
    const QByteArray piece = reply.readAll();
    if (!writeError.isEmpty() || !isSuccess(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
      return;  // an error page is no file
    if ((!out.isOpen() && !out.open(QIODevice::WriteOnly)) || out.write(piece) != piece.size() || !out.flush()) {
      writeError = out.errorString();
      reply.abort();
    }
    written += piece.size();
  };
  Response response;
  try {
    response = run([&](QNetworkAccessManager& m) { return m.get(request); }, progress, receive);
  } catch (const NetError&) {
    if (writeError.isEmpty()) throw;  // else the reply was cut off here, for the write error below
  }
  if (!writeError.isEmpty()) throw NetError(writeError);
  if (!isSuccess(response.status))
    throw NetError(QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason).trimmed());
  // A connection closed early can end a reply without an error of its own.
  if (response.length >= 0 && written != response.length)
    throw NetError(QStringLiteral("Nedlastingen stoppet etter %1 av %2 byte").arg(written).arg(response.length));
  if ((!out.isOpen() && !out.open(QIODevice::WriteOnly)) || !out.commit()) throw NetError(out.errorString());
}

}  // namespace net
