// Import of a customer file of 10,000 customers into a copy of the invoice template, the way the
// menu command does it (the text file read and decoded, each customer appended to the open table),
// beside the same rows through SQLite alone. The aim: within twice SQLite alone.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/links/KundeImport.h"
#include "platform/data/dataset.h"
#include "platform/machine/textcodec.h"

#include <sqlite3.h>

namespace {

constexpr int kKunder = 10000;

// A Windows-1252 file as the customers' old programs write it, quotes and empty fields included.
QString kundefil(const QString& dir) {
  const QString file = dir + "/kunder.txt";
  QByteArray text;
  for (int i = 1; i <= kKunder; ++i) {
    text += QByteArray::number(100000 + i) + ";\"R\xf8rlegger " + QByteArray::number(i) + " AS\";Storgata " +
            QByteArray::number(i % 200 + 1) + ";;" + QByteArray::number(1000 + i % 8000) +
            ";Bl\xe5sen;22 33 44 55;;post" + QByteArray::number(i) + "@example.no;9" +
            QByteArray::number(10000000 + i) + ";900 00 000\r\n";
  }
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return file;
}

// Times `import` (the file, a fresh copy of the template) once an iteration; it answers the
// number of customers it stored.
template <class Import>
void timeImports(benchmark::State& state, Import import) {
  QTemporaryDir dir;
  const QString fil = kundefil(dir.path());
  int runde = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString db = dir.path() + QStringLiteral("/Data2000-%1.mdb").arg(++runde);
    QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", db);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    auto connection = OpenInvoiceDatabase(db);
    state.ResumeTiming();
    if (import(*connection, fil) != kKunder) state.SkipWithError("not every customer was stored");
    state.PauseTiming();
    connection.reset();
    QFile::remove(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKunder);
}

}  // namespace

static void BM_KundeImport(benchmark::State& state) {
  timeImports(state, [](data::SqliteConnection& connection, const QString& fil) {
    data::Dataset tblKunder(&connection);
    tblKunder.setTableName(QStringLiteral("Kunde"));
    tblKunder.open();
    const QStringList lines = machine::readTextLines(fil);
    return kundeimport::ImporterKunder(tblKunder, lines, 1).value_or(0);
  });
}
BENCHMARK(BM_KundeImport)->Unit(benchmark::kMillisecond);

// The yardstick: the file read, decoded and split the same way, then the rows through SQLite alone
// (one prepared statement, bound rows, one transaction).
static void BM_KundeImportSqliteAlone(benchmark::State& state) {
  timeImports(state, [](data::SqliteConnection& connection, const QString& fil) {
    sqlite3* h = connection.handle();
    const QStringList lines = machine::readTextLines(fil);
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Kunde (BedriftID, KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted, Telefon, "
                       "Faks, Email, OrgNummer, Mobil) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    int antall = 0;
    for (const QString& line : lines) {
      if (machine::trimControls(line).isEmpty()) continue;
      const QStringList felt = kundeimport::DelFelt(line);
      sqlite3_bind_int(st, 1, 1);
      for (int f = 0; f < felt.size(); ++f) {
        const QByteArray text = machine::trimControls(felt[f]).toUtf8();
        sqlite3_bind_text(st, f + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      }
      sqlite3_step(st);
      sqlite3_reset(st);
      ++antall;
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return antall;
  });
}
BENCHMARK(BM_KundeImportSqliteAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
