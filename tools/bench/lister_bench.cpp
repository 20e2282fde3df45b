// The voucher lists on 50,000 vouchers over ten years with 250,000 lines: the invoice list of a
// year, the outstanding list and the overdue list must each fill at once; the outstanding and
// overdue windows from the menu to their first rows painted on 500,000 vouchers.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/IkkeBetalt.h"
#include "faktura/invoicing/formUtestaende.h"
#include "platform/data/dataset.h"
#include "tools/bench/devared_fixture.h"

namespace {

// Ten years of 5,000 vouchers a year, due two weeks after their date. Every third one is unpaid:
// among the last 90 days only (a business that is paid), or over all ten years (the worst case).
QString database(bool ubetaltAlleAar) {
  static QTemporaryDir dir;
  const QString file = dir.path() + (ubetaltAlleAar ? "/Data2000-alle.mdb" : "/Data2000.mdb");
  if (!QFile::exists(file)) {
    auto db = bench::makeTenYearDatabase(file);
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

// From the menu command to the first rows painted: the window made and shown (which fills its list
// and totals) and painted, on 500,000 vouchers of a business that is paid (unpaid only among the
// last 90 days: 3,000 of them) or, the worst case, with a third of every year unpaid.
template <class Vindu>
void BM_TilForsteRader(benchmark::State& state) {
  const int bilag = int(state.range(0));
  auto db =
      OpenInvoiceDatabase(state.range(1) ? bench::invoiceDatabaseWith(bilag) : bench::paidInvoiceDatabaseWith(bilag));
  int rader = 0;
  for (auto _ : state) {
    QElapsedTimer tid;
    tid.start();
    Vindu w(nullptr, hoved(db.get()));
    w.show();
    benchmark::DoNotOptimize(w.grab());
    state.SetIterationTime(double(tid.nsecsElapsed()) / 1e9);
    rader = w.adoqIkkeBetalt()->recordCount();
  }
  state.counters["rader"] = rader;
}
void paa500000Bilag(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bilag", "ubetalt_alle_aar"})->Args({500000, 0})->Args({500000, 1});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK_TEMPLATE(BM_TilForsteRader, TfrmUtestaende)->Apply(paa500000Bilag);
BENCHMARK_TEMPLATE(BM_TilForsteRader, TfrmIkkeBetalt)->Apply(paa500000Bilag);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
