// TLBackup's backups and restores on data of a real size: a Prisverk 2 database of about 100 MB
// and a Devared folder of a few hundred files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "backup/Main_frm.h"
#include "backup/backups.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/registry.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "shared/Tavlundcommon.h"

namespace {

constexpr int kRows = 400000;  // about 100 MB of quote lines
constexpr int kFiles = 300;    // Devared's folder
constexpr int kFileKb = 300;

struct Computer {
  QTemporaryDir root;
  ui::ScriptedDialogService dialogs;
  std::unique_ptr<TfrmMain> window;

  Computer() {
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
    {
      auto db = data::SqliteConnection::open(mssql::databaseFile("TAVLUND", "TLKalk2"));
      db->exec("CREATE TABLE pristilbud_detaljer (id INTEGER PRIMARY KEY, tekst TEXT, pris REAL)");
      db->beginTransaction();
      const QString filler(200, u'x');
      for (int i = 0; i < kRows; ++i)
        db->exec("INSERT INTO pristilbud_detaljer (tekst, pris) VALUES (:t, :p)",
                 {{"t", QString::number(i) + filler}, {"p", i * 1.25}});
      db->commit();
    }
    QDir().mkpath(r + "/pv2");
    QFile ini(r + "/pv2/tlkalk.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[db]\r\ndatasrc=(local)\\TAVLUND\r\ndatabase=TLKalk2\r\nuid=sa\r\npwd=Lur4pis!\r\n");
    ini.close();

    QByteArray block(kFileKb * 1024, 0);
    for (int i = 0; i < kFiles; ++i) {
      // Half compressible text, half random bytes, as invoices' PDFs and databases mix.
      for (int b = 0; b < block.size(); ++b)
        block[b] = b < block.size() / 2 ? char('a' + (b + i) % 23) : char(QRandomGenerator::global()->generate());
      const QString file = r + QString("/devared/data%1/fil%2.dat").arg(i % 10).arg(i);
      QDir().mkpath(QFileInfo(file).absolutePath());
      QFile f(file);
      f.open(QIODevice::WriteOnly);
      f.write(block);
    }
    {
      // The invoices, kept beside the program.
      QDir().mkpath(r + "/devared");
      auto invoices = data::SqliteConnection::create(r + "/devared/Data2000.mdb");
      invoices->exec("CREATE TABLE Devared (FakturaID INTEGER PRIMARY KEY, Kunde TEXT)");
      machine::RegistryKey user(machine::RootKey::CurrentUser);
      user.openKey("Software\\Tavlund\\Devared\\Settings", true);
      user.writeInteger("UseLocalDbPath", 1);
    }
    QFile program(r + "/devared/devared");  // what makes the folder Devared's installation
    program.open(QIODevice::WriteOnly);
    program.write("program");
    program.close();
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey(kTavlundFamilyKey, true);
    reg.writeString("TLPrisverk2_InstallDir", r + "/pv2");
    reg.writeString("TLFaktura_InstallDir", r + "/devared");

    window = std::make_unique<TfrmMain>();
    window->setArguments({"tlbackup"});
    window->setTerminate([](int) {});
    window->FormShow();
    window->FormActivate();
    window->OverwriteTarget = true;
  }
  ~Computer() { ui::setDialogs(nullptr); }
};

Computer& computer() {
  static Computer c;
  return c;
}

qint64 fileSize(const QString& f) { return QFileInfo(f).size(); }

void BM_BackupPrisverk2(benchmark::State& state) {
  Computer& c = computer();
  const QString target = c.root.path() + "/kopi.tpvb";
  for (auto _ : state)
    if (c.window->BackupPrisverk2(target) != tlbackup::kBackupDone) state.SkipWithError("backup failed");
  state.SetBytesProcessed(state.iterations() * fileSize(mssql::databaseFile("TAVLUND", "TLKalk2")));
}
BENCHMARK(BM_BackupPrisverk2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestorePrisverk2(benchmark::State& state) {
  Computer& c = computer();
  const QString archive = c.root.path() + "/kopi-restore.tpvb";
  if (c.window->BackupPrisverk2(archive) != tlbackup::kBackupDone) state.SkipWithError("backup failed");
  for (auto _ : state) c.window->RestorePrisverk2(archive);
  state.SetBytesProcessed(state.iterations() * fileSize(mssql::databaseFile("TAVLUND", "TLKalk2")));
}
BENCHMARK(BM_RestorePrisverk2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BackupDevared(benchmark::State& state) {
  Computer& c = computer();
  const QString target = c.root.path() + "/kopi.tfb";
  for (auto _ : state) {
    const QString result = c.window->BackupFaktura(target);
    if (result != tlbackup::kBackupDone) state.SkipWithError(result.toStdString().c_str());
  }
  state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileKb * 1024);
}
BENCHMARK(BM_BackupDevared)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreDevared(benchmark::State& state) {
  Computer& c = computer();
  const QString archive = c.root.path() + "/kopi-restore.tfb";
  if (c.window->BackupFaktura(archive) != tlbackup::kBackupDone) state.SkipWithError("backup failed");
  for (auto _ : state) c.window->RestoreFaktura(archive);
  state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileKb * 1024);
}
BENCHMARK(BM_RestoreDevared)->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardsticks, on the same data in the same run: Info-ZIP's "zip -1" and "unzip".
void runTool(benchmark::State& state, const QString& program, const QStringList& arguments, const QString& folder) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(program, arguments);
  // unzip warns (exit code 1) when it strips the leading "/" of the absolute names a ".tfb" stores.
  if (!p.waitForFinished(600000) || p.exitCode() > (program == "unzip" ? 1 : 0))
    state.SkipWithError(qPrintable(program + " failed"));
}

