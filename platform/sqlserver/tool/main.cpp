// tlsqlserver: administration of the local SQL Server stand-in without a login.
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "platform/sqlserver/client.h"

namespace {

const char kUsage[] =
    "Bruk:\n"
    "  tlsqlserver create-instance INSTANS [--sa-password PASSORD]\n"
    "  tlsqlserver create-database INSTANS DATABASE\n"
    "  tlsqlserver exec INSTANS DATABASE \"SQL\"   (eller -f FIL med en rekke setninger)\n"
    "  tlsqlserver sessions INSTANS\n"
    "  tlsqlserver stop INSTANS | start INSTANS\n";

// Exit code 2 marks bad arguments; failures while running return 1.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void print(const QString& line) { std::fputs((line + '\n').toUtf8().constData(), stdout); }

// Tabs and line breaks become spaces, so each row prints as one tab-separated line.
QString cell(const QVariant& v) {
  QString s = v.isNull() ? QString() : v.toString();
  return s.replace(u'\t', u' ').replace(u'\n', u' ');
}

int run(const QStringList& a) {
  if (a.isEmpty()) return usage();
  const QString& command = a[0];
  // Accepts either INSTANS alone or INSTANS --sa-password PASSORD; any other shape shows the
  // usage.
  if (command == "create-instance" && (a.size() == 2 || (a.size() == 4 && a[2] == "--sa-password"))) {
    mssql::createInstance(a[1], a.size() == 4 ? a[3] : QString());
  } else if (command == "create-database" && a.size() == 3) {
    mssql::createDatabase(a[1], a[2]);
  } else if (command == "exec" && (a.size() == 4 || (a.size() == 5 && a[3] == "-f"))) {
    // With -f this holds "-f" and is replaced by the file's UTF-8 text.
    QString sql = a[3];
    if (a.size() == 5) {
      QFile f(a[4]);
      if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tlsqlserver: kan ikke lese filen %s\n", a[4].toUtf8().constData());
        return 1;
      }
      sql = QString::fromUtf8(f.readAll());
    }
    // Each result set prints its column names, then one line per row.
    for (const data::ResultSet& rs : mssql::execScript(a[1], a[2], sql)) {
      QStringList names;
      for (const data::Column& c : rs.columns) names << c.name;
      print(names.join(u'\t'));
      for (const auto& row : rs.rows) {
        QStringList cells;
        for (const QVariant& v : row) cells << cell(v);
        print(cells.join(u'\t'));
      }
    }
  } else if (command == "sessions" && a.size() == 2) {
    print("spid\tpid\tdatabase\tlogin\tprogram");
    for (const mssql::SessionInfo& s : mssql::listSessions(a[1]))
      print(QStringLiteral("%1\t%2\t%3\t%4\t%5").arg(s.spid).arg(s.pid).arg(s.database, s.login, s.program));
  } else if (command == "stop" && a.size() == 2) {
    mssql::stopInstance(a[1]);
  } else if (command == "start" && a.size() == 2) {
    mssql::startInstance(a[1]);
  } else {
    return usage();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("tlsqlserver");
  try {
    // The first argument is the program itself and is dropped; any std::exception thrown below is
    // printed and exits with 1.
    return run(app.arguments().mid(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tlsqlserver: %s\n", e.what());
    return 1;
  }
}
