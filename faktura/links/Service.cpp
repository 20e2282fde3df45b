/*
 * Finds the update service's host and SOAP namespace in the registry, looking under the current
 * user before the local machine, and falls back to built-in defaults. The WSDL address, the
 * endpoint address and the SOAP actions are all built from these two values. GetServiceSoap
 * returns an HttpServiceSoap bound to an endpoint, which is read from the WSDL when asked. Each of
 * its four operations sends the caller's version as its one parameter, SystemVersion, and every
 * request uses the shared time limit.
 */
#include "faktura/links/Service.h"

#include "platform/machine/registry.h"
#include "platform/net/soap.h"

namespace {

// A value that is missing, blank after trimming, or not a string falls through to the next root
// and then to the fallback. For example, a blank entry for the current user and a host for the
// machine gives the machine's host.
QString settingValue(const char* name, const char* fallback) {
  for (const auto root : {machine::RootKey::CurrentUser, machine::RootKey::LocalMachine}) {
    machine::RegistryKey reg(root);
    if (!reg.openKeyReadOnly(QString::fromLatin1(kServiceSettingsKey))) continue;
    try {
      const QString value = reg.readString(QString::fromLatin1(name)).trimmed();
      if (!value.isEmpty()) return value;
    } catch (const machine::RegistryError&) {
      // a dword is no address: the next place, or the default
    }
  }
  return QString::fromLatin1(fallback);
}

QString withoutTrailingSlash(QString text) {
  while (text.endsWith(u'/')) text.chop(1);
  return text;
}

int& serviceTimeLimitMs() {
  // Read at every request through serviceOptions, so a change applies to calls made after it.
  static int ms = kServiceTimeLimitMs;
  return ms;
}

// Requests of the update service present themselves as the program did.
net::RequestOptions serviceOptions() {
  net::RequestOptions options;
  options.userAgent = "Tavlund Devared";
  options.totalTimeoutMs = serviceTimeLimitMs();
  return options;
}

class HttpServiceSoap : public ServiceSoap {
 public:
  explicit HttpServiceSoap(QUrl address) : address_(std::move(address)) {}
  QString FaktChkProgUpdate(const QString& v) override { return call(QStringLiteral("FaktChkProgUpdate"), v); }
  QString PrisverkChkProgUpdate(const QString& v) override { return call(QStringLiteral("PrisverkChkProgUpdate"), v); }
  QString TLTChkProgUpdate(const QString& v) override { return call(QStringLiteral("TLTChkProgUpdate"), v); }
  QString TavlundLiveChkProgUpdate(const QString& v) override {
    return call(QStringLiteral("TavlundLiveChkProgUpdate"), v);
  }

 private:
  QString call(const QString& operation, const QString& systemVersion) {
    const net::SoapCall soap{ServiceSoapNamespace(), operation, {{QStringLiteral("SystemVersion"), systemVersion}}};
    return net::soapInvoke(address_, ServiceSoapAction(operation), soap, serviceOptions());
  }
  QUrl address_;
};

}  // namespace

// Zero or a negative value restores the default of 60000 ms.
void SetServiceTimeLimitForTesting(int ms) { serviceTimeLimitMs() = ms > 0 ? ms : kServiceTimeLimitMs; }

QString UpdateHost() { return withoutTrailingSlash(settingValue("UpdateHost", kDefaultUpdateHost)); }

QString ServiceSoapNamespace() { return settingValue("UpdateNamespace", kDefaultServiceNamespace); }

// Joined with no separator, so the namespace must end where the operation's name begins; the
// default ends in "/".
QString ServiceSoapAction(const QString& operation) { return ServiceSoapNamespace() + operation; }

QString ServiceWsdlAddress() { return UpdateHost() + QStringLiteral("/TavlundWS/Service.asmx?WSDL"); }

QString ServiceSoapAddress() { return UpdateHost() + QStringLiteral("/TavlundWS/Service.asmx"); }

std::unique_ptr<ServiceSoap> GetServiceSoap(bool useWsdl, const QString& addr) {
  QString address = addr;
  if (address.isEmpty()) address = useWsdl ? ServiceWsdlAddress() : ServiceSoapAddress();
  // No request is made here when the WSDL is not used.
  if (!useWsdl) return std::make_unique<HttpServiceSoap>(QUrl(address));
  const net::Response wsdl = net::get(QUrl(address), serviceOptions());
  // Any status other than 200 throws, for example "HTTP 404 Not Found". The trim drops the
  // trailing space left when the reason is empty.
  if (wsdl.status != 200) throw net::NetError(QStringLiteral("HTTP %1 %2").arg(wsdl.status).arg(wsdl.reason).trimmed());
  // The port's address is resolved against the WSDL's URL, so a relative location becomes absolute
  // on the same host.
  return std::make_unique<HttpServiceSoap>(QUrl(address).resolved(
      net::wsdlServiceAddress(wsdl.body, QStringLiteral("Service"), QStringLiteral("ServiceSoap"))));
}