void BM_ZipDatabaseYardstick(benchmark::State& state) {
  Computer& c = computer();
  const QString database = mssql::databaseFile("TAVLUND", "TLKalk2");
  const QString zip = c.root.path() + "/zip-1.zip";
  for (auto _ : state) {
    QFile::remove(zip);
    runTool(state, "zip", {"-1", "-j", "-q", zip, database}, c.root.path());
  }
  state.SetBytesProcessed(state.iterations() * fileSize(database));
}
BENCHMARK(BM_ZipDatabaseYardstick)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnzipDatabaseYardstick(benchmark::State& state) {
  Computer& c = computer();
  const QString archive = c.root.path() + "/kopi-restore.tpvb";
  if (c.window->BackupPrisverk2(archive) != tlbackup::kBackupDone) state.SkipWithError("backup failed");
  for (auto _ : state) runTool(state, "unzip", {"-o", "-q", archive, "-d", c.root.path() + "/unzip-db"}, c.root.path());
  state.SetBytesProcessed(state.iterations() * fileSize(mssql::databaseFile("TAVLUND", "TLKalk2")));
}
BENCHMARK(BM_UnzipDatabaseYardstick)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZipFolderYardstick(benchmark::State& state) {
  Computer& c = computer();
  const QString zip = c.root.path() + "/zip-r.zip";
  for (auto _ : state) {
    QFile::remove(zip);
    runTool(state, "zip", {"-1", "-r", "-q", zip, "devared"}, c.root.path());
  }
  state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileKb * 1024);
}
BENCHMARK(BM_ZipFolderYardstick)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnzipFolderYardstick(benchmark::State& state) {
  Computer& c = computer();
  const QString archive = c.root.path() + "/kopi-restore.tfb";
  if (c.window->BackupFaktura(archive) != tlbackup::kBackupDone) state.SkipWithError("backup failed");
  for (auto _ : state)
    runTool(state, "unzip", {"-o", "-q", archive, "-d", c.root.path() + "/unzip-tree"}, c.root.path());
  state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileKb * 1024);
}
BENCHMARK(BM_UnzipFolderYardstick)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
