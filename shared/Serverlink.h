#pragma once
// The shared library's one way to the SQL Server stand-in (not part of the library's API).
#include <QString>
#include <memory>

#include "platform/data/connection.h"

namespace serverlink {

// Opens a connection on an OLE DB connection string; data::DbError when it does not open.
// The stand-in answers at once, so there is no time-out to wait for.
std::unique_ptr<data::Connection> open(const QString& connectionString);

// Starts (or leaves running) a local instance; false when there is no such instance.
bool startInstance(const QString& instance);

// Registers a database file with the server under the given name; throws on failure.
void attachDatabase(const QString& masterConnectionString, const QString& database, const QString& dataFile);

}  // namespace serverlink
