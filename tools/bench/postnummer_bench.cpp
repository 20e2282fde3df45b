// Import of the delivered "Postnummer.txt" (5,132 lines) as at the first start: the main window's
// import from its entry to its return (the file read, the progress window shown and moving), and
// the import function alone, each alternately with plain C storing the same rows (stdio, iconv,
// SQLite's C API) on its own copy of the template. The aim: within twice plain C (`x_plainC`).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/HovedPostnummer.h"
#include "platform/data/sqlite_connection.h"
#include "tools/bench/devared_fixture.h"
#include "tools/bench/paired_runs.h"
#include "tools/bench/plain_imports.h"

namespace {

constexpr const char* kFil = TAVLUND_BIN_DIR "/Postnummer.txt";
constexpr int kRader = 5132;
// As before the first start: no postal codes and no version stored.
constexpr const char* kTom = "DELETE FROM Poststed; DELETE FROM [system] WHERE [key] = 'PostNrTabell'";

void pairedWithPlainC(benchmark::State& state, const std::function<void()>& ours, data::Connection& oursDb) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/plain.mdb";
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", file);
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  sqlite3* plain = nullptr;
  sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
  bool allStored = true;
  bench::runPaired(state, ours,
                   {{"plainC", [&] { allStored = plain_postnummer(plain, kFil) == kRader && allStored; },
                     [&] { sqlite3_exec(plain, kTom, nullptr, nullptr, nullptr); }}},
                   [&] {
                     for (const QString& sql : QString::fromLatin1(kTom).split(u';')) oursDb.exec(sql);
                   });
  // Both stored the same rows and version line.
  const char* const somTekst =
      "SELECT (SELECT group_concat(Postnr || '|' || quote(Poststed), char(10)) FROM Poststed) || "
      "(SELECT group_concat([value]) FROM [system] WHERE [key] = 'PostNrTabell' COLLATE BINARY)";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(plain, somTekst, -1, &st, nullptr);
  const QString theirs = sqlite3_step(st) == SQLITE_ROW
                             ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                             : QString();
  sqlite3_finalize(st);
  sqlite3_close(plain);
  allStored = oursDb.query("SELECT count(*) FROM Poststed").rows[0][0].toInt() == kRader && allStored;
  if (!allStored) return state.SkipWithError("not every postal code was stored");
  if (oursDb.query(QString::fromLatin1(somTekst)).rows.value(0).value(0).toString() != theirs)
    state.SkipWithError("plain C stored other rows");
  state.SetItemsProcessed(kRader);
}

}  // namespace

// The main window's import at the first start, with its progress window.
static void BM_PostnummerFirstStart(benchmark::State& state) {
  TfrmHoved hoved;
  if (!bench::startMainWindow(hoved)) return state.SkipWithError("start-up failed");
  pairedWithPlainC(
      state, [&] { hoved.ImporterPostnummer(kFil, true); }, *hoved.connection());
}
BENCHMARK(BM_PostnummerFirstStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The file read and the rows stored, without a window.
static void BM_PostnummerImport(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/Data2000.mdb";
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", file);
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  auto db = data::SqliteConnection::open(file);
  pairedWithPlainC(
      state, [&] { hoved::ImporterPostnummerLinjer(*db, hoved::LesPostnummerFil(kFil)); }, *db);
}
BENCHMARK(BM_PostnummerImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
