#pragma once
// Norwegian case-insensitive text order: A..Z, then Æ, Ø, Å; "Ja" equals "ja".
// Every SQLite connection of both programs registers it in place of NOCASE and like().
#include <QStringView>

struct sqlite3;

namespace data {

// The name under which every connection registers the Norwegian comparison.
inline constexpr char kNorwegianCollation[] = "NORWEGIAN";

// <0, 0, >0. Letters compare without case; accents sort right after their base letter.
int compareNorwegian(QStringView a, QStringView b);
// SQL LIKE with % and _, compared as compareNorwegian does; escape 0 for none.
bool likeNorwegian(QStringView pattern, QStringView text, char16_t escape = 0);
// Replaces the NOCASE collation and the like() function on this connection.
void registerNorwegianCollation(sqlite3* db);

}  // namespace data
