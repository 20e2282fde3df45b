#include "platform/net/soap.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace net {

namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kWsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");

// No real answer nests this deep; anyone on the path of a plain-http answer can send one that does.
constexpr int kMaxDepth = 1000;

// Reads the current element's text, also when it holds elements (their text joined). Qt's own
// reader recurses per level, so a deeply nested answer would overflow the stack: this one loops.
QString elementText(QXmlStreamReader& xml) {
  QString text;
  for (int depth = 1; depth > 0;) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement:
        if (++depth > kMaxDepth) throw NetError(QStringLiteral("SOAP-svaret er nøstet for dypt"));
        break;
      case QXmlStreamReader::EndElement: --depth; break;
      case QXmlStreamReader::Characters:
      case QXmlStreamReader::EntityReference: text += xml.text(); break;
      case QXmlStreamReader::Invalid:
      case QXmlStreamReader::EndDocument: return text;  // the caller sees the error
      default: break;
    }
  }
  return text;
}

QString readFault(QXmlStreamReader& xml) {
  // Inside <Fault>: faultcode and faultstring are unqualified children.
  QString code, text;
  while (xml.readNextStartElement()) {
    if (xml.name() == u"faultcode")
      code = elementText(xml).trimmed();
    else if (xml.name() == u"faultstring")
      text = elementText(xml);
    else
      xml.skipCurrentElement();
  }
  throw SoapFault(code, text.isEmpty() ? code : text);
}

}  // namespace

QByteArray soapEnvelope(const SoapCall& call) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.writeStartDocument();
  xml.writeNamespace(kEnvelopeNs, QStringLiteral("soap"));
  xml.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
  xml.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
  xml.writeDefaultNamespace(call.ns);
  xml.writeStartElement(call.ns, call.operation);
  for (const auto& [name, value] : call.parameters) xml.writeTextElement(call.ns, name, value);
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return out;
}

QString soapResult(const QByteArray& answer, const QString& operation) {
  QXmlStreamReader xml(answer);
  const QString responseName = operation + QStringLiteral("Response");
  if (!xml.readNextStartElement() || xml.name() != u"Envelope" || xml.namespaceUri() != kEnvelopeNs)
    throw NetError(QStringLiteral("Svaret er ikke en SOAP-melding"));
  while (xml.readNextStartElement()) {
    if (xml.name() != u"Body" || xml.namespaceUri() != kEnvelopeNs) {
      xml.skipCurrentElement();  // a Header
      continue;
    }
    while (xml.readNextStartElement()) {
      if (xml.name() == u"Fault" && xml.namespaceUri() == kEnvelopeNs) readFault(xml);
      if (xml.name() != responseName) {
        xml.skipCurrentElement();
        continue;
      }
      // The response's first child is the result; without one the result is empty.
      QString result;
      if (xml.readNextStartElement()) result = elementText(xml);
      // A cut-off answer is no answer, even where its text has begun.
      if (xml.hasError()) break;
      return result;
    }
  }
  if (xml.hasError()) throw NetError(QStringLiteral("Feil i SOAP-svaret: %1").arg(xml.errorString()));
  throw NetError(QStringLiteral("SOAP-svaret mangler %1").arg(responseName));
}

QString soapInvoke(const QUrl& address, const QString& action, const SoapCall& call, const RequestOptions& options) {
  RequestOptions withAction = options;
  withAction.headers.append({"SOAPAction", '"' + action.toUtf8() + '"'});
  const Response response = post(address, soapEnvelope(call), "text/xml; charset=utf-8", withAction);
  // A fault comes with status 500; any other failure status is no SOAP answer.
  if (response.status != 200 && response.status != 500)
    throw NetError(QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason).trimmed());
  return soapResult(response.body, call.operation);
}

QUrl wsdlServiceAddress(const QByteArray& wsdl, const QString& service, const QString& port) {
  QXmlStreamReader xml(wsdl);
  bool inService = false, inPort = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.attributes().value(QStringLiteral("name"));
      if (xml.name() == u"service")
        inService = name == service;
      else if (xml.name() == u"port")
        inPort = inService && name == port;
      else if (inPort && xml.name() == u"address" && xml.namespaceUri() == kWsdlSoapNs)
        return QUrl(xml.attributes().value(QStringLiteral("location")).toString());
    } else if (token == QXmlStreamReader::EndElement) {
      if (xml.name() == u"service") inService = false;
      if (xml.name() == u"port") inPort = false;
    }
  }
  if (xml.hasError()) throw NetError(QStringLiteral("Feil i WSDL: %1").arg(xml.errorString()));
  throw NetError(QStringLiteral("WSDL mangler adressen til %1/%2").arg(service, port));
}

}  // namespace net
