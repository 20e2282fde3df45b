// The invoice window on a database of 50,000 vouchers and 250,000 lines: moving between vouchers
// by the hand-over must stay instant, and so must the window's creation and first show.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "tools/bench/devared_fixture.h"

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

// 1,000 vouchers shown in turn by id, spread over the table, each with its lines, sums and giro.
void BM_HandOver1000Vouchers(benchmark::State& state) {
  const int vouchers = int(state.range(0));
  Window win(bench::invoiceDatabaseWith(vouchers));
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) win.w->VisBilag(1 + int((qint64(i) * 7919) % vouchers));
    benchmark::DoNotOptimize(win.w->linjer()->rowCount());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_HandOver1000Vouchers)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same with the window painted after each voucher, as the user sees it.
void BM_HandOver1000VouchersPainted(benchmark::State& state) {
  const int vouchers = int(state.range(0));
  Window win(bench::invoiceDatabaseWith(vouchers));
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      win.w->VisBilag(1 + int((qint64(i) * 7919) % vouchers));
      QCoreApplication::processEvents();  // the paint of what changed, as back in the event loop
    }
    benchmark::DoNotOptimize(win.w->linjer()->rowCount());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_HandOver1000VouchersPainted)->Arg(50000)->Unit(benchmark::kMillisecond);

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
