#pragma once
// Devared's data folder, where its database lies, the one connection, and the key/value table.
#include <QString>
#include <memory>

#include "platform/data/sqlite_connection.h"
#include "shared/Tavlundcommon.h"  // ReadUseLocalDbPath

// The per-user data folder, created with its parents when missing. When it cannot be created
// the user is told "Feil ved oppretting av datamappe. Kan ikke fortsette", a running message
// loop is told to end (exit code 1) and *ok is false: the start-up must end the program.
QString GetDataFolder(bool* ok = nullptr);

// The database path for this start. Without the local-path switch the data folder receives
// "Data2000.mdb" and "Devared.INI" when it lacks them, from the user's virtualised old
// program folder when there is one, else from the templates beside the program; an existing
// file is never replaced. *ok is false when the data folder cannot be created.
QString LocateInvoiceDatabase(bool useLocalDbPath, bool* ok = nullptr);

// The one connection to the invoice database; data::DbError when the file is missing or unusable.
std::unique_ptr<data::SqliteConnection> OpenInvoiceDatabase(const QString& fileName);

// The key/value table `system`: the first row of a key (lowest id) is the one read and written.
// Keys and values of more than 100 characters are refused with data::DbError.
void SetSystemValue(data::Connection& db, const QString& key, const QString& value);
// "" for a key that was never written.
QString GetSystemValue(data::Connection& db, const QString& key);
