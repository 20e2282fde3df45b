// The voucher lists on 50,000 vouchers over ten years with 250,000 lines: the invoice list of a
// year, the outstanding list and the overdue list must each fill at once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/IkkeBetalt.h"
#include "faktura/invoicing/formUtestaende.h"
#include "platform/data/dataset.h"
#include "platform/ui/scripted_dialogs.h"
#include "tools/bench/devared_fixture.h"

namespace {

// Ten years of 5,000 vouchers a year, due two weeks after their date. Every third one is unpaid:
// among the last 90 days only (a business that is paid), or over all ten years (the worst case).
QString database(bool ubetaltAlleAar) {
  static QTemporaryDir dir;
  const QString file = dir.path() + (ubetaltAlleAar ? "/Data2000-alle.mdb" : "/Data2000.mdb");
  if (!QFile::exists(file)) {
    bench::makeInvoiceDatabase(TAVLUND_BIN_DIR "/Data2000.mdb", file, 50000, 5);
    auto db = OpenInvoiceDatabase(file);
    db->exec("UPDATE Devared SET Dato = date('2014-01-01', '+' || ((FakturaID - 1) % 3650) || ' days')");
    db->exec("UPDATE Devared SET Forfall = date(Dato, '+14 days')");
    if (!ubetaltAlleAar) db->exec("UPDATE Devared SET Betalt = 'Ja' WHERE Dato < '2023-10-01'");
  }
  return file;
}

bilagslister::Hoved hoved(data::Connection* db) {
  bilagslister::Hoved h;
  h.db = db;
  return h;
}

// Creating the list: the year list, then one year's 5,000 vouchers with their sums, sorted by
// the remembered column.
void BM_Fakturaliste(benchmark::State& state) {
  auto db = OpenInvoiceDatabase(database(false));
  for (auto _ : state) {
    TfrmFakturaListe w(nullptr, hoved(db.get()));
    benchmark::DoNotOptimize(w.adoqFakturaListe()->recordCount());
  }
}
BENCHMARK(BM_Fakturaliste)->Unit(benchmark::kMillisecond);

// The outstanding list and its total: 300 rows, or 16,667 in the worst case.
void BM_Utestaende(benchmark::State& state) {
  auto db = OpenInvoiceDatabase(database(state.range(0)));
  TfrmUtestaende w(nullptr, hoved(db.get()));
  for (auto _ : state) {
    w.OppdaterGrid();
    benchmark::DoNotOptimize(w.adoqIkkeBetalt()->recordCount());
  }
}
BENCHMARK(BM_Utestaende)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The overdue list of the company and its two totals.
void BM_IkkeBetalt(benchmark::State& state) {
  auto db = OpenInvoiceDatabase(database(state.range(0)));
  TfrmIkkeBetalt w(nullptr, hoved(db.get()));
  for (auto _ : state) {
    w.OppdaterGrid();
    benchmark::DoNotOptimize(w.adoqIkkeBetalt()->recordCount());
  }
}
BENCHMARK(BM_IkkeBetalt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The list remembers its state in the user's registry: a throw-away one.
  QTemporaryDir home;
  for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TAVLUND_MACHINE_ROOT"})
    qputenv(v, (home.path() + "/" + v).toUtf8());
  QApplication app(argc, argv);
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope(dialogs);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
