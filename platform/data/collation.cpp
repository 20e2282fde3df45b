/*
 * Implements the Norwegian text order and a LIKE that ignores case, both for SQLite connections,
 * plus a one-time rewrite of a database's schema. compareNorwegian first compares a primary weight
 * for each character and then uses upper-cased code units to break ties. The collation callback
 * takes a byte-wise shortcut when both texts are ASCII. The like() override hands the pattern to a
 * greedy matcher that can backtrack to the last %. adoptNorwegianCollation edits the NOCASE
 * declarations in sqlite_master in place, raises the schema version, rebuilds the affected indexes
 * and runs integrity_check, all inside one transaction.
 */
#include "platform/data/collation.h"

#include <sqlite3.h>
#include <QRegularExpression>
#include <QString>
#include <vector>

#include "platform/data/connection.h"

namespace data {
namespace {

// Primary weight: the upper-case base letter, with Æ Ø Å (and Ä Ö) after Z.
char32_t primary(QChar c) {
  // Case is dropped first. For example, 'ø' becomes 0xD8 and weighs 'Z' + 2, while 'é' becomes 'É'
  // (0xC9) and weighs as 'E' after the decomposition below.
  char16_t u = c.toUpper().unicode();
  switch (u) {
    case 0x00C6:
    case 0x00C4: return U'Z' + 1;  // Æ Ä
    case 0x00D8:
    case 0x00D6: return U'Z' + 2;  // Ø Ö
    case 0x00C5: return U'Z' + 3;  // Å
    default: break;
  }
  // Only Latin letters from 0xC0 up to 0x24F are decomposed. A letter counts as its base letter
  // only when the decomposition starts with an ASCII character.
  if (u >= 0x00C0 && u < 0x0250) {
    const QString d = QChar(u).decomposition();
    if (!d.isEmpty() && d[0].unicode() < 0x80) u = d[0].toUpper().unicode();
  }
  // Digits, punctuation and A–Z keep their codes. Any code at or above 'Z' + 1 moves up by 0x100.
  // So '[' (0x5B) becomes 0x15B and sorts after Å, which weighs 0x5D.
  return u < U'Z' + 1 ? u : u + 0x100;  // keep everything else after the Norwegian letters
}

// Only case is ignored here, not accents: 'é' matches 'É' but does not match 'e'.
bool sameLetter(QChar a, QChar b) { return a == b || a.toUpper() == b.toUpper() || a.toLower() == b.toLower(); }

// Folds only a–z to upper case and otherwise compares bytes, with a shorter prefix first. For
// ASCII text this gives the same order as compareNorwegian. For example, "abc" against "ABD"
// compares C with D and returns -1.
int compareAscii(const unsigned char* a, int na, const unsigned char* b, int nb) {
  const int n = na < nb ? na : nb;
  for (int i = 0; i < n; ++i) {
    int x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

bool isAscii(const unsigned char* s, int n) {
  for (int i = 0; i < n; ++i)
    if (s[i] >= 0x80) return false;
  return true;
}

// SQLite passes lengths in bytes, and the texts are not NUL-terminated. This is why both the ASCII
// check and the conversion use na and nb.
int collate(void*, int na, const void* a, int nb, const void* b) {
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  if (isAscii(pa, na) && isAscii(pb, nb)) return compareAscii(pa, na, pb, nb);
  return compareNorwegian(QString::fromUtf8(reinterpret_cast<const char*>(pa), na),
                          QString::fromUtf8(reinterpret_cast<const char*>(pb), nb));
}

// A NULL value gives a null QString. The text is read with its byte count, so that an embedded NUL
// does not cut it short.
QString textArg(sqlite3_value* v) {
  const auto* t = sqlite3_value_text(v);
  return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : QString();
}

// A pattern of "%" alone, as a search with no text has it.
bool matchesAll(sqlite3_value* pattern) {
  // An empty pattern is not a match-all, because it matches only empty text. The whole pattern
  // must consist of '%' characters.
  const auto* p = sqlite3_value_text(pattern);
  const int n = sqlite3_value_bytes(pattern);
  if (!p || n == 0) return false;
  for (int i = 0; i < n; ++i)
    if (p[i] != '%') return false;
  return true;
}

// For "X LIKE Y", SQLite calls like(Y, X), so argv[0] is the pattern and argv[1] is the text. A
// NULL on either side gives NULL, as SQL's LIKE does.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // Every text matches: no row's text needs reading.
  if (argc == 2 && matchesAll(argv[0])) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  // An escape of 0 means none, which likeStep tests for before any escape handling.
  char16_t escape = 0;
  if (argc == 3) {
    const QString e = textArg(argv[2]);
    // The length is counted in UTF-16 units, so an escape character outside the BMP is refused.
    if (e.size() != 1) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = e[0].unicode();
  }
  sqlite3_result_int(ctx, likeNorwegian(textArg(argv[0]), textArg(argv[1]), escape) ? 1 : 0);
}

// One step of a LIKE pattern: a run of %, one _, or one letter (escaped or not).
struct LikeStep {
  enum Kind { AnyRun, AnyOne, Letter } kind;
  QChar letter;
  qsizetype next;  // where the following step starts
};

// Reads the step that starts at pi. For example, in "a%%_b" the step at 1 is AnyRun with next 3,
// and the step at 3 is AnyOne with next 4.
LikeStep likeStep(QStringView p, qsizetype pi, char16_t escape) {
  const QChar pc = p[pi];
  // An escape character last in the pattern stands for itself.
  if (escape && pc.unicode() == escape && pi + 1 < p.size()) return {LikeStep::Letter, p[pi + 1], pi + 2};
  // A run of several % collapses into one step, so the matcher sets its resume point only once per
  // run.
  if (pc == u'%') {
    qsizetype end = pi + 1;
    while (end < p.size() && p[end] == u'%') ++end;
    return {LikeStep::AnyRun, {}, end};
  }
  if (pc == u'_') return {LikeStep::AnyOne, {}, pi + 1};
  return {LikeStep::Letter, pc, pi + 1};
}

// Greedy match that returns to the last run of % on a mismatch: a later run of % can take any
// text an earlier one would, so no earlier choice needs retrying. Time is text times pattern.
bool likeMatch(QStringView p, QStringView t, char16_t escape) {
  // Trace of "a%c" against "abc". 'a' matches. The % sets resumeP 2 and resumeT 1. 'c' fails on
  // 'b', so matching resumes at pi 2 with ti 2. 'c' then matches 'c' and the text is used up, so
  // the result is true.
  qsizetype pi = 0, ti = 0;
  qsizetype resumeP = -1, resumeT = 0;  // after the last run of %, and the text it has taken so far
  while (ti < t.size()) {
    if (pi < p.size()) {
      const LikeStep s = likeStep(p, pi, escape);
      if (s.kind == LikeStep::AnyRun) {
        pi = resumeP = s.next;
        resumeT = ti;
        continue;
      }
      if (s.kind == LikeStep::AnyOne || sameLetter(s.letter, t[ti])) {
        pi = s.next;
        ++ti;
        continue;
      }
    }
    // A mismatch with no % before it cannot be repaired. Otherwise the last % takes one more
    // character of text and the steps after it are tried again.
    if (resumeP < 0) return false;
    pi = resumeP;
    ti = ++resumeT;
  }
  // The text is used up. Any steps left must all be runs of %, which match nothing. So "ab%"
  // matches "ab" and "ab_" does not.
  while (pi < p.size()) {
    const LikeStep s = likeStep(p, pi, escape);
    if (s.kind != LikeStep::AnyRun) return false;
    pi = s.next;
  }
  return true;
}

}  // namespace

// Examples: "Ål" against "Zebra" gives +1, because Å weighs 'Z' + 3. "e" against "é" has equal
// primaries and equal lengths, so the upper codes decide (0x45 < 0xC9) and the result is -1. "Ja"
// against "ja" gives 0.
int compareNorwegian(QStringView a, QStringView b) {
  const qsizetype n = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char32_t x = primary(a[i]), y = primary(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // Length is checked before accents. So "é" sorts before "ea" even though it carries an accent.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Same letters: accents decide, case never does.
  for (qsizetype i = 0; i < n; ++i) {
    // Upper-casing both sides is what keeps case from ever deciding. A difference left at this
    // point can only be an accent, or a character outside the letter ranges.
    const char16_t x = a[i].toUpper().unicode(), y = b[i].toUpper().unicode();
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool likeNorwegian(QStringView pattern, QStringView text, char16_t escape) { return likeMatch(pattern, text, escape); }

// Registers the collation with a UTF-8 callback, and registers like() for both the two-argument
// and the ESCAPE forms. Both forms use the same function.
void registerNorwegianCollation(sqlite3* db) {
  sqlite3_create_collation(db, kNorwegianCollation, SQLITE_UTF8, nullptr, collate);
  // SQLITE_DETERMINISTIC tells SQLite that equal inputs always give the same result, which SQLite
  // requires before a function may be used in index expressions and partial-index conditions.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
  sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
}

namespace {

// Every failure of the rewrite surfaces as a DbError with the same leading text.
[[noreturn]] void failRename(const QString& msg) {
  throw DbError(("Kan ikke gi sorteringen sitt eget navn: " + msg).toStdString());
}

// On failure, SQLite allocates the message text itself. It is copied and then freed with
// sqlite3_free before the exception leaves.
void run(sqlite3* db, const QByteArray& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_free(err);
    failRename(msg);
  }
}

// Returns an empty text when the statement fails to prepare or yields no row. Finalizing a null
// statement does nothing, so one cleanup line covers both paths.
QString firstText(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  QString out;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

}  // namespace

bool adoptNorwegianCollation(sqlite3* db) {
  // Matches COLLATE NOCASE even when NOCASE is quoted or bracketed. The replacement drops the
  // quotes, so COLLATE "NOCASE" becomes COLLATE NORWEGIAN.
  static const QRegularExpression nocase(QStringLiteral(R"(\bCOLLATE(\s+)(["'`\[]?)NOCASE\b(["'`\]]?))"),
                                         QRegularExpression::CaseInsensitiveOption);
  struct Entry {
    QByteArray type, name, sql;
  };
  std::vector<Entry> changed;
  {
    sqlite3_stmt* st = nullptr;
    // Rows with a null sql, such as automatic indexes, drop out because instr() on NULL is not >
    // 0. The regex below then works only on actual declarations.
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master WHERE instr(upper(sql), 'NOCASE') > 0", -1,
                           &st, nullptr) != SQLITE_OK)
      failRename(QString::fromUtf8(sqlite3_errmsg(db)));
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto col = [&](int c) { return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
      QString sql = QString::fromUtf8(col(2));
      const QString renamed = QString(sql).replace(nocase, QStringLiteral("COLLATE ") + kNorwegianCollation);
      // A row that merely contains the letters NOCASE outside a COLLATE clause is unchanged by the
      // replacement and is left alone.
      if (renamed != sql) changed.push_back({col(0), col(1), renamed.toUtf8()});
    }
    sqlite3_finalize(st);
  }
  if (changed.empty()) return false;

  // A nonzero autocommit means no transaction is open, so the function opens and ends its own.
  // Inside the caller's transaction, committing or rolling back is left to the caller.
  const bool own = sqlite3_get_autocommit(db) != 0;
  int defensive = 0;
  // The current defensive setting is read (-1) and then switched off, because defensive mode
  // forbids writing sqlite_master. Both the normal path and the error path restore it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  try {
    // IMMEDIATE takes the write lock at once, so that no other writer can slip in between reading
    // the schema version and bumping it.
    if (own) run(db, "BEGIN IMMEDIATE");
    // The declarations change in place (no table is copied); the indexes are then rebuilt.
    const int version = firstText(db, "PRAGMA schema_version").toInt();
    run(db, "PRAGMA writable_schema = ON");
    for (const Entry& e : changed) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ?1 WHERE type = ?2 AND name = ?3", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, e.sql.constData(), int(e.sql.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, e.type.constData(), int(e.type.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, e.name.constData(), int(e.name.size()), SQLITE_TRANSIENT);
      const int rc = sqlite3_step(st);
      const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
      sqlite3_finalize(st);
      if (rc != SQLITE_DONE) failRename(msg);
    }
    run(db, "PRAGMA schema_version = " + QByteArray::number(version + 1));
    // RESET turns writable_schema off and makes this connection read the edited schema anew before
    // REINDEX uses it.
    run(db, "PRAGMA writable_schema = RESET");
    // REINDEX given a collation name rebuilds every index that uses it. These indexes were built
    // under the old name and now get keys in the Norwegian order.
    run(db, QByteArray("REINDEX ") + kNorwegianCollation);
    // integrity_check returns a single row "ok" when the file is sound. Any other first row is the
    // first problem it found.
    const QString check = firstText(db, "PRAGMA integrity_check");
    if (check != QLatin1String("ok"))
      throw DbError(("Databasen er ikke hel etter omsorteringen: " + check).toStdString());
    if (own) run(db, "COMMIT");
  } catch (...) {
    // Any failure, including the integrity check, undoes the changes when this function owns the
    // transaction. The error is then passed on.
    if (own) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr);
    throw;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr);
  return true;
}

}  // namespace data
