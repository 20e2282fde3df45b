// Import of the delivered "Postnummer.txt" (5,132 lines) into a copy of the invoice template: as
// the menu command runs it (the file read, the progress window shown and moving), the import
// alone, and beside them the same rows through SQLite alone. The aim: within twice SQLite alone.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/HovedPostnummer.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/roots.h"
#include "tools/bench/devared_fixture.h"

namespace {

constexpr const char* kFil = TAVLUND_BIN_DIR "/Postnummer.txt";

std::unique_ptr<data::SqliteConnection> templateCopy(const QTemporaryDir& dir) {
  const QString file = dir.path() + "/Data2000.mdb";
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", file);
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  return data::SqliteConnection::open(file);
}

// The menu command after the file is chosen: the main window's import with its progress window.
void BM_PostnummerImportWithWindow(benchmark::State& state) {
  machine::setProgramFileForTesting(TAVLUND_BIN_DIR "/devared");
  const QString folder = machine::xdgDataHome() + "/Grenvik_Tavlund_AS/Tavlund Devared";
  QDir().mkpath(folder);
  QFile::remove(folder + "/Data2000.mdb");
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", folder + "/Data2000.mdb");
  QFile::setPermissions(folder + "/Data2000.mdb", QFile::ReadOwner | QFile::WriteOwner);
  QFile::copy(TAVLUND_BIN_DIR "/Devared.INI", folder + "/Devared.INI");
  TfrmHoved hoved;
  if (!hoved.FormCreate()) state.SkipWithError("start-up failed");
  for (auto _ : state) hoved.ImporterPostnummer(kFil);
  state.SetItemsProcessed(state.iterations() * 5132);
}
BENCHMARK(BM_PostnummerImportWithWindow)->Unit(benchmark::kMillisecond);

// The file read and the rows stored, without a window.
void BM_PostnummerImport(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = templateCopy(dir);
  for (auto _ : state) hoved::ImporterPostnummerLinjer(*db, hoved::LesPostnummerFil(kFil));
  state.SetItemsProcessed(state.iterations() * 5132);
}
BENCHMARK(BM_PostnummerImport)->Unit(benchmark::kMillisecond);

// The yardstick: the file read, then the rows through SQLite alone (one prepared statement, bound
// rows, one transaction).
void BM_PostnummerSqliteAlone(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = templateCopy(dir);
  sqlite3* h = db->handle();
  for (auto _ : state) {
    const QStringList lines = hoved::LesPostnummerFil(kFil);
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

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
