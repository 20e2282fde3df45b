// The search and the journal on 50,000 vouchers over ten years with 250,000 lines: a search must
// answer at once, and a year's journal of 5,000 vouchers print to PDF in about a second. The search
// with an empty text up to 500,000 vouchers: its first rows, one Ctrl+End to its last hit, and
// "Sett betalt" on the last hit beside reading every hit at once.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "faktura/invoicing/Bilagssok.h"
#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Perioderapporter.h"
#include "faktura/invoicing/Sok.h"
#include "faktura/invoicing/reportJournal.h"
#include "platform/data/dataset.h"
#include "platform/report/sinks.h"
#include "tools/bench/devared_fixture.h"

namespace {

QTemporaryDir& mappe() {
  static QTemporaryDir dir;
  return dir;
}

// Ten years of 5,000 vouchers a year, 700 customers.
QString database() {
  const QString file = mappe().path() + "/Data2000.mdb";
  if (!QFile::exists(file)) bench::makeTenYearDatabase(file);
  return file;
}

// One search through the window: field, mode and text as the user gives them.
void BM_Sok(benchmark::State& state, const char* felt, const char* modus, const char* tekst) {
  auto db = OpenInvoiceDatabase(database());
  bilagslister::Hoved hoved;
  hoved.db = db.get();
  TfrmSok w(nullptr, hoved);
  w.show();
  w.findChild<QRadioButton*>(felt)->setChecked(true);
  w.findChild<QComboBox*>("cboType")->setCurrentText(modus);
  w.findChild<QLineEdit*>("edtSokeord")->setText(QString::fromUtf8(tekst));
  for (auto _ : state) {
    w.btnSokClick();
    benchmark::DoNotOptimize(w.adoqSok()->recordCount());
  }
  state.counters["treff"] = w.adoqSok()->recordCount();
}
BENCHMARK_CAPTURE(BM_Sok, navn_inneholder, "rdoKunde", "Inneholder", "kunde 42")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sok, navn_lik, "rdoKunde", "Lik", "Kunde 42")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sok, kundenr_lik, "rdoKundeNr", "Lik", "42")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sok, fakturanr_begynner, "rdoFakturaNr", "Begynner med", "4711")->Unit(benchmark::kMillisecond);
// The worst case: an empty text lists every voucher of the company.
BENCHMARK_CAPTURE(BM_Sok, alle, "rdoKunde", "Inneholder", "")->Unit(benchmark::kMillisecond);

long residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

long peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// An empty text on 5,000 to 500,000 vouchers, timed to its first rows painted in the grid; the
// memory the search keeps and the process's peak beside it.
void BM_SokTomTekstTilForsteRader(benchmark::State& state) {
  auto db = OpenInvoiceDatabase(bench::invoiceDatabaseWith(int(state.range(0))));
  bilagslister::Hoved hoved;
  hoved.db = db.get();
  TfrmSok w(nullptr, hoved);
  w.show();
  w.findChild<QComboBox*>("cboType")->setCurrentText("Inneholder");
  auto* grid = w.findChild<QTableView*>("DBGrid1");
  const long before = residentMb();
  long kept = 0;
  for (auto _ : state) {
    w.btnSokClick();
    benchmark::DoNotOptimize(grid->grab());
    kept = qMax(kept, residentMb() - before);
  }
  state.counters["rader_i_rutenettet"] = grid->model()->rowCount();
  state.counters["beholdt_MB"] = double(kept);
  state.counters["topp_MB"] = double(peakMb());
}
BENCHMARK(BM_SokTomTekstTilForsteRader)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

