#include "backup/backups.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "platform/data/sqlite_files.h"
#include "platform/machine/paths.h"
#include "platform/machine/run_record.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "platform/zip/ziparchive.h"
#include "shared/Tavlundcommon.h"

namespace tlbackup {
namespace {

const QString kRecordHeader = QStringLiteral("Tavlund Devared");
const QString kInstallFolderKey = QStringLiteral("InstallDir=");

const QStringList kFakturaExclusions = fakturaProgramMasks() + fakturaJournalMasks();

// The database files below folder that the backup takes, by their full path as the archive stores it.
QStringList databasesBelow(const QString& folder, const QString& target) {
  QStringList found;
  const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QString archive = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
  QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString stored = base + file.mid(base.size());
    const QString name = it.fileName();
    if (stored == archive || !data::isSqliteDatabase(file)) continue;
    if (std::any_of(kFakturaExclusions.begin(), kFakturaExclusions.end(),
                    [&](const QString& mask) { return archive::matchesMask(name, mask); }))
      continue;
    found << stored;
  }
  found.sort();
  return found;
}

// The links the archive met and did not follow (they can lead anywhere), counted and the first named.
QString linksLeftOut(const archive::ZipArchive& zip, const QString& where) {
  const int count = zip.leftOutLinks();
  if (count == 0) return {};
  if (count == 1)
    return "1 symbolsk lenke " + where + " ble ikke fulgt, og det den peker på er ikke med i sikkerhetskopien: \"" +
           zip.firstLeftOutLink() + "\".";
  return QString::number(count) + " symbolske lenker " + where +
         " ble ikke fulgt, og det de peker på er ikke med i sikkerhetskopien. Den første var \"" +
         zip.firstLeftOutLink() + "\".";
}

// The server's backup file as the server writes it.
class BackupBeingWritten : public archive::GrowingFile {
 public:
  explicit BackupBeingWritten(std::shared_ptr<mssql::BackupProgress> progress) : progress_(std::move(progress)) {}
  int fd() const override { return progress_->fd(); }
  quint64 size() const override { return quint64(progress_->size()); }
  bool waitFinal(quint64 from, quint64 to) override { return progress_->waitFinal(qint64(from), qint64(to)); }
  bool waitComplete() override { return progress_->waitComplete(); }

 private:
  std::shared_ptr<mssql::BackupProgress> progress_;
};

// Done, with what was left out.
void succeeded(BackupResult& result, const QString& leftOut) {
  result.succeeded = true;
  result.leftOut = leftOut;
  if (!leftOut.isEmpty()) result.text += "\n\n" + leftOut;
}

}  // namespace

const QStringList& fakturaProgramMasks() {
  static const QStringList masks = {"*.exe",       "*.dll",      "*.cnt",       "*.hlp",   "*.HLP",
                                    "*.gid",       "*.chm",      "*.CHM",       "devared", "tlbackup",
                                    "tlsqlserver", "tlregister", "tljetreader", "*.so",    "*.so.*"};
  return masks;
}

const QStringList& fakturaJournalMasks() {
  static const QStringList masks = [] {
    QStringList list;
    for (const QString& suffix : data::journalSuffixes()) list << u'*' + suffix;
    return list;
  }();
  return masks;
}

QString fakturaArchiveComment(const QString& installFolder) {
  return kRecordHeader + u'\n' + kInstallFolderKey + QDir::cleanPath(installFolder);
}

QString recordedFakturaInstallFolder(const QString& comment) {
  const QStringList lines = comment.split(u'\n');
  if (lines.value(0) != kRecordHeader) return {};
  for (const QString& line : lines)
    if (line.startsWith(kInstallFolderKey)) {
      const QString folder = QDir::cleanPath(line.mid(kInstallFolderKey.size()));
      return QDir::isAbsolutePath(folder) ? folder : QString();
    }
  return {};
}

