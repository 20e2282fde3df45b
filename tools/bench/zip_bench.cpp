// Archiving and extracting a generated tree with ZipArchive beside Info-ZIP's "zip -1 -r" and "unzip".
// The tree (about TREE_MB megabytes, default 200: half compressible text, half random bytes, plus many
// small files) is generated once into a temporary folder. At the end the ratios ours / theirs are printed.
//   zip_bench [--benchmark_...]   environment TREE_MB=500 for a bigger tree
#include "platform/zip/ziparchive.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}
QString tree() { return workDir().path() + "/tree"; }

void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) std::abort();
}

void generateTree() {
  const qint64 megabytes = qEnvironmentVariableIntValue("TREE_MB") > 0 ? qEnvironmentVariableIntValue("TREE_MB") : 200;
  QRandomGenerator rng(42);
  QDir().mkpath(tree() + "/dokumenter/smaa");
  const qint64 bigFile = 8 << 20;
  const int bigFiles = int(megabytes * (1 << 20) * 9 / 10 / bigFile);
  for (int i = 0; i < bigFiles; ++i) {
    QByteArray data(bigFile, Qt::Uninitialized);
    if (i % 2 == 0) {  // text-like: repeated lines with changing numbers
      qsizetype at = 0;
      for (int line = 0; at < data.size(); ++line) {
        const QByteArray text = "Faktura " + QByteArray::number(line * 7 + i) + ";Kunde " +
                                QByteArray::number(rng.bounded(5000)) + ";Beløp " +
                                QByteArray::number(rng.bounded(100000)) + "\n";
        const qsizetype n = std::min<qsizetype>(text.size(), data.size() - at);
        memcpy(data.data() + at, text.constData(), size_t(n));
        at += n;
      }
    } else {
      rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    }
    writeFile(tree() + QString("/data%1.bin").arg(i), data);
  }
  const int smallFiles = int(megabytes * (1 << 20) / 10 / 16384);
  for (int i = 0; i < smallFiles; ++i) {
    QByteArray data(16384, Qt::Uninitialized);
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 8);  // half random, half zero
    memset(data.data() + data.size() / 2, 0, size_t(data.size() / 2));
    writeFile(tree() + QString("/dokumenter/smaa/brev%1.doc").arg(i), data);
  }
}

std::map<std::string, double> seconds;

void tool(const QString& program, const QStringList& args, const QString& workingDir) {
  QProcess p;
  p.setWorkingDirectory(workingDir);
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) std::abort();
}

void record(benchmark::State& state, const char* name, double total) {
  seconds[name] = total / double(state.iterations());
}

void BM_ZipArchive_Create(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    archive::ZipArchive zip;
    zip.setFileName(workDir().path() + "/ours.zip");
    zip.create();
    zip.setBaseDir(tree());
    zip.addFiles("*.*");
    zip.close();
    total += t.nsecsElapsed() / 1e9;
  }
  record(state, "create", total);
}

void BM_InfoZip_Create(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    QFile::remove(workDir().path() + "/theirs.zip");
    QElapsedTimer t;
    t.start();
    tool("zip", {"-1", "-r", "-q", workDir().path() + "/theirs.zip", "."}, tree());
    total += t.nsecsElapsed() / 1e9;
  }
  record(state, "zip -1 -r", total);
}

void BM_ZipArchive_Extract(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    QDir(workDir().path() + "/out").removeRecursively();
    QElapsedTimer t;
    t.start();
    archive::ZipArchive zip;
    zip.setFileName(workDir().path() + "/ours.zip");
    zip.open();
    zip.setBaseDir(workDir().path() + "/out");
    zip.setOverwriteMode(archive::OverwriteMode::Always);
    zip.extractFiles("*.*");
    zip.close();
    total += t.nsecsElapsed() / 1e9;
  }
  record(state, "extract", total);
}

void BM_InfoZip_Extract(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    QDir(workDir().path() + "/out").removeRecursively();
    QElapsedTimer t;
    t.start();
    tool("unzip", {"-q", "-o", workDir().path() + "/theirs.zip", "-d", workDir().path() + "/out"}, workDir().path());
    total += t.nsecsElapsed() / 1e9;
  }
  record(state, "unzip", total);
}

BENCHMARK(BM_ZipArchive_Create)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_InfoZip_Create)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZipArchive_Extract)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_InfoZip_Extract)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  generateTree();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto ratio = [](const char* ours, const char* theirs) {
    if (seconds.count(ours) && seconds.count(theirs))
      std::printf("%-8s / %-10s = %.2f\n", ours, theirs, seconds[ours] / seconds[theirs]);
  };
  ratio("create", "zip -1 -r");
  ratio("extract", "unzip");
  const auto size = [](const char* name) { return QFileInfo(workDir().path() + "/" + name).size(); };
  std::printf("archive size ours %lld, zip -1 %lld bytes\n", size("ours.zip"), size("theirs.zip"));
  return 0;
}
