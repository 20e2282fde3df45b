#include "platform/sqlserver/tsql.h"

#include <QHash>
#include <algorithm>

#include "platform/data/connection.h"

namespace mssql::tsql {
namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == u'_' || c == u'#'; }
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c == u'@'; }

bool is(const Token& t, const char* word) {
  return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
bool isSym(const Token& t, char16_t c) { return t.kind == Token::Symbol && t.text.size() == 1 && t.text[0] == c; }
bool isName(const Token& t) { return t.kind == Token::Word || t.kind == Token::QuotedName; }
QString nameOf(const Token& t) { return t.kind == Token::QuotedName ? t.value : t.text; }

QString quoteName(const QString& name) {
  QString n = name;
  return '"' + n.replace('"', QStringLiteral("\"\"")) + '"';
}

}  // namespace

QString quoteLiteral(const QString& text) {
  QString t = text;
  return '\'' + t.replace('\'', QStringLiteral("''")) + '\'';
}

QVector<Token> tokenize(const QString& sql) {
  QVector<Token> out;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  auto unterminated = [&](const char* what) {
    throw data::DbError(
        QStringLiteral("Unclosed %1 near '%2'.").arg(QLatin1String(what), sql.mid(i, 30)).toStdString());
  };
  while (i < n) {
    const QChar c = sql[i];
    const qsizetype start = i;
    if (c.isSpace()) {
      while (i < n && sql[i].isSpace()) ++i;
      out.append({Token::Space, sql.mid(start, i - start), {}});
    } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      while (i < n && sql[i] != u'\n') ++i;
      out.append({Token::Comment, sql.mid(start, i - start), {}});
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) unterminated("comment");
      i = end + 2;
      out.append({Token::Comment, sql.mid(start, i - start), {}});
    } else if (c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < n && sql[i + 1] == u'\'')) {
      if (c != u'\'') ++i;
      ++i;
      QString value;
      for (;;) {
        if (i >= n) {
          i = start;
          unterminated("quotation mark");
        }
        if (sql[i] == u'\'') {
          if (i + 1 < n && sql[i + 1] == u'\'') {
            value += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += sql[i++];
      }
      out.append({Token::String, sql.mid(start, i - start), value});
    } else if (c == u'[' || c == u'"') {
      const QChar close = c == u'[' ? u']' : u'"';
      ++i;
      QString value;
      for (;;) {
        if (i >= n) {
          i = start;
          unterminated("identifier");
        }
        if (sql[i] == close) {
          if (i + 1 < n && sql[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += sql[i++];
      }
      out.append({Token::QuotedName, sql.mid(start, i - start), value});
    } else if (c == u'@' && i + 1 < n && sql[i + 1] == u'@') {
      i += 2;
      while (i < n && isNamePart(sql[i])) ++i;
      out.append({Token::Word, sql.mid(start, i - start), {}});
    } else if ((c == u'@' || c == u':') && i + 1 < n && isNameStart(sql[i + 1])) {
      ++i;
      while (i < n && isNamePart(sql[i])) ++i;
      out.append({Token::Param, sql.mid(start, i - start), {}});
    } else if (isNameStart(c)) {
      while (i < n && isNamePart(sql[i])) ++i;
      out.append({Token::Word, sql.mid(start, i - start), {}});
    } else if (c.isDigit()) {
      while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'.')) ++i;
      out.append({Token::Number, sql.mid(start, i - start), {}});
    } else {
      ++i;
      out.append({Token::Symbol, QString(c), {}});
    }
  }
  return out;
}

QVector<Token> words(const QString& statement) {
  QVector<Token> out;
  for (const Token& t : tokenize(statement))
    if (t.kind != Token::Space && t.kind != Token::Comment) out.append(t);
  return out;
}

namespace {

bool isAnyOf(const Token& t, std::initializer_list<const char*> list) {
  for (const char* w : list)
    if (is(t, w)) return true;
  return false;
}

// What the statement being gathered has shown so far, to tell where the next one may begin
// when nothing but a line break stands between them.
struct StatementShape {
  QVector<Token> words;  // its significant tokens
  int parens = 0;
  int blocks = 0;           // BEGIN ... END and CASE ... END
  bool sourceSeen = false;  // INSERT: VALUES, SELECT or EXEC has come
  bool bodySeen = false;    // WITH: the statement after the common table expressions has come

  void clear() { *this = {}; }
  QString lead(int i) const {
    return i < words.size() && words[i].kind == Token::Word ? words[i].text.toUpper() : QString();
  }
};

// A BEGIN that starts a transaction, not a block.
bool beginsTransaction(const QVector<Token>& tokens, qsizetype k) {
  for (++k; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.kind == Token::Space || t.kind == Token::Comment) continue;
    return isSym(t, u';') || isAnyOf(t, {"TRAN", "TRANSACTION", "DISTRIBUTED", "DEFERRED", "IMMEDIATE", "EXCLUSIVE"});
  }
  return true;
}

// Index of the next significant token after k, or -1.
qsizetype nextSignificant(const QVector<Token>& t, qsizetype k) {
  for (++k; k < t.size(); ++k)
    if (t[k].kind != Token::Space && t[k].kind != Token::Comment) return k;
  return -1;
}

const Token* nextWord(const QVector<Token>& tokens, qsizetype k) {
  const qsizetype next = nextSignificant(tokens, k);
  return next >= 0 ? &tokens[next] : nullptr;
}

// Whether the keyword at k, first on its line, begins a new statement of the batch. Only the
// plain cases: anything the keyword could continue stays with the statement before it.
bool beginsStatement(const QVector<Token>& tokens, qsizetype k, const StatementShape& s) {
  const Token& t = tokens[k];
  if (s.words.isEmpty() || t.kind != Token::Word || s.parens != 0 || s.blocks != 0) return false;
  if (k == 0 || tokens[k - 1].kind != Token::Space || !tokens[k - 1].text.contains(u'\n')) return false;
  if (!isAnyOf(t, {"SELECT",   "INSERT", "UPDATE",   "DELETE", "CREATE",  "ALTER",  "DROP",
                   "TRUNCATE", "EXEC",   "EXECUTE",  "SET",    "DECLARE", "IF",     "WHILE",
                   "BEGIN",    "COMMIT", "ROLLBACK", "USE",    "KILL",    "BACKUP", "RESTORE"}))
    return false;
  // The statement before must be complete: not ending in an operator, a comma or a word that wants more.
  const Token& before = s.words.last();
  if (before.kind == Token::Symbol && !isSym(before, u')')) return false;
  if (isAnyOf(before, {"UNION",  "ALL",    "EXCEPT", "INTERSECT", "AS",      "THEN",   "ELSE",    "AND",     "OR",
                       "NOT",    "FOR",    "OF",     "ON",        "AFTER",   "BEFORE", "INSTEAD", "INTO",    "BY",
                       "EXISTS", "IN",     "FROM",   "WHERE",     "SET",     "SELECT", "UPDATE",  "DELETE",  "INSERT",
                       "TABLE",  "VALUES", "IS",     "LIKE",      "BETWEEN", "RETURN", "EXEC",    "EXECUTE", "DISTINCT",
                       "TOP",    "WHEN",   "HAVING", "JOIN",      "USING",   "WITH"}))
    return false;
  const QString lead = s.lead(0);
  // Control flow takes the statement that follows; a module's body runs to the end of the batch.
  if (lead == u"IF" || lead == u"WHILE" || lead == u"ELSE" || lead == u"MERGE") return false;
  if (lead == u"CREATE" || lead == u"ALTER")
    for (int i = 1; i < 4; ++i)
      if (const QString w = s.lead(i);
          w == u"VIEW" || w == u"PROC" || w == u"PROCEDURE" || w == u"FUNCTION" || w == u"TRIGGER")
        return false;
  if (is(t, "SET") && (lead == u"UPDATE" || lead == u"ALTER")) return false;
  if (lead == u"INSERT" && !s.sourceSeen && isAnyOf(t, {"SELECT", "EXEC", "EXECUTE"})) return false;
  if (lead == u"WITH" && !s.bodySeen) return false;
  if (isAnyOf(t, {"CREATE", "ALTER", "DROP"})) {
    // ALTER COLUMN, DROP CONSTRAINT and the like belong to an ALTER TABLE.
    const Token* object = nextWord(tokens, k);
    return object &&
           isAnyOf(*object, {"TABLE",     "VIEW",       "INDEX",   "UNIQUE",   "CLUSTERED", "NONCLUSTERED", "PROC",
                             "PROCEDURE", "FUNCTION",   "TRIGGER", "DATABASE", "SCHEMA",    "USER",         "LOGIN",
                             "ROLE",      "STATISTICS", "TYPE",    "SYNONYM",  "TEMP",      "TEMPORARY"});
  }
  if (is(t, "BEGIN")) return beginsTransaction(tokens, k);
  return true;
}

void follow(const QVector<Token>& tokens, qsizetype k, StatementShape& s) {
  const Token& t = tokens[k];
  if (isSym(t, u'('))
    ++s.parens;
  else if (isSym(t, u')'))
    s.parens = std::max(0, s.parens - 1);
  else if ((is(t, "BEGIN") && !beginsTransaction(tokens, k)) || is(t, "CASE"))
    ++s.blocks;
  else if (is(t, "END"))
    s.blocks = std::max(0, s.blocks - 1);
  if (s.parens == 0) {
    const QString lead = s.lead(0);
    if (!s.words.isEmpty() && lead == u"INSERT" && isAnyOf(t, {"VALUES", "SELECT", "EXEC", "EXECUTE", "DEFAULT"}))
      s.sourceSeen = true;
    if (!s.words.isEmpty() && lead == u"WITH" && isAnyOf(t, {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE"}))
      s.bodySeen = true;
  }
  s.words.append(t);
}

}  // namespace

QStringList splitStatements(const QString& batch) {
  // Refused whole, before any statement of it runs.
  if (batch.contains(QChar(u'\0'))) throw data::DbError("Incorrect syntax: the batch holds a NUL character.");
  QStringList out;
  QString current;
  StatementShape shape;  // empty: a statement of only blanks and comments is dropped
  auto flush = [&] {
    if (!shape.words.isEmpty()) out.append(current.trimmed());
    current.clear();
    shape.clear();
  };
  const QVector<Token> tokens = tokenize(batch);
  for (qsizetype k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (isSym(t, u';')) {
      flush();
      continue;
    }
    // "GO" alone on its line ends a batch in scripts.
    if (is(t, "GO")) {
      const bool lineStart = k == 0 || (tokens[k - 1].kind == Token::Space && tokens[k - 1].text.contains(u'\n'));
      const bool lineEnd = k + 1 == tokens.size() || tokens[k + 1].kind == Token::Comment ||
                           (tokens[k + 1].kind == Token::Space && tokens[k + 1].text.contains(u'\n'));
      if (lineStart && lineEnd) {
        flush();
        continue;
      }
    }
    // As on the server, statements need no separator when each begins on a line of its own.
    if (beginsStatement(tokens, k, shape)) flush();
    if (t.kind != Token::Space && t.kind != Token::Comment) follow(tokens, k, shape);
    current += t.text;
  }
  flush();
  return out;
}

namespace {

bool isCreateTable(const QVector<Token>& t) {
  const qsizetype first =
      t.isEmpty() ? -1 : (t[0].kind == Token::Space || t[0].kind == Token::Comment ? nextSignificant(t, 0) : 0);
  const qsizetype second = first < 0 ? -1 : nextSignificant(t, first);
  return first >= 0 && second >= 0 && is(t[first], "CREATE") && is(t[second], "TABLE");
}

// Whether the column definition from k on (up to its "," or the list's ")") holds the word.
bool definitionHas(const QVector<Token>& t, qsizetype k, const char* word) {
  for (int level = 0; k < t.size(); ++k) {
    if (isSym(t[k], u'('))
      ++level;
    else if (isSym(t[k], u')') && --level < 0)
      break;
    else if (isSym(t[k], u',') && level == 0)
      break;
    else if (is(t[k], word))
      return true;
  }
  return false;
}

// The ")" that closes the "(" at open; the last token when it is missing.
qsizetype closeOf(const QVector<Token>& t, qsizetype open) {
  qsizetype j = open;
  while (j >= 0 && !isSym(t[j], u')')) j = nextSignificant(t, j);
  return j >= 0 ? j : t.size() - 1;
}

bool isType(const Token& tok, std::initializer_list<const char*> types) {
  if (!isName(tok)) return false;
  for (const char* type : types)
    if (nameOf(tok).compare(QLatin1String(type), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Tokens first..last written as text instead, keyed by first.
struct Replacement {
  qsizetype last;
  QString text;
};
using Replacements = QHash<qsizetype, Replacement>;

// The table definition's part of the rewrite: column types, identity columns, keys and storage
// options. Everything else in it is left to the expression pass.
Replacements rewriteTableDefinition(const QVector<Token>& t) {
  Replacements out;
  bool hasIdentity = false;
  for (const Token& tok : t) hasIdentity = hasIdentity || is(tok, "IDENTITY");
  int depth = 0;
  bool columnStart = false;  // the next name starts a column definition
  int columnToken = 0;       // significant tokens seen in the current column definition
  bool identityColumn = false;
  for (qsizetype k = 0; k < t.size(); ++k) {
    const Token& tok = t[k];
    if (tok.kind == Token::Space || tok.kind == Token::Comment) continue;
    if (isSym(tok, u'(')) {
      if (++depth == 1) {
        columnStart = true;
        columnToken = 0;
        identityColumn = false;
      }
      continue;
    }
    if (isSym(tok, u')')) {
      --depth;
      continue;
    }
    const bool inColumns = depth == 1;
    if (isSym(tok, u',') && inColumns) {
      columnStart = true;
      columnToken = 0;
      identityColumn = false;
      continue;
    }
    if (inColumns) ++columnToken;
    // A table constraint has no type.
    if (inColumns && columnToken == 1 &&
        (is(tok, "CONSTRAINT") || is(tok, "PRIMARY") || is(tok, "UNIQUE") || is(tok, "FOREIGN") || is(tok, "CHECK")))
      columnStart = false;

    // A column's type, bracketed or not: text compares in the Norwegian collation, an int IDENTITY is SQLite's rowid.
    if (inColumns && columnToken == 2 && columnStart && isName(tok)) {
      columnStart = false;
      const qsizetype nx = nextSignificant(t, k);
      const bool text = isType(tok, {"char", "nchar", "varchar", "nvarchar", "text", "ntext", "sysname"});
      const bool integer = isType(tok, {"int", "bigint", "smallint", "tinyint"});
      // A type's own "(n)" stays with it.
      qsizetype end = k;
      if (nx >= 0 && isSym(t[nx], u'(')) {
        qsizetype j = nx;
        while (j >= 0 && !isSym(t[j], u')')) j = nextSignificant(t, j);
        if (j >= 0) end = j;
      }
      const qsizetype after = nextSignificant(t, end);
      if (integer && definitionHas(t, k, "IDENTITY")) {
        identityColumn = true;
        qsizetype last = end;
        if (after >= 0 && is(t[after], "IDENTITY")) {
          const qsizetype open = nextSignificant(t, after);
          last = open >= 0 && isSym(t[open], u'(') ? closeOf(t, open) : after;
        }
        out.insert(k, {last, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")});
        k = last;
        continue;
      }
      QString type = nameOf(tok);
      for (qsizetype j = k + 1; j <= end; ++j) type += t[j].text;
      if (text && (after < 0 || !is(t[after], "COLLATE"))) type += QStringLiteral(" COLLATE NORWEGIAN");
      out.insert(k, {end, type});
      k = end;
      continue;
    }
    if (inColumns && identityColumn && is(tok, "IDENTITY")) {
      // IDENTITY written after NOT NULL or a default: the type already made the column.
      const qsizetype open = nextSignificant(t, k);
      const qsizetype last = open >= 0 && isSym(t[open], u'(') ? closeOf(t, open) : k;
      out.insert(k, {last, {}});
      k = last;
      continue;
    }
    // Filegroups mean nothing here; ON DELETE / ON UPDATE of a foreign key stay.
    if (is(tok, "ON") || is(tok, "TEXTIMAGE_ON")) {
      const qsizetype nx = nextSignificant(t, k);
      if (nx >= 0 && isName(t[nx]) && !is(t[nx], "DELETE") && !is(t[nx], "UPDATE")) {
        out.insert(k, {nx, {}});
        k = nx;
        continue;
      }
    }
    const qsizetype nx = nextSignificant(t, k);
    const bool primaryKey = is(tok, "PRIMARY") && nx >= 0 && is(t[nx], "KEY");
    // SQLite's rowid is the identity column's key, so another primary key only stays unique.
    if (inColumns && hasIdentity && !identityColumn && primaryKey) {
      out.insert(k, {nx, QStringLiteral("UNIQUE")});
      k = nx;
      continue;
    }
    if (inColumns && identityColumn && primaryKey) {
      out.insert(k, {nx, {}});
      k = nx;
      continue;
    }
    if (is(tok, "CLUSTERED") || is(tok, "NONCLUSTERED")) out.insert(k, {k, {}});
  }
  return out;
}

}  // namespace

QString rewrite(const QString& statement, QString* usedDatabase) {
  const QVector<Token> t = tokenize(statement);
  if (usedDatabase) usedDatabase->clear();
  // Two passes: what a table definition becomes, then the names and expressions around it.
  const Replacements table = isCreateTable(t) ? rewriteTableDefinition(t) : Replacements();
  auto next = [&](qsizetype k) { return nextSignificant(t, k); };

  QString out;
  QString limit;
  bool topDone = false;
  int depth = 0;
  for (qsizetype k = 0; k < t.size(); ++k) {
    const Token& tok = t[k];
    if (tok.kind == Token::Space || tok.kind == Token::Comment) {
      out += tok.text;
      continue;
    }
    if (const auto r = table.constFind(k); r != table.cend()) {
      out += r->text;
      k = r->last;
      continue;
    }
    if (isSym(tok, u'(')) {
      ++depth;
      out += tok.text;
      continue;
    }
    if (isSym(tok, u')')) {
      --depth;
      out += tok.text;
      continue;
    }

    if (tok.kind == Token::String) {
      out += quoteLiteral(tok.value);
      continue;
    }

    if (isName(tok)) {
      // Multi-part names: db.dbo.x, db..x and dbo.x name x.
      qsizetype a = k;
      QStringList parts{nameOf(tok)};
      while (a + 2 < t.size() && isSym(t[a + 1], u'.')) {
        if (isName(t[a + 2])) {
          parts << nameOf(t[a + 2]);
          a += 2;
        } else if (isSym(t[a + 2], u'.') && a + 3 < t.size() && isName(t[a + 3])) {
          parts << QString() << nameOf(t[a + 3]);
          a += 3;
        } else
          break;
      }
      if (parts.size() >= 3 || (parts.size() == 2 && parts[0].compare("dbo", Qt::CaseInsensitive) == 0)) {
        if (parts.size() >= 3 && usedDatabase && usedDatabase->isEmpty()) *usedDatabase = parts[parts.size() - 3];
        const QString object = parts.last();
        out += tok.kind == Token::QuotedName || t[a].kind == Token::QuotedName ? quoteName(object) : object;
        k = a;
        continue;
      }
    }
    if (tok.kind == Token::QuotedName) {
      out += quoteName(tok.value);
      continue;
    }

    if (tok.kind == Token::Word) {
      const qsizetype nx = next(k);
      if (is(tok, "TOP") && !topDone && depth == 0 && nx >= 0) {
        qsizetype end = -1;
        if (t[nx].kind == Token::Number) {
          limit = t[nx].text;
          end = nx;
        } else if (isSym(t[nx], u'(')) {
          const qsizetype num = next(nx), close = num >= 0 ? next(num) : -1;
          if (num >= 0 && close >= 0 && t[num].kind == Token::Number && isSym(t[close], u')')) {
            limit = t[num].text;
            end = close;
          }
        }
        if (end >= 0) {
          topDone = true;
          k = end;
          if (k + 1 < t.size() && t[k + 1].kind == Token::Space) ++k;
          continue;
        }
      }
      if ((is(tok, "GETDATE") || is(tok, "SCOPE_IDENTITY")) && nx >= 0 && isSym(t[nx], u'(')) {
        const qsizetype close = next(nx);
        if (close >= 0 && isSym(t[close], u')')) {
          out += is(tok, "GETDATE") ? QStringLiteral("datetime('now','localtime')")
                                    : QStringLiteral("last_insert_rowid()");
          k = close;
          continue;
        }
      }
      if (is(tok, "@@IDENTITY")) {
        out += QStringLiteral("last_insert_rowid()");
        continue;
      }
      if (is(tok, "ISNULL") && nx >= 0 && isSym(t[nx], u'(')) {
        out += QStringLiteral("IFNULL");
        continue;
      }
      if (is(tok, "COLLATE") && nx >= 0 && isName(t[nx])) {
        out += QStringLiteral("COLLATE NORWEGIAN");
        k = nx;
        continue;
      }
    }
    out += tok.text;
  }
  if (!limit.isEmpty()) {
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == u';')) out.chop(1);
    out += " LIMIT " + limit;
  }
  return out;
}

}  // namespace mssql::tsql
