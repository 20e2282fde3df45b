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

// The largest body get and post take: anyone on the path of a plain-http answer could otherwise
// send one that exhausts memory.
inline constexpr qint64 kMaxReplyBytes = 4 << 20;

struct RequestOptions {
  QByteArray userAgent;
  QByteArray accept;
  Headers headers;        // further request headers
  int timeoutMs = 60000;  // without any data for this long the request fails
  // The whole request fails after this long, however its bytes come (0: no limit): the limit
  // above starts again with every byte, so a reply that trickles in would never end.
  int totalTimeoutMs = 0;
  // get and post: a larger body fails the request as soon as it is announced or read (a download
  // writes its body to disk and has no limit).
  qint64 maxReplyBytes = kMaxReplyBytes;
};

struct Response {
  int status = 0;  // the HTTP status code
  QString reason;  // its reason phrase ("Not Found")
  QByteArray body;
  QByteArray contentType;
  qint64 length = -1;  // the body's length as the server announced it; -1 without one
};

// Bytes so far and the announced size (-1 when the server announced none).
using Progress = std::function<void(qint64 received, qint64 total)>;

// One request; an answer with any HTTP status comes back, only a failure to get one throws (a body
// over the limit, or a request over its whole time, is such a failure).
Response get(const QUrl& url, const RequestOptions& options = {});
Response post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
              const RequestOptions& options = {});

// GET into a file, streamed: the body is written to a temporary beside the file as it arrives and
// takes the file's place only when complete. Any failure (an HTTP status outside 2xx, with the
// status and its reason; a transfer that broke off; a write error) throws NetError and leaves
// neither the file nor the temporary.
void download(const QUrl& url, const QString& file, const Progress& progress = {}, const RequestOptions& options = {});

}  // namespace net