// The search window on a database, with an empty text in Kunde and Inneholder: every voucher.
struct TomtSok {
  std::unique_ptr<data::SqliteConnection> db;
  std::unique_ptr<TfrmSok> w;
  QTableView* grid;
  explicit TomtSok(const QString& file) : db(OpenInvoiceDatabase(file)) {
    bilagslister::Hoved hoved;
    hoved.db = db.get();
    w = std::make_unique<TfrmSok>(nullptr, hoved);
    w->show();
    w->findChild<QComboBox*>("cboType")->setCurrentText("Inneholder");
    grid = w->findChild<QTableView*>("DBGrid1");
  }
  void ctrlEnd() {
    QKeyEvent trykk(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(grid, &trykk);
  }
};

// Right after the search (its keys after the first slice not read yet): one Ctrl+End until the
// last hit is painted in the grid.
void BM_SokCtrlEndTilSisteTreff(benchmark::State& state) {
  TomtSok sok(bench::invoiceDatabaseWith(int(state.range(0))));
  for (auto _ : state) {
    sok.w->btnSokClick();
    QElapsedTimer tid;
    tid.start();
    sok.ctrlEnd();
    benchmark::DoNotOptimize(sok.grid->grab());
    state.SetIterationTime(double(tid.nsecsElapsed()) / 1e9);
    if (sok.grid->currentIndex().row() != sok.grid->model()->rowCount() - 1 ||
        sok.w->adoqSok()->recNo() != sok.w->adoqSok()->recordCount() - 1)
      state.SkipWithError("Ctrl+End did not reach the last hit");
  }
  state.counters["treff"] = sok.grid->model()->rowCount();
  state.counters["topp_MB"] = double(peakMb());
}
BENCHMARK(BM_SokCtrlEndTilSisteTreff)->Arg(50000)->Arg(500000)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// "Sett betalt" on the last hit, from the click to the grid painted, beside its yardstick in the
// same run, alternately: reading every hit at once (the same statement, every row and column). On a
// copy, as the command changes it. Counters: the yardstick's median and the median of the ratios.
void BM_SokSettBetaltPaaSisteTreff(benchmark::State& state) {
  const QString fil = mappe().path() + QStringLiteral("/Sett-betalt-%1.mdb").arg(state.range(0));
  QFile::remove(fil);
  QFile::copy(bench::invoiceDatabaseWith(int(state.range(0))), fil);
  TomtSok sok(fil);
  sok.w->btnSokClick();
  sok.w->adoqSok()->last();
  const QString sisteNr = sok.w->adoqSok()->fieldByName("FakturaNr").asString();
  std::vector<double> maalestokk, forhold;
  for (auto _ : state) {
    QElapsedTimer tid;
    tid.start();
    sok.w->btnBetaltClick();
    benchmark::DoNotOptimize(sok.grid->grab());
    const double sett = double(tid.nsecsElapsed());
    state.SetIterationTime(sett / 1e9);

    tid.restart();
    data::Dataset alle(sok.db.get());
    alle.setSql(bilagssok::SokSql(bilagssok::Felt::Kunde));
    alle.setParam("monster", bilagssok::Monster("Inneholder", ""));
    alle.setFilter("BedriftID = 1");
    alle.setFiltered(true);
    alle.open();
    benchmark::DoNotOptimize(alle.recordCount());
    const double les = double(tid.nsecsElapsed());
    maalestokk.push_back(les / 1e6);
    forhold.push_back(sett / les);
    if (sok.w->adoqSok()->fieldByName("FakturaNr").asString() != sisteNr)
      state.SkipWithError("the last hit is no longer current");
  }
  state.counters["les_alle_ms"] = median(maalestokk);
  state.counters["forhold"] = median(forhold);
  state.counters["treff"] = sok.grid->model()->rowCount();
}
BENCHMARK(BM_SokSettBetaltPaaSisteTreff)
    ->Arg(50000)
    ->Arg(500000)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A year's journal: both queries, the layout of 5,000 lines and the PDF file.
void BM_JournalTilPdf(benchmark::State& state) {
  auto db = OpenInvoiceDatabase(database());
  const data::Params periode = perioderapporter::Periode(QDate(2020, 1, 1), QDate(2020, 12, 31));
  report::PdfFileSink pdf(mappe().path() + "/journal.pdf");
  int sider = 0, linjer = 0;
  for (auto _ : state) {
    TrapJournal rapport(db.get());
    for (data::Dataset* q : {&rapport.qryTemp, &rapport.qrySum}) {
      q->setSql(q == &rapport.qryTemp ? perioderapporter::kJournalSql : perioderapporter::kJournalSumSql);
      for (auto it = periode.begin(); it != periode.end(); ++it) q->setParam(it.key(), it.value());
      q->open();
    }
    rapport.lblFirma().caption = "Byggmester Ås";
    rapport.print(pdf);
    sider = rapport.pageCount();
    linjer = rapport.qryTemp.recordCount();
  }
  state.counters["sider"] = sider;
  state.counters["linjer"] = linjer;
}
BENCHMARK(BM_JournalTilPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
