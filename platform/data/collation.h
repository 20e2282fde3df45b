#pragma once
// Norwegian case-insensitive text order: A..Z, then Æ, Ø, Å; "Ja" equals "ja".
// Every SQLite connection of both programs registers it under its own name and overrides like().
#include <QStringView>

struct sqlite3;

namespace data {

// The name under which every connection registers the Norwegian comparison.
inline constexpr char kNorwegianCollation[] = "NORWEGIAN";

// <0, 0, >0. Letters compare without case; accents sort right after their base letter.
int compareNorwegian(QStringView a, QStringView b);
// SQL LIKE with % and _, compared as compareNorwegian does; escape 0 for none.
bool likeNorwegian(QStringView pattern, QStringView text, char16_t escape = 0);
// Registers the collation kNorwegianCollation and replaces like() on this connection. SQLite's own
// NOCASE stays as it is: a stock tool must read the file's indexes as this program does.
void registerNorwegianCollation(sqlite3* db);
// A file written when the Norwegian comparison was registered as NOCASE: its declarations become
// kNorwegianCollation and its indexes are rebuilt, in the open transaction or its own. Checked
// with integrity_check afterwards. False when nothing was declared NOCASE.
bool adoptNorwegianCollation(sqlite3* db);

}  // namespace data
