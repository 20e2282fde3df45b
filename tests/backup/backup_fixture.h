#pragma once
// A throw-away computer with the Tavlund products TLBackup looks for: a stand-in instance
// TAVLUND, Tavlund Total, Prisverk 1 and 2 with their INI files and databases, Devared's folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

#include "backup/Main_frm.h"
#include "backup/backups.h"
#include "backup/detection.h"
#include "backup/restores.h"
#include "platform/data/sqlite_connection.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/zip/ziparchive.h"
#include "shared/Tavlundcommon.h"
#include "tests/fixtures/temp_machine.h"

inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace backupfix {

inline const QString kInstance = "TAVLUND";
inline const QString kPassword = "Lur4pis!";

enum Product { Total = 1, Prisverk = 2, Prisverk2 = 4, Devared = 8 };

class Machine {
 public:
  fixtures::TempMachine machine;

  Machine() {
    SetTavlundProgram(TavlundProgram::TLBackup);
    // TLBackup lies in a folder of Tavlund Total's installation.
    machine::setProgramFileForTesting(machine.path("tlt/TLBackup/tlbackup"));
  }
  ~Machine() { machine::setProgramFileForTesting(QString()); }

  QString path(const QString& relative) const { return machine.path(relative); }

  void family(const QString& name, const QString& value) const {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey(kTavlundFamilyKey, true);
    reg.writeString(name, value);
  }

  void instance() {
    if (!instanceMade_) mssql::createInstance(kInstance, kPassword);
    instanceMade_ = true;
  }

  static QByteArray ini(const QString& server, const QString& database) {
    return ("[db]\r\ndatasrc=" + server + "\r\ndatabase=" + database + "\r\nuid=sa\r\npwd=" + kPassword +
            "\r\nwinlogon=0\r\n")
        .toUtf8();
  }

  // Tavlund Total in <root>/tlt with its documents in <root>/docs.
  void installTotal(const QString& server = "127.0.0.1\\TAVLUND") {
    instance();
    family("InstallDir", path("tlt"));
    machine.writeFile("tlt/Bin/tavlund.ini", ini(server, "tl2002"));
    mssql::createDatabase(kInstance, "tl2002");
    mssql::execScript(kInstance, "tl2002", R"(
      CREATE TABLE tl_system (system_id int IDENTITY(1,1) PRIMARY KEY, beskrivelse varchar(50), info varchar(255))
      GO
      CREATE TABLE kontakt (kontakt_id int IDENTITY(1,1) PRIMARY KEY, navn nvarchar(50) NULL)
      GO
      INSERT INTO kontakt (navn) VALUES (N'Åse Ødegård')
    )");
    setDocumentFolder(path("docs"));
  }
  void setDocumentFolder(const QString& folder) {
    mssql::execScript(kInstance, "tl2002", "DELETE FROM tl_system");
    mssql::execScript(kInstance, "tl2002",
                      "INSERT INTO tl_system (beskrivelse, info) VALUES ('DokumentKatalog', '" +
                          QString(folder).replace("'", "''") + "')");
  }

  // Prisverk 1 or 2 in <root>/pv1 or <root>/pv2.
  void installPrisverk(int version, const QString& server = "127.0.0.1\\TAVLUND") {
    instance();
    const QString folder = version == 1 ? "pv1" : "pv2";
    const QString database = version == 1 ? "TLKalk" : "TLKalk2";
    family(version == 1 ? "TLPrisverk_InstallDir" : "TLPrisverk2_InstallDir", path(folder));
    machine.writeFile(folder + "/tlkalk.ini", ini(server, database));
    mssql::createDatabase(kInstance, database);
    mssql::execScript(kInstance, database, R"(
      CREATE TABLE vare (vare_id int IDENTITY(1,1) PRIMARY KEY, navn nvarchar(50) NULL)
      GO
      INSERT INTO vare (navn) VALUES (N'Spiker')
    )");
  }

  // Devared's folder <root>/devared with its program, data, help files and a library. The user keeps
  // the database beside the program (UseLocalDbPath), so that "Data2000.mdb" there is the one in use.
  void installDevared() {
    family("TLFaktura_InstallDir", path("devared"));
    for (const char* file : {"devared", "tlbackup", "tlsqlserver", "tlregister", "tljetreader",
                             "TLBackup.chm/index.html", "DEVARED.CHM/index.html", "libzip.so.4", "Data2000.mdb",
                             "Devared.INI", "Postnummer.txt", "old/Gammel.hlp", "eksport/faktura 1.pdf"})
      machine.writeFile("devared/" + QString::fromUtf8(file), QByteArray("innhold av ") + file);
    useLocalDatabase(true);
  }
  static void useLocalDatabase(bool on) {
    machine::RegistryKey reg(machine::RootKey::CurrentUser);
    reg.openKey("Software\\Tavlund\\Devared\\Settings", true);
    reg.writeInteger("UseLocalDbPath", on ? 1 : 0);
  }

  // What a writer killed in the middle of a transaction leaves: its changes partly in the database
  // file and the hot journal beside it that undoes them. True when the journal is there.
  static bool crashMidWrite(const QString& file) {
    QProcess p;
    p.start("python3", {"-c",
                        "import os, sqlite3, sys\n"
                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                        "c.execute('PRAGMA cache_size=5')\n"
                        "c.execute('BEGIN IMMEDIATE')\n"
                        "c.execute(\"UPDATE t SET navn = 'halvveis'\")\n"
                        "c.execute(\"INSERT INTO t (navn) SELECT hex(randomblob(400)) FROM (WITH RECURSIVE n(x) AS "
                        "(SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) SELECT x FROM n)\")\n"
                        "os._exit(0)\n",
                        file});
    p.waitForFinished(30000);
    return QFileInfo(file + "-journal").size() > 0;
  }
  static QString integrity(const QString& file) {
    return data::SqliteConnection::open(file)->query("PRAGMA integrity_check").rows.value(0).value(0).toString();
  }

  void install(int products) {
    if (products & Total) installTotal();
    if (products & Prisverk) installPrisverk(1);
    if (products & Prisverk2) installPrisverk(2);
    if (products & Devared) installDevared();
  }

  // A small invoice database (one row in "t") at the relative path; gives its full path.
  QString sqliteDatabase(const QString& relative, const QString& value) const {
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile::remove(file);
    auto db = data::SqliteConnection::create(file);
    db->exec("CREATE TABLE t (navn TEXT)");
    db->exec("INSERT INTO t (navn) VALUES (:v)", {{"v", value}});
    return file;
  }
  static QString sqliteValue(const QString& file) {
    auto db = data::SqliteConnection::open(file);
    const data::ResultSet rs = db->query("SELECT navn FROM t");
    return rs.rows.isEmpty() ? QString() : rs.rows.front().value(0).toString();
  }

  // No Backup folder for the instance: the registry no longer names its folder.
  static void dropSqlPath() {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\" + kInstance + "\\Setup", false);
    reg.deleteValue("SQLPath");
  }

  QString scalar(const QString& database, const QString& sql) const {
    const auto results = mssql::execScript(kInstance, database, sql);
    return results.isEmpty() || results.back().rows.isEmpty() ? QString()
                                                              : results.back().rows.front().value(0).toString();
  }

 private:
  bool instanceMade_ = false;
};

// The main window after its first showing and detection, with a fixed command line.
inline std::unique_ptr<TfrmMain> detectedWindow(const QStringList& arguments = {"tlbackup"}) {
  auto w = std::make_unique<TfrmMain>();
  w->setArguments(arguments);
  w->setTerminate([](int) {});
  w->FormShow();
  w->FormActivate();
  return w;
}

// The window through its buttons, with scripted dialogs.
struct Session {
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  std::unique_ptr<TfrmMain> w = detectedWindow();
  // Presses "Lag sikkerhetskopi" for the target; gives the texts shown.
  QStringList backup(const QString& target) {
    dialogs.clear();
    w->edtBackupTarget()->setText(target);
    w->btnBackupClick();
    return dialogs.texts();
  }
  void backup(QRadioButton* radio, const QString& target) {
    w->checkRadio(radio);
    const QStringList texts = backup(target);
    ASSERT_EQ(texts.value(texts.size() - 1), tlbackup::kBackupDone);
  }
  // "Legg tilbake" with the answers queued; gives the texts shown.
  QStringList restore(const QString& file, QList<ui::Answer> answers = {ui::Answer::Yes}) {
    dialogs.clear();
    for (ui::Answer a : answers) dialogs.queueAnswer(a);
    w->edtRestoreFilename()->setText(file);
    w->btnRestoreClick();
    return dialogs.texts();
  }
};

// The busy state as a window would hold it: whether it is on, and the last progress.
struct BusyRecorder : tlbackup::Busy {
  void BeginBusy() override { busy = true, ++begun; }
  void EndBusy() override { busy = false; }
  void progress(double percent) override {
    lastProgress = percent;
    if (onProgress) onProgress(percent);
  }
  std::function<void(double)> onProgress;  // a test's own step while an archive is read or written
  bool busy = false;
  int begun = 0;
  double lastProgress = -1;
};

// Backups and restores without a window: what detection found, scripted dialogs and the busy state.
struct Windowless {
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  BusyRecorder busy;
  tlbackup::Installation found;
  bool overwriteTarget = false;

  Windowless() { tlbackup::detectProducts(found, {}); }

  const tlbackup::DatabaseProduct& product(tlbackup::Product p) const { return *found.database(p); }
  tlbackup::BackupResult backup(tlbackup::Product p, const QString& target) {
    dialogs.clear();
    return tlbackup::backupProduct(busy, found, p, target, overwriteTarget);
  }
  // A backup that must succeed.
  void backedUp(tlbackup::Product p, const QString& target) {
    const tlbackup::BackupResult result = backup(p, target);
    ASSERT_TRUE(result.succeeded) << result.text.toStdString();
  }
  // The product's restore; gives the texts shown, with the failure's message last when it threw.
  QStringList restore(tlbackup::Product p, const QString& file) {
    dialogs.clear();
    failure.clear();
    try {
      switch (p) {
        case tlbackup::Product::Total: tlbackup::restoreTotal(busy, found.total, file); break;
        case tlbackup::Product::Prisverk:
        case tlbackup::Product::Prisverk2: tlbackup::restorePrisverk(busy, product(p), file); break;
        case tlbackup::Product::Devared: tlbackup::restoreFaktura(busy, file); break;
      }
    } catch (const std::exception& e) {
      failure = QString::fromStdString(e.what());
    }
    return failure.isEmpty() ? dialogs.texts() : dialogs.texts() << failure;
  }
  QString failure;  // the message of the last restore's exception, "" when it ended normally
};

// An archive made by hand: for each (folder, mask) the matching files below folder, stored relative
// to it or with their full paths.
inline void writeArchive(const QString& target, const QList<std::pair<QString, QString>>& parts,
                         archive::StorePath store = archive::StorePath::RelativePath) {
  archive::ZipArchive zip;
  zip.setFileName(target);
  zip.create();
  for (const auto& [folder, mask] : parts) {
    zip.setBaseDir(folder);
    zip.setStorePath(store);
    zip.setOverwriteMode(archive::OverwriteMode::Always);
    zip.addFiles(mask);
  }
  zip.close();
}

// "unzip -l" member names in archive order.
inline QStringList zipMembers(const QString& archive) {
  QProcess p;
  p.start("zipinfo", {"-1", archive});
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Sets or clears a file's or folder's immutable flag (chattr +i); false where that cannot be done
// (another file system, or not root).
inline bool setImmutable(const QString& path, bool on) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

inline QByteArray readFile(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifdef TLBACKUP
// The real program, as a user or a scheduler runs it.
struct Result {
  int code;
  QString err;
};
enum class DisplayMode { Offscreen, None };
// The program as installed in a folder of its own: without Tavlund Total, detection takes the folder
// above the program's as Total's and writes a missing "tavlund.ini" into its "Bin", which for the
// build's program is the build's folder of programs, Devared's installation.
inline QString installedTlbackup() {
  static QTemporaryDir folder;
  const QString program = folder.path() + "/Tavlund/Bin/tlbackup";
  if (!QFileInfo::exists(program)) {
    QDir().mkpath(QFileInfo(program).path());
    QFile::copy(TLBACKUP, program);
  }
  return program;
}

inline Result runTlbackup(const QStringList& args, DisplayMode display = DisplayMode::Offscreen,
                          int timeoutMs = 60000) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  if (display == DisplayMode::Offscreen)
    env.insert("QT_QPA_PLATFORM", "offscreen");
  else
    env.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(env);  // HOME, XDG_* and TAVLUND_MACHINE_ROOT of the fixture
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(installedTlbackup(), args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return {-1, "timeout"};
  }
  return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}
#endif

}  // namespace backupfix