bool confirmOverwrite(const QString& target, bool overwriteTarget) {
  if (overwriteTarget || !QFileInfo::exists(target)) return true;
  return ui::dialogs().ask(QStringLiteral("Filen eksisterer allerede. Ønsker du å overskrive?"),
                           QStringLiteral("Advarsel!"), ui::Buttons::YesNo, ui::Icon::None) == ui::Answer::Yes;
}

BackupResult backupDatabase(Busy& busy, const DatabaseProduct& product, const QString& target, bool overwriteTarget) {
  // An existing archive stays until the new one is complete: the archive is written beside it and
  // renamed over it when closed, so a failing backup never leaves the user without one.
  if (!confirmOverwrite(target, overwriteTarget)) return {kBackupCancelled, false, {}};
  const QString documents = product.product == Product::Total ? GetDocumentFolder(product.connectionString) : QString();
  machine::sweepDeadRuns();

  QString staging;
  bool temporary = false;
  BusyGuard guard(busy, BusyGuard::Later);
  struct RemoveTemporary {
    const QString& folder;
    const bool& temporary;
    ~RemoveTemporary() {
      if (temporary && !folder.isEmpty()) machine::removeTemporaryFolder(folder);
    }
  } removeTemporary{staging, temporary};
  // An earlier run's backup file goes from the server's folder at once; the file system frees it
  // while the server writes the new one.
  std::optional<StaleRemoval> earlierBackup;

  const auto stage = [&] {
    staging = serverBackupFolder(product);
    if (staging.isEmpty()) {
      temporary = true;
      staging = makeTemporaryFolder();
    }
    earlierBackup.emplace(machine::joinPath(staging, product.member()));
  };

  // The Prisverk backups let a staging failure reach the error dialog.
  const bool stagingBeforeCatch = product.product != Product::Total;
  if (stagingBeforeCatch) stage();
  guard.begin();
  BackupResult result{kBackupDone, false, {}};
  QString sameNameLeftOut;
  try {
    if (!stagingBeforeCatch) stage();
    const QString backupFile = machine::joinPath(staging, product.member());
    // The server writes its backup file on a thread while the archive deflates what is written of
    // it; the archive is complete only once the server's file is.
    std::shared_ptr<mssql::BackupProgress> written = std::make_shared<mssql::BackupProgress>(backupFile);
    std::exception_ptr serverError;
    std::thread server([&] {
      try {
        auto connection = mssql::openConnection(product.connectionString);
        connection->exec("BACKUP DATABASE " + product.database + " TO DISK = " + sqlText(backupFile));
        connection->close();
      } catch (...) {
        serverError = std::current_exception();
      }
      written->statementEnded();
    });
    struct JoinServer {
      std::thread& server;
      ~JoinServer() {
        if (server.joinable()) server.join();
      }
    } joinServer{server};
    // The server's failure is the one to tell, also when the archive failed on its file.
    const auto serverDone = [&] {
      if (server.joinable()) server.join();
      if (serverError) std::rethrow_exception(serverError);
    };
    archive::ZipArchive zip;
    zip.onOverallProgress = [&busy](double percent) { busy.progress(percent); };
    zip.setFileName(target);
    zip.create();
    zip.setBaseDir(staging);
    zip.setStorePath(archive::StorePath::RelativePath);
    zip.setOverwriteMode(archive::OverwriteMode::IfNewer);
    const bool following = written->waitBegun();
    const auto addDatabase = [&] {
      if (following)
        zip.addGrowingFile(std::make_shared<BackupBeingWritten>(written), backupFile, product.member());
      else
        zip.addFileAs(backupFile, product.member());
    };
    if (following) {
      addDatabase();
    } else {
      serverDone();
      if (zip.addFiles(product.member()) == 0)
        throw Failure("Databaseserveren laget ingen sikkerhetskopi av databasen " + product.database + " i \"" +
                      staging + "\". Sikkerhetskopien er ikke laget.");
    }
    if (product.product == Product::Total) {
      // An empty lookup or the root folder would take the whole disk.
      if (!documents.isEmpty() && machine::excludeTrailingSlash(documents) != u"/") {
        zip.setBaseDir(documents);
        zip.setStorePath(archive::StorePath::RelativePath);
        zip.setOverwriteMode(archive::OverwriteMode::IfNewer);
        zip.addFiles(QStringLiteral("*.*"));
        // The database file lies at the archive's root under its own name, where a restore takes it
        // for the database: a document of that name there never takes its place.
        const QString sameName = machine::joinPath(documents, product.member());
        if (const QFileInfo info(sameName); info.isFile() && !info.isSymLink()) {
          addDatabase();
          sameNameLeftOut = "Dokumentet \"" + sameName +
                            "\" har samme navn som databasefilen og er ikke med i sikkerhetskopien: gi det et "
                            "annet navn for å ta det med.";
        }
      }
    }
    try {
      zip.close();
    } catch (...) {
      serverDone();
      throw;
    }
    serverDone();
    QStringList leftOut{linksLeftOut(zip, QStringLiteral("i dokumentmappen")), sameNameLeftOut};
    leftOut.removeAll(QString());
    succeeded(result, leftOut.join(u' '));
  } catch (...) {
    result.text = ui::exceptionMessage(std::current_exception());
  }
  return result;
}

