#pragma once
// T-SQL text handling of the stand-in: a tokenizer that knows string literals and quoted
// identifiers, splitting a batch into statements, and the small rewrite onto SQLite.
#include <QString>
#include <QStringList>
#include <QVector>

namespace mssql::tsql {

struct Token {
  enum Kind { Space, Comment, Word, Number, String, QuotedName, Param, Symbol };
  Kind kind;
  QString text;   // as written
  QString value;  // String: the literal's content with '' undone; QuotedName: the name
};

// Throws data::DbError on an unterminated literal or name.
QVector<Token> tokenize(const QString& sql);

// Statements of a batch, split at ";", at lines holding only "GO" and before a statement keyword
// (SELECT, INSERT, CREATE TABLE, ...) that opens a line after a complete statement, outside
// parentheses and BEGIN ... END; blank ones dropped.
// Throws data::DbError for a batch that holds a NUL character.
QStringList splitStatements(const QString& batch);

// The statement on SQLite: N'..' -> '..', [x] -> "x", TOP n -> LIMIT n, GETDATE() -> local time,
// ISNULL -> IFNULL, SCOPE_IDENTITY()/@@IDENTITY -> last_insert_rowid(), dbo. dropped,
// db.dbo.x -> x, text columns of CREATE TABLE compared in the Norwegian collation, int IDENTITY -> INTEGER PRIMARY KEY
// AUTOINCREMENT. usedDatabase gets the first three-part name's database ("" when none).
QString rewrite(const QString& statement, QString* usedDatabase = nullptr);

// The statement's significant tokens (no blanks or comments).
QVector<Token> words(const QString& statement);

// A literal for SQLite text.
QString quoteLiteral(const QString& text);

}  // namespace mssql::tsql
