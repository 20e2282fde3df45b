#pragma once
// The maker's update service: the SOAP interface ServiceSoap and how to reach it. The update host
// and the namespace are registry values with defaults, so an administrator (or a test) can point
// Devared at another service.
#include <QString>
#include <memory>

// HKCU, else HKLM, "Software\Tavlund\Devared\Settings": "UpdateHost" (scheme, host and port, e.g.
// "https://oppdatering.example.no") and "UpdateNamespace".
inline constexpr const char* kServiceSettingsKey = "Software\\Tavlund\\Devared\\Settings";
inline constexpr const char* kDefaultUpdateHost = "http://oppdatering.grenvik-tavlund.no";
inline constexpr const char* kDefaultServiceNamespace = "http://grenvik-tavlund.no/TavlundWS/";

// Each call of the service (its WSDL, an operation) fails after this long, however its reply
// comes: 60 seconds; tests may shorten it (0 restores it).
inline constexpr int kServiceTimeLimitMs = 60000;
void SetServiceTimeLimitForTesting(int ms);

QString UpdateHost();
QString ServiceSoapNamespace();
// The namespace followed by the operation's name.
QString ServiceSoapAction(const QString& operation);
// The addresses on the update host.
QString ServiceWsdlAddress();  // ".../TavlundWS/Service.asmx?WSDL"
QString ServiceSoapAddress();  // ".../TavlundWS/Service.asmx"

class ServiceSoap {
 public:
  virtual ~ServiceSoap() = default;
  // Each takes the caller's version and answers a text; net::NetError or net::SoapFault on failure.
  virtual QString FaktChkProgUpdate(const QString& SystemVersion) = 0;
  virtual QString PrisverkChkProgUpdate(const QString& SystemVersion) = 0;
  virtual QString TLTChkProgUpdate(const QString& SystemVersion) = 0;
  virtual QString TavlundLiveChkProgUpdate(const QString& SystemVersion) = 0;
};

// The interface at an address; an empty address is the update host's WSDL (useWsdl) or service
// address. With useWsdl the WSDL is read now and its port "ServiceSoap" of service "Service"
// gives the address that is called; a WSDL that cannot be read or lacks the port throws
// net::NetError.
std::unique_ptr<ServiceSoap> GetServiceSoap(bool useWsdl = false, const QString& addr = {});