BackupResult backupFaktura(Busy& busy, const QString& target, bool overwriteTarget) {
  const QString folder = GetFakturaInstallDir();
  // An empty folder would mean the current directory.
  if (folder.trimmed().isEmpty())
    return {QStringLiteral("Finner ikke installasjonsmappen til Tavlund Devared. Sikkerhetskopien er ikke laget."),
            false,
            {}};
  // A user who never started Devared has no invoices: an archive without them would be taken for a backup.
  if (const QString database = GetFakturaDatabase(folder); !QFileInfo(database).isFile())
    return {"Finner ikke fakturadatabasen til Tavlund Devared for denne brukeren (\"" + database +
                "\"). Sikkerhetskopien er ikke laget.",
            false,
            {}};
  if (!confirmOverwrite(target, overwriteTarget)) return {kBackupCancelled, false, {}};
  machine::sweepDeadRuns();
  BackupResult result{kBackupDone, false, {}};
  BusyGuard guard(busy);
  QString snapshots;
  try {
    archive::ZipArchive zip;
    zip.onOverallProgress = [&busy](double percent) { busy.progress(percent); };
    zip.setFileName(target);
    zip.create();
    zip.setStorePath(archive::StorePath::FullPathWithDrive);
    zip.exclusionMasks = kFakturaExclusions;
    zip.fileMasks = {QStringLiteral("*.*")};
    zip.comment = fakturaArchiveComment(folder);  // lets a restore on another computer find its way
    // The installation folder, and the user's data folder where "Devared.INI" and, unless the
    // database lies beside the program, the invoices are.
    QStringList folders{folder};
    if (const QString data = GetFakturaDataDir(); isExistingFolder(data)) folders << data;
    for (const QString& f : folders) {
      zip.setBaseDir(f);
      zip.addFiles();
    }
    // Databases go in as a snapshot taken through SQLite, consistent while Devared writes to them.
    for (const QString& f : folders)
      for (const QString& database : databasesBelow(f, target)) {
        if (snapshots.isEmpty()) snapshots = makeTemporaryFolder();
        const QString snapshot = machine::joinPath(snapshots, QString::number(QDir(snapshots).count()) + ".db");
        data::copyDatabase(database, snapshot);
        zip.addFileAs(snapshot, database);
      }
    zip.close();
    succeeded(result, linksLeftOut(zip, QStringLiteral("i mappene til Tavlund Devared")));
  } catch (...) {
    result.text = ui::exceptionMessage(std::current_exception());
  }
  if (!snapshots.isEmpty()) machine::removeTemporaryFolder(snapshots);
  return result;
}

BackupResult backupProduct(Busy& busy, const Installation& found, Product product, const QString& target,
                           bool overwriteTarget) {
  if (const DatabaseProduct* database = found.database(product))
    return backupDatabase(busy, *database, target, overwriteTarget);
  return backupFaktura(busy, target, overwriteTarget);
}

}  // namespace tlbackup
