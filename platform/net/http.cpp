#include "platform/net/http.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "platform/ui/wait_cursor.h"

namespace net {

namespace {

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

// Runs the request to its end in a local loop; the reply is finished when this returns.
using Start = std::function<QNetworkReply*(QNetworkAccessManager&)>;

Response run(const Start& start, const Progress& progress) {
  ui::WaitCursor wait;
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(start(manager));
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (progress) QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, progress);
  // A reply that ended before the loop started has sent its signal already.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP error status still carries an answer (a SOAP fault, a 404 page): only a failure
  // without a status is no answer.
  if (reply->error() != QNetworkReply::NoError && !status.isValid()) throw NetError(reply->errorString());
  Response response;
  response.status = status.toInt();
  response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  response.body = reply->readAll();
  response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  return response;
}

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

QByteArray download(const QUrl& url, const Progress& progress, const RequestOptions& options) {
  const QNetworkRequest request = makeRequest(url, options);
  Response response = run([&](QNetworkAccessManager& m) { return m.get(request); }, progress);
  if (response.status < 200 || response.status > 299)
    throw NetError(QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason).trimmed());
  return std::move(response.body);
}

}  // namespace net
