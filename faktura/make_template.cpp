// Build step: runs the schema script into a new "Data2000.mdb" template.
// Usage: devared_make_template <schema.sql> <Data2000.mdb>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/data/sqlite_connection.h"
#include "platform/data/sqlite_files.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: devared_make_template <schema.sql> <Data2000.mdb>\n");
    return 2;
  }
  QFile script(args[1]);
  if (!script.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
    return 1;
  }
  try {
    // Built aside and moved in whole, so a failed build never leaves half a template.
    QTemporaryDir dir;
    const QString temp = dir.path() + "/Data2000.mdb";
    {
      auto db = data::SqliteConnection::create(temp);
      db->execScript(QString::fromUtf8(script.readAll()));
      db->close();
    }
    // Copied once more as a backup's snapshot copies a database, so that the template a ".tfb"
    // holds is the installed one byte for byte: a restore finds it unchanged and need not write
    // the installation folder, which its user usually may not.
    const QString copy = dir.path() + "/kopi.mdb";
    data::copyDatabase(temp, copy);
    QFile in(copy);
    QSaveFile out(args[2]);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) throw data::DbError("cannot write template");
    out.write(in.readAll());
    if (!out.commit()) throw data::DbError("cannot write template");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
