#pragma once
// HTTP and HTTPS requests that block the caller: the request runs in a local event loop that
// repaints but takes no user input, under the hourglass.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>

namespace net {

// A failure to get an answer (no connection, timeout, TLS, an HTTP error status when the caller
// wants a success); the message is for the user.
class NetError : public std::runtime_error {
 public:
  explicit NetError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct RequestOptions {
  QByteArray userAgent;
  QByteArray accept;
  Headers headers;        // further request headers
  int timeoutMs = 60000;  // without any data for this long the request fails
};

struct Response {
  int status = 0;  // the HTTP status code
  QString reason;  // its reason phrase ("Not Found")
  QByteArray body;
  QByteArray contentType;
};

// Bytes so far and the announced size (-1 when the server announced none).
using Progress = std::function<void(qint64 received, qint64 total)>;

// One request; an answer with any HTTP status comes back, only a failure to get one throws.
Response get(const QUrl& url, const RequestOptions& options = {});
Response post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
              const RequestOptions& options = {});

// GET into memory; an HTTP status outside 2xx throws NetError with the status and its reason.
QByteArray download(const QUrl& url, const Progress& progress = {}, const RequestOptions& options = {});

}  // namespace net
