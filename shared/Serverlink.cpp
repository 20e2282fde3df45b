/*
 * Links the shared code to the SQL Server client: it opens connections, starts a local instance,
 * and attaches a database file through T-SQL run on a master connection.
 */
#include "shared/Serverlink.h"

#include "platform/sqlserver/client.h"

namespace serverlink {
namespace {

// A T-SQL string literal.
QString sqlText(const QString& text) {
  QString quoted = text;
  // Doubling each single quote keeps the text inside one literal, so O'Hara becomes 'O''Hara'.
  quoted.replace(u'\'', QStringLiteral("''"));
  return u'\'' + quoted + u'\'';
}

}  // namespace

std::unique_ptr<data::Connection> open(const QString& connectionString) {
  return mssql::openConnection(connectionString);
}

bool startInstance(const QString& instance) {
  try {
    if (instance.isEmpty() || mssql::instanceFolder(instance).isEmpty()) return false;
    mssql::startInstance(instance);
    return true;
  } catch (const data::DbError&) {
    // A start that fails with a database error counts the same as no such instance.
    return false;
  }
}

void attachDatabase(const QString& masterConnectionString, const QString& database, const QString& dataFile) {
  auto connection = open(masterConnectionString);
  connection->exec(QStringLiteral("use master"));
  connection->exec("sp_attach_db " + sqlText(database) + ", " + sqlText(dataFile));
  connection->close();
}

}  // namespace serverlink
