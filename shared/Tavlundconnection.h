#pragma once
// Connection settings of the product family's SQL Server databases, their connection strings,
// the connection test, server names and the repair of a local server.
#include <QString>

// Tavlund Total's settings from "tavlund.ini" in folder (its "Bin" folder); a missing file is
// written from the product family's registry values. Returns the connection string, "" when
// there is none; the out-values are set only with a string (online always).
QString GetTotalConnection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                           QString& password, bool& winLogon, bool repair);
// Devared's way to Tavlund Total's database: the connection string of the settings in Tavlund
// Total's "Bin" folder, untested; "" when there is none. The folder falls back to the program's
// own when Tavlund Total is not installed, so callers that need the product test for it first.
QString GetTotalConnectionString();
// Devared's way to Tavlund Prisverk 2's (Prisverk 1's) database: the connection string of the
// settings in its installation folder, untested; "" when the product is not installed.
QString GetPrisverk2ConnectionString();
QString GetPrisverkConnectionString();
// Tavlund Prisverk's settings from "tlkalk.ini" in its installation folder; version1 picks
// Prisverk 1 ("TLKalk") or 2 ("TLKalk2"). A missing file is written with the start values.
QString ReadPrisverkConnection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                               QString& password, bool& winLogon, bool repair, bool version1);
QString GetPrisverkConnection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                              QString& password, bool& winLogon, bool repair);
QString GetPrisverk2Connection(const QString& folder, bool& online, QString& server, QString& database, QString& user,
                               QString& password, bool& winLogon, bool repair);
// Tavlund Total's values from the product family key; winLogon is kept when the key lacks it.
bool ReadRegistryConnection(QString& server, QString& database, QString& user, QString& password, bool& winLogon);
// Writes section "db" of a connection INI file; false when it cannot be written.
bool WriteConnectionIni(const QString& iniPath, const QString& server, const QString& database, const QString& user,
                        const QString& password, bool winLogon);

// An OLE DB connection string for the SQL Server provider (an empty provider gives "SQLOLEDB.1").
QString BuildConnectionString(const QString& provider, const QString& server, const QString& database,
                              const QString& user, const QString& password, bool winLogon);
QString BuildDefaultConnectionString(const QString& server, const QString& database, const QString& user,
                                     const QString& password, bool winLogon);
// True when a connection on the string opens; showError shows why it did not.
bool TestConnection(const QString& connectionString, int seconds, bool showError);
// True when the host part of "host\instance" is this computer, "(local)" or "127.0.0.1".
bool IsLocalServer(const QString& server);
// The instance part of "host\instance", lower-cased and trimmed; "" without one.
QString GetServerInstanceName(const QString& server);

// Repair of a product's connection to a server on this computer: checks that the server is
// installed, starts it, and attaches the product's database file when the server lacks it.
bool RepairConnection(const QString& server, const QString& database, const QString& user, const QString& password,
                      bool winLogon);
bool IsSqlServerInstalled(const QString& server);
// False only for a server on this computer with no SQL Server registered.
bool CheckSqlServerInstalled(const QString& server, bool quiet);
bool StartSqlServer(const QString& server, const QString& database, const QString& user, const QString& password,
                    bool winLogon, bool showMessages);
bool CanOpenMaster(const QString& server, const QString& database, const QString& user, const QString& password,
                   bool winLogon);
bool DatabaseExists(const QString& server, const QString& database, const QString& user, const QString& password,
                    bool winLogon);
bool AttachDatabase(const QString& dataFile, const QString& server, const QString& database, const QString& user,
                    const QString& password, bool winLogon, bool showWarning);
// "" on success, else the reason in Norwegian.
QString AttachDatabaseFile(const QString& dataFile, const QString& server, const QString& database, const QString& user,
                           const QString& password, bool winLogon);

// The server operations the repair runs, so its decisions can be checked without a server.
class ServerRepairSteps {
 public:
  virtual ~ServerRepairSteps() = default;
  virtual bool isSqlServerInstalled(const QString& server) = 0;
  virtual bool startSqlServer(const QString& server, const QString& database, const QString& user,
                              const QString& password, bool winLogon) = 0;
  virtual bool testConnection(const QString& connectionString, int seconds, bool showError) = 0;
  virtual bool canOpenMaster(const QString& server, const QString& database, const QString& user,
                             const QString& password, bool winLogon) = 0;
  virtual bool databaseExists(const QString& server, const QString& database, const QString& user,
                              const QString& password, bool winLogon) = 0;
  virtual bool attachDatabase(const QString& dataFile, const QString& server, const QString& database,
                              const QString& user, const QString& password, bool winLogon) = 0;
};
bool RepairConnection(const QString& server, const QString& database, const QString& user, const QString& password,
                      bool winLogon, ServerRepairSteps& steps);
