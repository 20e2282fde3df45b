// Import of the delivered "Postnummer.txt" (5,132 lines) into a copy of the invoice template.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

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

BENCHMARK_MAIN();
