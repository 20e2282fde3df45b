/* Plain C over SQLite: the yardsticks of kundeimport_bench and postnummer_bench. */
#include "plain_imports.h"

#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The file as UTF-8 (Windows-1252 converted, a UTF-8 byte-order mark dropped), without the DOS
   end mark; NULL when it cannot be read. */
static char* read_utf8(const char* path, size_t* size) {
  /* The whole file is read in one go; its size comes from seeking to the end. */
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  const long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* raw = malloc((size_t)n + 1);
  const size_t got = fread(raw, 1, (size_t)n, f);
  fclose(f);
  size_t len = got;
  while (len > 0 && raw[len - 1] == '\x1a') --len;
  /* With a UTF-8 byte-order mark the text is kept as it is, moved down three bytes, and not
     converted. */
  if (len >= 3 && memcmp(raw, "\xef\xbb\xbf", 3) == 0) {
    memmove(raw, raw + 3, len - 3);
    *size = len - 3;
    return raw;
  }
  /* One Windows-1252 byte becomes at most three UTF-8 bytes (0x80 becomes E2 82 AC), so len * 3 is
     room enough. */
  char* text = malloc(len * 3 + 1);
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  char* in = raw;
  char* out = text;
  size_t inLeft = len, outLeft = len * 3;
  const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  free(raw);
  if (rc == (size_t)-1) {
    free(text);
    return NULL;
  }
  *size = (size_t)(out - text);
  return text;
}

/* The end of the line starting at p, and where the next begins (CR, LF or CRLF). */
static const char* line_end(const char* p, const char* end, const char** next) {
  const char* e = p;
  while (e < end && *e != '\r' && *e != '\n') ++e;
  *next = e < end && *e == '\r' && e + 1 < end && e[1] == '\n' ? e + 2 : e < end ? e + 1 : e;
  return e;
}

/* True for an empty line and for one holding only bytes up to 0x20; UTF-8 bytes of 0x80 and above
   count as text. */
static int blank(const char* p, const char* e) {
  for (; p < e; ++p)
    if ((unsigned char)*p > 0x20) return 0;
  return 1;
}

static size_t characters(const char* p, size_t n) {
  size_t count = 0;
  /* Only UTF-8 continuation bytes (10xxxxxx) are skipped, so "Sæther" is 7 bytes but 6 characters. */
  for (size_t i = 0; i < n; ++i) count += ((unsigned char)p[i] & 0xc0) != 0x80;
  return count;
}

enum { FIELDS = 11 };
/* Maximum characters per field, in the order KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted,
   Telefon, Faks, Email, OrgNummer, Mobil. */
static const size_t kWidth[FIELDS] = {10, 40, 30, 30, 6, 30, 20, 20, 50, 20, 20};

struct field {
  const char* text;
  size_t len;
};

/* Splits at ";" (a field opening with a quote runs to its closing quote, "" inside it is one),
   unquoted into buf, each field trimmed of blanks and control characters; answers the number of
   fields, of which the first FIELDS+1 are kept. */
static int split(const char* s, const char* e, char* buf, struct field* fields) {
  int count = 0;
  while (s < e) {
    char* start = buf;
    if (*s == '"') {
      ++s;
      while (s < e) {
        if (*s == '"') {
          if (s + 1 < e && s[1] == '"') {
            *buf++ = '"';
            s += 2;
            continue;
          }
          ++s;
          break;
        }
        *buf++ = *s++;
      }
    }
    while (s < e && *s != ';') *buf++ = *s++;
    const char* a = start;
    const char* b = buf;
    while (a < b && (unsigned char)*a <= 0x20) ++a;
    while (b > a && (unsigned char)b[-1] <= 0x20) --b;
    /* fields holds FIELDS + 1 entries, so only the first ones are kept, while count goes on
       counting. */
    if (count <= FIELDS) fields[count] = (struct field){a, (size_t)(b - a)};
    ++count;
    if (s < e) {
      ++s;
      /* A ';' that ends the line adds an empty last field, so "a;" has two fields; fields point
         into buf and last only until the next split. */
      if (s == e) {
        if (count <= FIELDS) fields[count] = (struct field){buf, 0};
        ++count;
      }
    }
  }
  return count;
}

