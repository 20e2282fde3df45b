// Devared's start-up on an existing database must not grow with the data: opening the file,
// reading the key/value table and showing the newest voucher with its lines and sums.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Hoved.h"
#include "platform/data/dataset.h"
#include "platform/machine/roots.h"
#include "tools/bench/devared_fixture.h"

namespace {

void BM_OpenDatabase(benchmark::State& state) {
  const QString file = bench::invoiceDatabaseWith(int(state.range(0)));
  for (auto _ : state) {
    auto db = OpenInvoiceDatabase(file);
    benchmark::DoNotOptimize(GetSystemValue(*db, "versjon"));
  }
}
BENCHMARK(BM_OpenDatabase)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The invoice window's datasets on one voucher: the voucher by filter, its lines as master-detail
// and their sums, opened.
struct Voucher {
  data::Dataset faktura, poster, sum;
  Voucher(data::Connection* db, int id) : faktura(db), poster(db), sum(db) {
    faktura.setTableName("Devared", "FakturaID");
    poster.setSql("select * from Post where (FakturaID = :FakturaID) ORDER BY PostID");
    poster.setMaster(&faktura, "FakturaID");
    sum.setSql(
        "SELECT Sum(SumUMva) AS SumUMva, Sum(MvaSum) AS SumMva, Sum(VareSum) AS Total from [Post] where "
        "FakturaID = :FakturaID");
    sum.setMaster(&faktura, "FakturaID");
    poster.open();
    sum.open();
    faktura.setFilter(QString("FakturaID = %1").arg(id));
    faktura.setFiltered(true);
    faktura.open();
  }
};

// Opening them on one voucher.
void BM_ShowOneVoucher(benchmark::State& state) {
  const int vouchers = int(state.range(0));
  const QString file = bench::invoiceDatabaseWith(vouchers);
  auto db = OpenInvoiceDatabase(file);
  for (auto _ : state) {
    Voucher v(db.get(), qMax(1, vouchers / 2));
    benchmark::DoNotOptimize(v.sum.fieldByName("Total").asFloat());
  }
}
BENCHMARK(BM_ShowOneVoucher)->Arg(1)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Moving through 1,000 vouchers as the windows select them (filter "FakturaID = n"), each time with
// its lines and sums, on a database of 50,000 vouchers and 250,000 lines.
void BM_MoveThroughVouchersByFilter(benchmark::State& state) {
  const int vouchers = int(state.range(0));
  auto db = OpenInvoiceDatabase(bench::invoiceDatabaseWith(vouchers));
  Voucher v(db.get(), 1);
  data::Dataset &faktura = v.faktura, &poster = v.poster, &sum = v.sum;
  int id = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      id = id % vouchers + 1;
      faktura.setFilter(QString("FakturaID = %1").arg(id));
      benchmark::DoNotOptimize(sum.fieldByName("Total").asFloat() + poster.recordCount());
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MoveThroughVouchersByFilter)->Arg(50000)->Unit(benchmark::kMillisecond);

// The line editor opening one line: "Select * from post" filtered to its PostID.
void BM_OpenOneLineById(benchmark::State& state) {
  const int vouchers = int(state.range(0));
  auto db = OpenInvoiceDatabase(bench::invoiceDatabaseWith(vouchers));
  int id = 0;
  for (auto _ : state) {
    id = (id + 7919) % (vouchers * 5) + 1;
    data::Dataset linje(db.get());
    linje.setSql("Select * from post");
    linje.setFilter(QString("PostID = %1").arg(id));
    linje.setFiltered(true);
    linje.open();
    benchmark::DoNotOptimize(linje.fieldByName("Beskrivelse").asString());
  }
}
BENCHMARK(BM_OpenOneLineById)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The main window's whole start-up (data folder, connection, schema checks, company and voucher
// tables) on a user whose data folder holds the database.
void BM_MainWindowStartup(benchmark::State& state) {
  const QString file = bench::invoiceDatabaseWith(int(state.range(0)));
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("XDG_STATE_HOME", (home.path() + "/.local/state").toUtf8());
  qputenv("TAVLUND_MACHINE_ROOT", (home.path() + "/machine").toUtf8());
  machine::setProgramFileForTesting(TAVLUND_BIN_DIR "/devared");
  const QString folder = home.path() + "/.local/share/Grenvik_Tavlund_AS/Tavlund Devared";
  QDir().mkpath(folder);
  QFile::copy(file, folder + "/Data2000.mdb");
  QFile::copy(TAVLUND_BIN_DIR "/Devared.INI", folder + "/Devared.INI");
  for (auto _ : state) {
    TfrmHoved hoved;
    if (!hoved.FormCreate()) state.SkipWithError("start-up failed");
  }
}
BENCHMARK(BM_MainWindowStartup)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, false); }
