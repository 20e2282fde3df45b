// A voucher of 200 lines on the giro forms: the summary page and five detail pages laid out and
// printed (to a recording printer), and saved as one PDF through the PDF printer.
#include <benchmark/benchmark.h>

#include <QObject>
#include <QTemporaryDir>

#include "faktura/invoicing/Bilagsutskrift.h"
#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/okFakturaData.h"
#include "platform/data/dataset.h"
#include "platform/report/pdfprinter.h"
#include "platform/report/printers.h"
#include "shared/Tavlundcommon.h"
#include "tools/bench/devared_fixture.h"

namespace {

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// The invoice window's data on one voucher of 200 lines.
struct Bilag {
  std::unique_ptr<data::SqliteConnection> db;
  QObject owner;
  data::Dataset bedrift;
  TFakturaData faktura;
  Bilag() {
    const QString file = folder().path() + "/Data2000.mdb";
    if (!QFile::exists(file)) bench::makeInvoiceDatabase(TAVLUND_BIN_DIR "/Data2000.mdb", file, 1, 200);
    db = OpenInvoiceDatabase(file);
    bedrift.setConnection(db.get());
    bench::openCompany(bedrift);
    faktura.lagDatasett(db.get(), &bedrift, 1, &owner);
    faktura.aapneDatasett();
    faktura.VisBilag(1);
  }
  GiroKilde kilde() { return GiroKilde{&faktura, QStringLiteral("+ mva")}; }
};

void BM_Print200Lines(benchmark::State& state) {
  Bilag b;
  auto sink = std::make_shared<report::RecordingSink>();
  report::ScopedPrinters printers({sink});
  for (auto _ : state) {
    sink->clear();
    benchmark::DoNotOptimize(SkrivUtBilag(b.kilde(), report::selectedPrinterSettings(0)).sider);
  }
}
BENCHMARK(BM_Print200Lines)->Unit(benchmark::kMillisecond);

void BM_SavePdf200Lines(benchmark::State& state) {
  Bilag b;
  report::ScopedPrinters printers({std::make_shared<report::PdfPrinter>()});
  const QString pdf = folder().path() + "/Devared.pdf";
  for (auto _ : state) {
    SetPdfPrinterOutput(pdf);
    benchmark::DoNotOptimize(SkrivUtBilag(b.kilde(), report::selectedPrinterSettings(0)).sider);
    ResetPdfPrinterOutput();
  }
}
BENCHMARK(BM_SavePdf200Lines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
