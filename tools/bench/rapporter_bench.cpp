// The search and the journal on 50,000 vouchers over ten years with 250,000 lines: a search must
// answer at once, and a year's journal of 5,000 vouchers print to PDF in about a second.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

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
