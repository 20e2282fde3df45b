#pragma once
// The shared library's one way to the SQL Server stand-in (not part of the library's API).
#include <QString>
#include <memory>

#include "platform/data/connection.h"

namespace serverlink {

// Opens a connection on an OLE DB connection string; data::DbError when it does not open.
std::unique_ptr<data::Connection> open(const QString& connectionString, int seconds = 15);

enum class StartResult { Started, AlreadyRunning, Failed };
// Starts the instance that "host\instance" names on this computer.
StartResult startInstance(const QString& server, const QString& user, const QString& password, bool winLogon);

// Registers a database file with the server under the given name; throws on failure.
void attachDatabase(const QString& masterConnectionString, const QString& database, const QString& dataFile);

}  // namespace serverlink
