/*
 * Tests the SOAP helpers: building an envelope, reading a response's result or fault, refusing
 * malformed or deeply nested replies, posting a call to a local server, and finding a port's SOAP
 * 1.1 address in a WSDL. The envelope and fault helpers build SOAP 1.1 replies, so each test can
 * feed text straight to the parser or serve it over HTTP.
 */
#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "platform/net/soap.h"
#include "tests/fixtures/local_http_server.h"

using fixtures::HttpAnswer;
using fixtures::LocalHttpServer;

namespace {

const QString kNs = QStringLiteral("http://tjenester.example.no/TavlundWS/");

QByteArray envelope(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>" +
         body + "</soap:Body></soap:Envelope>";
}

// A server fault with the given string and an empty detail element.
QByteArray fault(const QByteArray& text) {
  return envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + text +
                  "</faultstring><detail /></soap:Fault>");
}

}  // namespace

TEST(NetSoap, EnvelopeHoldsTheOperationInItsNamespaceWithEscapedParameters) {
  // The parameter holds markup characters and a non-ASCII letter, so reading it back unchanged
  // shows the builder escapes it; the empty one must still appear as an element.
  const QByteArray xml = net::soapEnvelope({kNs, "FaktChkProgUpdate", {{"SystemVersion", "11 <&> æ"}, {"B", ""}}});
  QXmlStreamReader r(xml);
  ASSERT_TRUE(r.readNextStartElement());
  EXPECT_EQ(r.name(), u"Envelope");
  EXPECT_EQ(r.namespaceUri(), u"http://schemas.xmlsoap.org/soap/envelope/");
  ASSERT_TRUE(r.readNextStartElement());
  EXPECT_EQ(r.name(), u"Body");
  ASSERT_TRUE(r.readNextStartElement());
  EXPECT_EQ(r.name(), u"FaktChkProgUpdate");
  EXPECT_EQ(r.namespaceUri(), kNs);
  ASSERT_TRUE(r.readNextStartElement());
  EXPECT_EQ(r.name(), u"SystemVersion");
  EXPECT_EQ(r.namespaceUri(), kNs);
  EXPECT_EQ(r.readElementText(), u"11 <&> æ");
  ASSERT_TRUE(r.readNextStartElement());
  EXPECT_EQ(r.name(), u"B");
  EXPECT_EQ(r.readElementText(), u"");
  EXPECT_FALSE(r.readNextStartElement());
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
}

TEST(NetSoap, ResultIsTheResponsesFirstChildTextAndAFaultOrNonsenseIsAnError) {
  struct Case {
    const char* name;
    QByteArray answer;
    QString result;
  };
  // Entities are decoded and CR LF becomes LF as XML parsing requires; an empty or missing result
  // element gives an empty string; a header is skipped, and the result child is taken whatever its
  // name or prefix.
  const Case cases[] = {
      {"text",
       envelope("<FaktChkProgUpdateResponse xmlns=\"x\"><FaktChkProgUpdateResult>a &lt;br&gt; b\r\nc"
                "</FaktChkProgUpdateResult></FaktChkProgUpdateResponse>"),
       "a <br> b\nc"},
      {"empty element",
       envelope("<FaktChkProgUpdateResponse xmlns=\"x\"><FaktChkProgUpdateResult /></FaktChkProgUpdateResponse>"), ""},
      {"no result element", envelope("<FaktChkProgUpdateResponse xmlns=\"x\" />"), ""},
      {"with a header",
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header><h>1</h></s:Header>"
       "<s:Body><m:FaktChkProgUpdateResponse xmlns:m=\"x\"><m:R>3.8</m:R></m:FaktChkProgUpdateResponse>"
       "</s:Body></s:Envelope>",
       "3.8"},
  };
  for (const Case& c : cases) EXPECT_EQ(net::soapResult(c.answer, "FaktChkProgUpdate"), c.result) << c.name;

  try {
    net::soapResult(fault("Server was unable to process request. &gt; feil"), "FaktChkProgUpdate");
    FAIL() << "a fault is no result";
  } catch (const net::SoapFault& f) {
    // The fault string comes back with its entity decoded, and the fault code is kept beside it.
    EXPECT_STREQ(f.what(), "Server was unable to process request. > feil");
    EXPECT_EQ(f.code, "soap:Server");
  }
  // Non-SOAP text, an empty reply, a response for another operation and a document cut off
  // mid-element are all failures, not empty results.
  EXPECT_THROW(net::soapResult("<html>Service Unavailable</html>", "FaktChkProgUpdate"), net::NetError);
  EXPECT_THROW(net::soapResult("", "FaktChkProgUpdate"), net::NetError);
  EXPECT_THROW(net::soapResult(envelope("<AnnenResponse />"), "FaktChkProgUpdate"), net::NetError);
  EXPECT_THROW(net::soapResult(envelope("<FaktChkProgUpdateResponse><R>avbrutt"), "FaktChkProgUpdate"), net::NetError);
}

