// Import of a customer file of 10,000 customers into a copy of the invoice template, the way the
// menu command does it: the text file read and decoded, each customer appended to the open table.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/links/KundeImport.h"
#include "platform/data/dataset.h"
#include "platform/machine/textcodec.h"

namespace {

constexpr int kKunder = 10000;

// A Windows-1252 file as the customers' old programs write it, quotes and empty fields included.
QString kundefil(const QString& dir) {
  const QString file = dir + "/kunder.txt";
  QByteArray text;
  for (int i = 1; i <= kKunder; ++i) {
    text += QByteArray::number(100000 + i) + ";\"R\xf8rlegger " + QByteArray::number(i) + " AS\";Storgata " +
            QByteArray::number(i % 200 + 1) + ";;" + QByteArray::number(1000 + i % 8000) +
            ";Bl\xe5sen;22 33 44 55;;post" + QByteArray::number(i) + "@example.no;9" +
            QByteArray::number(10000000 + i) + ";900 00 000\r\n";
  }
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return file;
}

}  // namespace

static void BM_KundeImport(benchmark::State& state) {
  QTemporaryDir dir;
  const QString fil = kundefil(dir.path());
  int runde = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString db = dir.path() + QStringLiteral("/Data2000-%1.mdb").arg(++runde);
    QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", db);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    auto connection = OpenInvoiceDatabase(db);
    data::Dataset tblKunder(connection.get());
    tblKunder.setTableName(QStringLiteral("Kunde"));
    state.ResumeTiming();
    tblKunder.open();
    const QStringList lines = machine::readTextLines(fil);
    const auto antall = kundeimport::ImporterKunder(tblKunder, lines, 1);
    if (!antall || *antall != kKunder) state.SkipWithError("not every customer was imported");
    state.PauseTiming();
    tblKunder.close();
    connection.reset();
    QFile::remove(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKunder);
}
BENCHMARK(BM_KundeImport)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
