// A second process holding a session: opens the connection string of argv[1], says "ready",
// then runs one command a line from stdin and answers one line:
//   exec SQL     -> "ok N" (rows changed) or "error: message"
//   pairs N      -> N transactions that each insert two rows with one group number into pairs(grp)
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/sqlserver/client.h"

static void answer(const QString& line) {
  std::fputs((line + '\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("session_helper");
  std::unique_ptr<data::Connection> c;
  try {
    c = mssql::openConnection(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception& e) {
    answer(QStringLiteral("error: ") + e.what());
    return 1;
  }
  answer("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    const QString l = QString::fromStdString(line);
    try {
      if (l.startsWith("exec ")) {
        answer(QStringLiteral("ok %1").arg(c->exec(l.mid(5))));
      } else if (l.startsWith("pairs ")) {
        const int n = l.mid(6).toInt();
        for (int i = 0; i < n; ++i) {
          c->beginTransaction();
          c->exec("INSERT INTO pairs(grp) VALUES(:g)", {{"g", i}});
          c->exec("INSERT INTO pairs(grp) VALUES(:g)", {{"g", i}});
          c->commit();
        }
        answer("ok");
      }
    } catch (const std::exception& e) {
      answer(QStringLiteral("error: ") + e.what());
    }
  }
  return 0;
}