TEST(NetSoap, AResultOrFaultNestedThousandsDeepIsRefusedAsNoAnswer) {
  // Element text is read without recursion; nesting beyond any real answer is refused.
  const auto nested = [](int depth) {
    // At depth 1,000,000 this is 7,000,001 bytes: three per opening tag, four per closing tag, and
    // the x.
    return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
  };
  // Both depths go far past the 900 levels accepted below, in the result and in the fault string
  // alike.
  for (const int depth : {100000, 1000000}) {
    const QByteArray inResult = envelope("<FaktChkProgUpdateResponse><FaktChkProgUpdateResult>" + nested(depth) +
                                         "</FaktChkProgUpdateResult></FaktChkProgUpdateResponse>");
    EXPECT_THROW(net::soapResult(inResult, "FaktChkProgUpdate"), net::NetError) << depth;
    EXPECT_THROW(net::soapResult(fault(nested(depth)), "FaktChkProgUpdate"), net::NetError) << depth;
  }
  // Shallow markup inside the result is still read as its text.
  EXPECT_EQ(
      net::soapResult(envelope("<FaktChkProgUpdateResponse><R>a<b>b<c>c</c></b>d</R></FaktChkProgUpdateResponse>"),
                      "FaktChkProgUpdate"),
      "abcd");
  // Nine hundred levels are still accepted, so the refusal lies somewhere between that and
  // 100,000.
  EXPECT_EQ(
      net::soapResult(envelope("<FaktChkProgUpdateResponse><R>" + nested(900) + "</R></FaktChkProgUpdateResponse>"),
                      "FaktChkProgUpdate"),
      "x");
}

TEST(NetSoap, InvokePostsTheEnvelopeWithItsActionAndReadsFaults) {
  LocalHttpServer server;
  server.route("/TavlundWS/Service.asmx", [](const fixtures::HttpRequest& r) {
    // A request whose body holds this word in its parameter gets a 500 carrying a fault, the
    // server side of the fault path.
    if (r.body.contains("feil"))
      return HttpAnswer{500, "Internal Server Error", "text/xml; charset=utf-8", fault("Nei")};
    return HttpAnswer{200, "OK", "text/xml; charset=utf-8",
                      envelope("<FaktChkProgUpdateResponse><FaktChkProgUpdateResult>ok</FaktChkProgUpdateResult>"
                               "</FaktChkProgUpdateResponse>")};
  });
  const QUrl url = server.url("/TavlundWS/Service.asmx");
  EXPECT_EQ(net::soapInvoke(url, kNs + "FaktChkProgUpdate", {kNs, "FaktChkProgUpdate", {{"SystemVersion", "11"}}}),
            "ok");
  const auto& request = server.requests().back();
  EXPECT_EQ(request.method, "POST");
  // The action travels quoted in the SOAPAction header, which is looked up in lower case.
  EXPECT_EQ(request.headers.value("soapaction"), "\"" + kNs.toUtf8() + "FaktChkProgUpdate\"");
  EXPECT_EQ(request.headers.value("content-type"), "text/xml; charset=utf-8");
  EXPECT_TRUE(request.body.contains("<SystemVersion>11</SystemVersion>")) << request.body.constData();

  // A 500 reply carrying a fault raises SoapFault rather than a plain network error.
  EXPECT_THROW(net::soapInvoke(url, "a", {kNs, "FaktChkProgUpdate", {{"SystemVersion", "feil"}}}), net::SoapFault);
  // An unrouted path gives a 404 without an envelope; that, and a refused connection, are both
  // network errors.
  EXPECT_THROW(net::soapInvoke(server.url("/annet.asmx"), "a", {kNs, "FaktChkProgUpdate", {}}), net::NetError);
  EXPECT_THROW(net::soapInvoke(LocalHttpServer::deadUrl("/s"), "a", {kNs, "FaktChkProgUpdate", {}}), net::NetError);
}

TEST(NetSoap, WsdlGivesTheSoap11AddressOfTheNamedPort) {
  const QByteArray wsdl =
      "<?xml version=\"1.0\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
      "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\">"
      "<wsdl:service name=\"Annen\"><wsdl:port name=\"ServiceSoap\"><soap:address location=\"http://feil/1\" />"
      "</wsdl:port></wsdl:service>"
      "<wsdl:service name=\"Service\">"
      "<wsdl:port name=\"ServiceSoap12\"><soap12:address location=\"http://feil/2\" /></wsdl:port>"
      "<wsdl:port name=\"ServiceSoap\"><soap:address location=\"https://vert.example.no/TavlundWS/Service.asmx\" />"
      "</wsdl:port></wsdl:service></wsdl:definitions>";
  // The decoy service lists a port of the same name, and the right service also has a SOAP 1.2
  // port, so only the service name and the SOAP 1.1 binding together pick the address.
  EXPECT_EQ(net::wsdlServiceAddress(wsdl, "Service", "ServiceSoap"),
            QUrl("https://vert.example.no/TavlundWS/Service.asmx"));
  // A missing port, or a reply that is no WSDL at all, is a failure rather than an empty address.
  EXPECT_THROW(net::wsdlServiceAddress(wsdl, "Service", "Mangler"), net::NetError);
  EXPECT_THROW(net::wsdlServiceAddress("<html>404</html>", "Service", "ServiceSoap"), net::NetError);
}
