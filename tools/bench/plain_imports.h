#pragma once
/* The yardsticks of the import benchmarks: the same files stored as the same rows by plain C over
   SQLite's C API (stdio, iconv, one transaction, one prepared INSERT bound field by field), no Qt
   and no project code. Both answer the rows stored, -1 when the file is refused. */
#include <sqlite3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A customer file (Windows-1252, ";"-separated, eleven fields) into Kunde. */
int plain_kundeimport(sqlite3* db, const char* path, int bedrift_id);

/* A postal-code file (Windows-1252, TAB-separated, a version line first) replacing Poststed, the
   version line stored in [system]. */
int plain_postnummer(sqlite3* db, const char* path);

#ifdef __cplusplus
}
#endif
