// The archive component on Devared's tree of 190 MB (2,000 documents and a 94 MB invoice database,
// made once by backup_bench_data), each case beside its yardsticks in the same run, alternately
// (paired_runs.h): archiving beside tar c | pigz -1 and zip -1 -r, extracting beside pigz -d | tar x
// and unzip, and the database member inflated on its own beside pigz -d.
//   zip_bench [--benchmark_filter=...]   environment PAIRS=9 for more rounds
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>

#include "platform/zip/block_index.h"
#include "platform/zip/parallel_inflate.h"
#include "platform/zip/ziparchive.h"
#include "tools/bench/backup_bench_data.h"
#include "tools/bench/paired_runs.h"

namespace {

struct Work {
  QTemporaryDir dir;
  QString tree = bench::devaredTree();
  QString path(const QString& name) const { return dir.path() + u'/' + name; }
  QString quoted(const QString& name) const { return u'\'' + path(name) + u'\''; }
};

Work& work() {
  static Work w;
  return w;
}

void archiveTree(const QString& zipFile) {
  archive::ZipArchive zip;
  zip.setFileName(zipFile);
  zip.create();
  zip.setBaseDir(work().tree);
  zip.addFiles("*.*");
  zip.close();
}

void BM_Archive(benchmark::State& state) {
  Work& w = work();
  const QString tree = u'\'' + w.tree + u'\'';
  bench::runPaired(state, [&] { archiveTree(w.path("ours.zip")); },
                   {{"tar_pigz1", [&] { bench::shell("tar c -C " + tree + " . | pigz -1 > " + w.quoted("t.tar.gz")); }},
                    {"zip1", [&] {
                       bench::shell("rm -f " + w.quoted("z.zip") + " && cd " + tree + " && zip -1 -r -q " +
                                    w.quoted("z.zip") + " .");
                     }}});
}
BENCHMARK(BM_Archive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Extract(benchmark::State& state) {
  Work& w = work();
  archiveTree(w.path("ours.zip"));
  bench::shell("tar c -C '" + w.tree + "' . | pigz -1 > " + w.quoted("t.tar.gz") + " && mkdir -p " + w.quoted("tar"));
  bench::runPaired(
      state,
      [&] {
        archive::ZipArchive zip;
        zip.setFileName(w.path("ours.zip"));
        zip.open();
        zip.setBaseDir(w.path("ut"));
        zip.setOverwriteMode(archive::OverwriteMode::Always);
        zip.extractFiles("*.*");
        zip.close();
      },
      {{"pigz_d_tar", [&] { bench::shell("pigz -d -c " + w.quoted("t.tar.gz") + " | tar x -C " + w.quoted("tar")); }},
       {"unzip", [&] { bench::shell("unzip -o -q " + w.quoted("ours.zip") + " -d " + w.quoted("unzip")); }}});
}
BENCHMARK(BM_Extract)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The invoice database's member inflated into a file by parallel_inflate, beside pigz -d of a
// pigz -1 file of the same database.
void BM_InflateDatabaseMember(benchmark::State& state) {
  Work& w = work();
  archiveTree(w.path("ours.zip"));
  bench::shell("pigz -1 -c '" + w.tree + "/Data2000.mdb' > " + w.quoted("db.gz"));
  const int archiveFd = ::open(QFile::encodeName(w.path("ours.zip")).constData(), O_RDONLY | O_CLOEXEC);
  // The one member of more than 50 MB: the invoices.
  const auto directory = archive::detail::readMemberDirectory(archiveFd);
  const auto member = std::find_if(directory->begin(), directory->end(),
                                   [](const archive::detail::MemberData& m) { return m.size > (50u << 20); });
  const std::uint64_t offset = *archive::detail::dataOffset(archiveFd, *member);
  bench::runPaired(
      state,
      [&] {
        const int out =
            ::open(QFile::encodeName(w.path("db")).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        archive::detail::InflateJob job;
        job.read = [&](std::uint64_t at, char* buffer, std::size_t length) {
          return ::pread(archiveFd, buffer, length, off_t(offset + at)) == ssize_t(length);
        };
        job.compressedSize = member->compressedSize;
        job.size = member->size;
        job.crc = member->crc;
        job.index = member->index ? &*member->index : nullptr;
        job.fd = out;
        if (archive::detail::inflateMember(job).status != archive::detail::InflateOutcome::Done)
          qFatal("inflate failed");
        ::close(out);
      },
      {{"pigz_d", [&] { bench::shell("pigz -d -c " + w.quoted("db.gz") + " > " + w.quoted("db-pigz")); }}});
  ::close(archiveFd);
  state.SetBytesProcessed(qint64(member->size));
}
BENCHMARK(BM_InflateDatabaseMember)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the tree's photos are drawn the first time
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
