// Import of the delivered "Postnummer.txt" (5,132 lines) into a copy of the invoice template.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "faktura/invoicing/HovedPostnummer.h"
#include "platform/data/sqlite_connection.h"

static void BM_PostnummerImport(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/Data2000.mdb";
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", file);
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  auto db = data::SqliteConnection::open(file);
  for (auto _ : state) {
    // Reading and decoding the file is part of the import.
    const QStringList lines = hoved::LesPostnummerFil(TAVLUND_BIN_DIR "/Postnummer.txt");
    hoved::ImporterPostnummerLinjer(*db, lines);
  }
  state.SetItemsProcessed(state.iterations() * 5132);
}
BENCHMARK(BM_PostnummerImport)->Unit(benchmark::kMillisecond);

// The same rows through SQLite alone (one prepared statement, one transaction): the import's aim
// is to stay within twice this.
static void BM_PostnummerSqliteAlone(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/Data2000.mdb";
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", file);
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  auto db = data::SqliteConnection::open(file);
  sqlite3* h = db->handle();
  for (auto _ : state) {
    const QStringList lines = hoved::LesPostnummerFil(TAVLUND_BIN_DIR "/Postnummer.txt");
    sqlite3_exec(h, "BEGIN IMMEDIATE; DELETE FROM Poststed;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO Poststed (Postnr, Poststed) VALUES (?1, ?2)", -1, &st, nullptr);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const hoved::PostnummerLinje row = hoved::DelPostnummerLinje(lines[i]);
      const QByteArray sted = row.poststed.toUtf8();
      sqlite3_bind_int(st, 1, row.postnr.toInt());
      sqlite3_bind_text(st, 2, sted.constData(), int(sted.size()), SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * 5132);
}
BENCHMARK(BM_PostnummerSqliteAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
