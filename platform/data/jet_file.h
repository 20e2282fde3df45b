#pragma once
// Access (Jet 3/4) database files read without Windows: every row of one table, read-only,
// through the mdbtools library.
#include <QString>

#include "platform/data/connection.h"

namespace data {

// Whether the file begins like a Jet database ("Standard Jet DB" at offset 4).
bool isJetFile(const QString& path);

// Every row of a table (name matched without case) in the file's order. Numbers come as double,
// texts and dates (ISO "yyyy-MM-dd HH:mm:ss") as text, an empty value as null. DbError when the
// file is no Jet database or has no such table.
ResultSet readJetTable(const QString& path, const QString& table);

}  // namespace data
