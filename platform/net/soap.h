#pragma once
// SOAP 1.1 over HTTP in document/literal style: the envelope of a call, the result or fault of
// its answer, and the service address a WSDL gives for a port.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "platform/net/http.h"

namespace net {

// A SOAP fault: the service answered and refused; the message is its fault string.
class SoapFault : public std::runtime_error {
 public:
  SoapFault(const QString& code, const QString& message) : std::runtime_error(message.toStdString()), code(code) {}
  QString code;
};

struct SoapCall {
  QString ns;                                 // the service's namespace URI
  QString operation;                          // "FaktChkProgUpdate"
  QList<QPair<QString, QString>> parameters;  // name and text, in order
};

// The request envelope, UTF-8.
QByteArray soapEnvelope(const SoapCall& call);

// The text of the answer's first result element (the operation's response element's first child;
// "" when the response carries none). SoapFault for a fault, NetError for anything else that is
// not a SOAP answer.
QString soapResult(const QByteArray& answer, const QString& operation);

// Posts the call to the address with the SOAP action `action` and gives its result text.
QString soapInvoke(const QUrl& address, const QString& action, const SoapCall& call,
                   const RequestOptions& options = {});

// The address of port `port` of service `service` in a WSDL document (its soap:address location);
// NetError when the document has none.
QUrl wsdlServiceAddress(const QByteArray& wsdl, const QString& service, const QString& port);

}  // namespace net
