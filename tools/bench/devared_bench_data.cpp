// The databases Devared's start is timed on: `devared_bench_data <vouchers>...` makes each in the
// build's tools/bench/data unless it is there, and prints its path.
#include <QCoreApplication>
#include <cstdio>

#include "tools/bench/devared_fixture.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (int i = 1; i < argc; ++i)
    std::printf("%s\n", qPrintable(bench::invoiceDatabaseWith(QByteArray(argv[i]).toInt())));
  return 0;
}