int plain_kundeimport(sqlite3* db, const char* path, int bedrift_id) {
  size_t size = 0;
  char* text = read_utf8(path, &size);
  if (!text) return -1;
  /* Unquoting only shrinks text, so size + 1 bytes holds any line. */
  char* buf = malloc(size + 1);
  sqlite3_stmt* st = NULL;
  /* All rows go into one transaction. */
  sqlite3_exec(db, "BEGIN IMMEDIATE", NULL, NULL, NULL);
  sqlite3_prepare_v2(db,
                     "INSERT INTO Kunde (BedriftID, KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted, Telefon, Faks, "
                     "Email, OrgNummer, Mobil) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     -1, &st, NULL);
  int stored = 0;
  const char* end = text + size;
  const char* next = text;
  for (int index = 0; next < end; ++index) {
    const char* p = next;
    const char* e = line_end(p, end, &next);
    if (blank(p, e)) continue;
    struct field fields[FIELDS + 1];
    const int n = split(p, e, buf, fields);
    /* index also counts blank lines, so the exact count of FIELDS applies only to the file's first
       line, and only that line returns -1. A later line may have fewer fields, and more than
       FIELDS ends the import. */
    if ((index == 0 && n != FIELDS) || n > FIELDS) {
      stored = index == 0 ? -1 : stored;
      break;
    }
    int ok = 1;
    sqlite3_bind_int(st, 1, bedrift_id);
    for (int f = 0; f < n && ok; ++f) {
      /* A field longer than its width stops the loop, and the row is not stored. */
      ok = characters(fields[f].text, fields[f].len) <= kWidth[f];
      sqlite3_bind_text(st, f + 2, fields[f].text, (int)fields[f].len, SQLITE_STATIC);
    }
    /* The import stops at the first row that fails; the rows before it are still committed. */
    if (!ok || sqlite3_step(st) != SQLITE_DONE) break;
    sqlite3_reset(st);
    /* Clearing the bindings makes the columns of a short line NULL instead of the previous row's
       values. */
    sqlite3_clear_bindings(st);
    ++stored;
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", NULL, NULL, NULL);
  free(buf);
  free(text);
  return stored;
}

static void store_version(sqlite3* db, const char* line, size_t len) {
  sqlite3_stmt* st = NULL;
  /* The key column's collation is the program's own: an ASCII key compares alike without it. */
  sqlite3_prepare_v2(db, "SELECT id FROM [system] WHERE [key] = 'PostNrTabell' COLLATE BINARY ORDER BY id LIMIT 1", -1,
                     &st, NULL);
  /* Only the lowest matching id is used. */
  const int found = sqlite3_step(st) == SQLITE_ROW;
  const sqlite3_int64 id = found ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_finalize(st);
  /* An existing row has both key and value rewritten; otherwise a new row is inserted. */
  sqlite3_prepare_v2(db,
                     found ? "UPDATE [system] SET [key] = 'PostNrTabell', [value] = ?1 WHERE id = ?2"
                           : "INSERT INTO [system] ([key], [value]) VALUES ('PostNrTabell', ?1)",
                     -1, &st, NULL);
  sqlite3_bind_text(st, 1, line, (int)len, SQLITE_STATIC);
  if (found) sqlite3_bind_int64(st, 2, id);
  sqlite3_step(st);
  sqlite3_finalize(st);
}

int plain_postnummer(sqlite3* db, const char* path) {
  size_t size = 0;
  char* text = read_utf8(path, &size);
  if (!text) return -1;
  /* Emptying Poststed, the version row and the inserts share one transaction, so a -1 rolls all of
     them back. */
  sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM Poststed;", NULL, NULL, NULL);
  const char* end = text + size;
  const char* next = text;
  const char* p = next;
  const char* e = line_end(p, end, &next);
  /* A first line starting with "#Postnummer" is stored as the version and skipped; otherwise
     reading starts again at the first line. */
  if (e - p >= 11 && memcmp(p, "#Postnummer", 11) == 0)
    store_version(db, p, (size_t)(e - p));
  else
    next = text;
  sqlite3_stmt* st = NULL;
  sqlite3_prepare_v2(db, "INSERT INTO Poststed (Postnr, Poststed) VALUES (?1, ?2)", -1, &st, NULL);
  int stored = 0;
  while (next < end) {
    p = next;
    e = line_end(p, end, &next);
    if (blank(p, e)) continue;
    const char* tab = memchr(p, '\t', (size_t)(e - p));
    const char* place = tab ? tab + 1 : e;
    const char* placeEnd = e - 1 > place ? memchr(place, '\t', (size_t)(e - 1 - place)) : NULL;
    if (!placeEnd) placeEnd = place;
    const size_t digits = tab ? (size_t)(tab - p) : 0;
    int number = 0;
    /* The code must be 1 to 9 digits, at most 999,999,999, which fits an int; "0150" gives 150,
       and any other character makes the number -1. */
    for (size_t i = 0; i < digits && number >= 0; ++i)
      number = p[i] >= '0' && p[i] <= '9' ? number * 10 + (p[i] - '0') : -1;
    if (digits == 0 || digits > 9 || number < 0 || characters(place, (size_t)(placeEnd - place)) > 50) {
      stored = -1;
      break;
    }
    sqlite3_bind_int(st, 1, number);
    sqlite3_bind_text(st, 2, place, (int)(placeEnd - place), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) {
      stored = -1;
      break;
    }
    sqlite3_reset(st);
    ++stored;
  }
  sqlite3_finalize(st);
  /* A bad line rolls back everything, including the DELETE. */
  sqlite3_exec(db, stored < 0 ? "ROLLBACK" : "COMMIT", NULL, NULL, NULL);
  free(text);
  return stored;
}
