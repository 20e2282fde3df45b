// The data TLBackup's benchmarks run on, made once into the build's tools/bench/data:
//   tlbackup_bench_data tilbud [megabytes]   a Prisverk 2 quote database (default 100 MB)
//   tlbackup_bench_data devared              Devared's tree of 2,000 documents and its invoices
// Prints the path of what it made or found.
#include <QApplication>
#include <cstdio>

#include "tools/bench/backup_bench_data.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the photos are drawn with QPainter
  const QByteArray what = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  if (what == "tilbud") {
    std::printf("%s\n", qPrintable(bench::quoteDatabase(argc > 2 ? QByteArray(argv[2]).toInt() : 100)));
  } else if (what == "devared") {
    std::printf("%s\n", qPrintable(bench::devaredTree()));
  } else {
    std::fprintf(stderr, "usage: tlbackup_bench_data tilbud [megabytes] | devared\n");
    return 2;
  }
  return 0;
}
