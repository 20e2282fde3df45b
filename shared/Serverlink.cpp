#include "shared/Serverlink.h"

namespace serverlink {
namespace {

// A T-SQL string literal.
QString sqlText(const QString& text) {
  QString quoted = text;
  quoted.replace(u'\'', QStringLiteral("''"));
  return u'\'' + quoted + u'\'';
}

}  // namespace

std::unique_ptr<data::Connection> open(const QString& /*connectionString*/, int /*seconds*/) {
  throw data::DbError("SQL Server er ikke tilgjengelig");
}

StartResult startInstance(const QString& /*server*/, const QString& /*user*/, const QString& /*password*/,
                          bool /*winLogon*/) {
  return StartResult::Failed;
}

void attachDatabase(const QString& masterConnectionString, const QString& database, const QString& dataFile) {
  auto connection = open(masterConnectionString, 15);
  connection->exec(QStringLiteral("use master"));
  connection->exec("sp_attach_db " + sqlText(database) + ", " + sqlText(dataFile));
  connection->close();
}

}  // namespace serverlink
