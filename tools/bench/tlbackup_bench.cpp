// TLBackup's backups and restores through the window's code (questions answered Yes), each beside
// its yardsticks in the same run, alternately (paired_runs.h): a Prisverk 2 database of 100 MB of
// quote lines, and Devared's tree of 190 MB (2,000 documents and a 94 MB invoice database).
// The whole unattended program is timed by tlbackup_unattended.sh.
//   tlbackup_bench [--benchmark_filter=...]   environment PAIRS=9 for more rounds
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "backup/Main_frm.h"
#include "backup/backups.h"
#include "platform/machine/registry.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "shared/Tavlundcommon.h"
#include "tools/bench/backup_bench_data.h"
#include "tools/bench/paired_runs.h"

namespace {

struct Computer {
  QTemporaryDir root;
  ui::ScriptedDialogService dialogs;
  std::unique_ptr<TfrmMain> window;
  QString database;  // Prisverk 2's, as the stand-in keeps it
  QString devared;   // Devared's installation folder, with its invoices and documents

  Computer() {
    const QString quotes = bench::quoteDatabase(100);
    const QString tree = bench::devaredTree();
    const QString r = root.path();
    for (const auto& [name, value] : {std::pair{"HOME", "/home"},
                                      {"XDG_DATA_HOME", "/home/.local/share"},
                                      {"XDG_CONFIG_HOME", "/home/.config"},
                                      {"XDG_STATE_HOME", "/home/.local/state"},
                                      {"TAVLUND_MACHINE_ROOT", "/machine"}})
      qputenv(name, (r + value).toUtf8());
    QDir().mkpath(r + "/home/Documents");
    SetTavlundProgram(TavlundProgram::TLBackup);
    ui::setDialogs(&dialogs);
    dialogs.setUnqueuedAnswer(ui::Answer::Yes);

    mssql::createInstance("TAVLUND", "Lur4pis!");
    mssql::createDatabase("TAVLUND", "TLKalk2");
    database = mssql::databaseFile("TAVLUND", "TLKalk2");
    bench::shell("cp '" + quotes + "' '" + database + "'");
    QDir().mkpath(r + "/pv2");
    QFile ini(r + "/pv2/tlkalk.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[db]\r\ndatasrc=(local)\\TAVLUND\r\ndatabase=TLKalk2\r\nuid=sa\r\npwd=Lur4pis!\r\n");
    ini.close();

    // Devared's folder: its program, the invoices beside it and the documents below it.
    devared = r + "/devared";
    bench::shell("cp -a '" + tree + "' '" + devared + "' && echo program > '" + devared + "/devared'");
    machine::RegistryKey user(machine::RootKey::CurrentUser);
    user.openKey("Software\\Tavlund\\Devared\\Settings", true);
    user.writeInteger("UseLocalDbPath", 1);
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey(kTavlundFamilyKey, true);
    reg.writeString("TLPrisverk2_InstallDir", r + "/pv2");
    reg.writeString("TLFaktura_InstallDir", devared);

    window = std::make_unique<TfrmMain>();
    window->setArguments({"tlbackup"});
    window->setTerminate([](int) {});
    window->FormShow();
    window->FormActivate();
    window->OverwriteTarget = true;
  }
  ~Computer() { ui::setDialogs(nullptr); }

  QString path(const QString& name) const { return root.path() + u'/' + name; }
  // Quoted for the shell.
  QString quoted(const QString& name) const { return u'\'' + path(name) + u'\''; }
};

Computer& computer() {
  static Computer c;
  return c;
}

void backupPrisverk2(const QString& target) {
  if (computer().window->BackupPrisverk2(target) != tlbackup::kBackupDone) qFatal("the backup failed");
}

void backupDevared(const QString& target) {
  const QString result = computer().window->BackupFaktura(target);
  if (result != tlbackup::kBackupDone) qFatal("the backup failed: %s", qPrintable(result));
}

// The server's backup and the archive, beside pigz -1 of the database file.
void BM_BackupPrisverk2(benchmark::State& state) {
  Computer& c = computer();
  bench::runPaired(state, [&] { backupPrisverk2(c.path("kopi.tpvb")); },
                   {{"pigz1", [&] { bench::shell("pigz -1 -c '" + c.database + "' > " + c.quoted("db.gz")); }}});
  state.SetBytesProcessed(QFileInfo(c.database).size());
}
BENCHMARK(BM_BackupPrisverk2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Archive to restored database, beside pigz -d of a pigz -1 file of the database and unzip of our
// archive.
void BM_RestorePrisverk2(benchmark::State& state) {
  Computer& c = computer();
  backupPrisverk2(c.path("tilbake.tpvb"));
  bench::shell("pigz -1 -c '" + c.database + "' > " + c.quoted("tilbake.gz"));
  bench::runPaired(
      state, [&] { c.window->RestorePrisverk2(c.path("tilbake.tpvb")); },
      {{"pigz_d", [&] { bench::shell("pigz -d -c " + c.quoted("tilbake.gz") + " > " + c.quoted("db")); }},
       {"unzip", [&] { bench::shell("unzip -o -q " + c.quoted("tilbake.tpvb") + " -d " + c.quoted("u")); }}});
  state.SetBytesProcessed(QFileInfo(c.database).size());
}
BENCHMARK(BM_RestorePrisverk2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Devared's folder (a snapshot of the invoices and every document), beside tar c | pigz -1.
void BM_BackupDevared(benchmark::State& state) {
  Computer& c = computer();
  bench::runPaired(state, [&] { backupDevared(c.path("kopi.tfb")); },
                   {{"tar_pigz1", [&] {
                       bench::shell("tar c -C " + c.quoted("") + " devared | pigz -1 > " + c.quoted("tre.tar.gz"));
                     }}});
}
BENCHMARK(BM_BackupDevared)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every file back to its place on a machine that lost them (the folder emptied but for the program
// before each round, untimed: files identical to the archive's are not written again), beside
// unzip of the same archive and pigz -d | tar x of a tar c | pigz -1 file, each into an empty
// folder too.
void BM_RestoreDevared(benchmark::State& state) {
  Computer& c = computer();
  backupDevared(c.path("tilbake.tfb"));
  bench::shell("tar c -C " + c.quoted("") + " devared | pigz -1 > " + c.quoted("tilbake.tar.gz"));
  const auto empty = [&] {
    bench::shell("find " + c.quoted("devared") + " -mindepth 1 ! -path " + c.quoted("devared/devared") +
                 " -delete && rm -rf " + c.quoted("u") + ' ' + c.quoted("tar") + " && mkdir " + c.quoted("tar"));
  };
  // unzip warns (exit code 1) when it takes the leading "/" off the full paths a ".tfb" stores.
  bench::runPaired(
      state, [&] { c.window->RestoreFaktura(c.path("tilbake.tfb")); },
      {{"unzip",
        [&] { bench::shell("unzip -o -q " + c.quoted("tilbake.tfb") + " -d " + c.quoted("u") + "; [ $? -le 1 ]"); }},
       {"pigz_d_tar",
        [&] { bench::shell("pigz -d -c " + c.quoted("tilbake.tar.gz") + " | tar x -C " + c.quoted("tar")); }}},
      empty);
  // unzip writes the names as stored (not UTF-8), which the temporary folder cannot remove itself.
  bench::shell("rm -rf " + c.quoted("u") + ' ' + c.quoted("tar"));
}
BENCHMARK(BM_RestoreDevared)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
