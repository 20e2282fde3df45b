// The invoice window on databases of 50,000 and 500,000 vouchers (up to 5 lines each): moving between
// vouchers by the hand-over must stay instant, and so must the window's creation and first show.
// The moves report their median (median_move_ms) beside the mean of the iteration's time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "tools/bench/devared_fixture.h"
#include "tools/bench/paired_runs.h"

namespace {

struct Window {
  std::unique_ptr<data::SqliteConnection> db;
  data::Dataset bedrift;
  std::unique_ptr<TfrmFaktura> w;
  explicit Window(const QString& file) : db(OpenInvoiceDatabase(file)), bedrift(db.get()) {
    bench::openCompany(bedrift);
    TfrmFaktura::Hoved h;
    h.connection = db.get();
    h.bedrift = &bedrift;
    w = std::make_unique<TfrmFaktura>(nullptr, h);
    w->show();
  }
};

// 1,000 vouchers shown in turn by id, spread over the table, each with its lines, sums and giro;
// with `painted` the window paints what changed after each, as back in the event loop. The second
// argument 1 takes lines that differ from voucher to voucher; 0 the same five lines on each.
void handOver(benchmark::State& state, bool painted) {
  const int vouchers = int(state.range(0));
  Window win(state.range(1) ? bench::variedLinesDatabaseWith(vouchers) : bench::invoiceDatabaseWith(vouchers));
  QCoreApplication::processEvents();
  std::vector<double> moves;
  moves.reserve(1000);
  QElapsedTimer timer;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      timer.start();
      win.w->VisBilag(1 + int((qint64(i) * 7919) % vouchers));
      if (painted) QCoreApplication::processEvents();
      moves.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    benchmark::DoNotOptimize(win.w->linjer()->rowCount());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["median_move_ms"] = bench::median(std::move(moves));
}

void BM_HandOver1000Vouchers(benchmark::State& state) { handOver(state, false); }
BENCHMARK(BM_HandOver1000Vouchers)->ArgsProduct({{50000, 500000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_HandOver1000VouchersPainted(benchmark::State& state) { handOver(state, true); }
BENCHMARK(BM_HandOver1000VouchersPainted)->ArgsProduct({{50000, 500000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Creating the window (its datasets opened on the company's vouchers) and its first show
// (the newest voucher, the payment terms).
void BM_WindowFirstShow(benchmark::State& state) {
  const QString file = bench::invoiceDatabaseWith(int(state.range(0)));
  for (auto _ : state) {
    Window win(file);
    benchmark::DoNotOptimize(win.w->harBilag());
  }
}
BENCHMARK(BM_WindowFirstShow)->Arg(1)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
