#pragma once
// Access (Jet 3/4) database files read without Windows: every row of one table, read-only,
// through the mdbtools library.
//
// That library is not ours, and a damaged file can make it loop, eat memory or crash. So it runs
// only in the reader program beside this one ("tljetreader"), under a limit of 10 seconds and
// 512 MB; whatever goes wrong there (its own error, a crash, a limit, an answer that makes no
// sense) comes back here as a DbError with the reader's message.
#include <QString>

#include "platform/data/connection.h"

namespace data {

// Whether the file begins like a Jet database ("Standard Jet DB" at offset 4).
bool isJetFile(const QString& path);

// Opens the file and reads its list of tables; DbError when the file is no Jet database or that
// fails.
void openJetFile(const QString& path);

// Every row of a table (name matched without case) in the file's order. Numbers come as double,
// texts and dates (ISO "yyyy-MM-dd HH:mm:ss") as text, an empty value as null. DbError when the
// file is no Jet database or has no such table.
ResultSet readJetTable(const QString& path, const QString& table);

// The reader program's work: "tljetreader FILE [TABLE]" answers on its standard output.
int jetReaderMain(int argc, char** argv);

}  // namespace data
