#include "backup/restores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "backup/backups.h"
#include "platform/data/sqlite_files.h"
#include "platform/machine/paths.h"
#include "platform/machine/run_record.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/dialogs.h"
#include "platform/zip/ziparchive.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"

namespace tlbackup {
namespace {

// The user ended a restore before anything was changed.
struct Cancelled {};

// Ends every other server process that uses the database.
void endServerProcesses(data::Connection& master, const QString& database) {
  const data::ResultSet db = master.query("SELECT dbid from master.dbo.sysdatabases where name =" + sqlText(database));
  if (db.rows.isEmpty()) return;  // no such database: nobody to end
  const int dbid = db.rows.front().value(0).toInt();
  const data::ResultSet processes =
      master.query("SELECT spid from master.dbo.sysprocesses where dbid =" + QString::number(dbid));
  for (const auto& row : processes.rows) master.exec("KILL " + QString::number(row.value(0).toInt()));
}

QString restoreStatement(const QString& database, const QString& file) {
  return "RESTORE DATABASE " + database + " FROM DISK = " + sqlText(file) + " WITH REPLACE";
}

// Puts the extracted backup file (a temporary of ours) into the server's own folder: moved there,
// or copied where the two folders lie on different disks. The file there must be this backup,
// never one left there by an earlier run.
void moveForServer(const QString& source, const QString& target) {
  removeStale(target);
  if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0 &&
      !QFile::copy(source, target))
    throw Failure("Kan ikke kopiere \"" + source + "\" til \"" + target + "\". Sikkerhetskopien er ikke lagt tilbake.");
}

// Where the server reads the extracted backup file: a copy in its Backup or Data folder, or the file itself.
QString fileForServer(const DatabaseProduct& product, const QString& extracted) {
  const QString folder = serverBackupFolder(product);
  if (folder.isEmpty()) return extracted;
  const QString copy = machine::joinPath(folder, product.member());
  moveForServer(extracted, copy);
  return copy;
}

void openForReading(archive::ZipArchive& zip, Busy& busy, const QString& fileName) {
  zip.onOverallProgress = [&busy](double percent) { busy.progress(percent); };
  zip.setFileName(fileName);
  zip.open();
}

// The backup file exactly as the backup stored it: at the root, under its own name. A user's document
// of that name in a subfolder, or in other letter case, is a document, never the database.
bool isDatabaseMember(const archive::Member& member, const QString& name) {
  return member.storedFolder.isEmpty() && member.fileName == name;
}

void requireDatabaseMember(const archive::ZipArchive& zip, const QString& fileName, const QString& name) {
  const std::vector<archive::Member> members = zip.findMembers(name);
  if (std::none_of(members.begin(), members.end(), [&](const archive::Member& m) { return isDatabaseMember(m, name); }))
    throw Failure("Sikkerhetskopien \"" + fileName + "\" inneholder ikke databasefilen " + name + ".");
}

// Extracts the product's backup file from the open archive into folder; gives its path there.
QString extractDatabaseMember(archive::ZipArchive& zip, const QString& fileName, const QString& name,
                              const QString& folder) {
  requireDatabaseMember(zip, fileName, name);
  zip.setBaseDir(folder);
  zip.setOverwriteMode(archive::OverwriteMode::Always);
  zip.memberFilter = [&](const archive::Member& m) { return isDatabaseMember(m, name); };
  zip.extractFiles(name);
  zip.memberFilter = nullptr;
  return machine::joinPath(folder, name);
}

// After the database was restored: which documents could not be put in place.
QString documentsNotPlaced(const QString& folder, const QStringList& members) {
  constexpr int kNamed = 10;
  QStringList named;
  for (const QString& m : members.mid(0, kNamed)) named << u'"' + m + u'"';
  QString text = "Databasen er lagt tilbake, men " + QString::number(members.size()) +
                 (members.size() == 1 ? QStringLiteral(" dokument") : QStringLiteral(" dokumenter")) +
                 " ble ikke lagt tilbake i \"" + folder + "\": " + named.join(QStringLiteral(", "));
  if (members.size() > kNamed) text += " og " + QString::number(members.size() - kNamed) + " til";
  return text + ".";
}

// The products' archives in the table's order, then Tavlund Total's raw server backup file.
const std::vector<RestoreRoute>& routes() {
  static const std::vector<RestoreRoute> list = [] {
    std::vector<RestoreRoute> routes;
    for (const ProductInfo& row : kProducts)
      routes.push_back({QString::fromLatin1(row.extension), false, row.product, QString::fromUtf8(row.restoreRefusal),
                        QString::fromUtf8(row.restoreQuestion)});
    routes.push_back(
        {QStringLiteral(".mdf"), true, Product::Total, QString::fromUtf8(productInfo(Product::Total).restoreRefusal),
         QStringLiteral("Dette vil overskrive dine data i Tavlund Totalt. Er du sikker på at du vil fortsette?")});
    return routes;
  }();
  return list;
}

}  // namespace

const RestoreRoute* restoreRoute(const QString& fileName) {
  const QString extension = machine::extractFileExt(fileName).toUpper();
  for (const RestoreRoute& route : routes())
    if (extension == route.extension.toUpper()) return &route;
  return nullptr;
}

QString restoreFilter() {
  QStringList names, patterns;
  for (const RestoreRoute& route : routes()) {
    names << u'*' + route.extension;
    // The raw server file's pattern has always been written in capitals.
    patterns << u'*' + (route.serverBackupFile ? route.extension.toUpper() : route.extension);
  }
  return "Tavlund Backup (" + names.join(QStringLiteral(", ")) + ")|" + patterns.join(u';');
}

void restoreBackup(Busy& busy, const Installation& found, const RestoreRoute& route, const QString& fileName) {
  if (route.serverBackupFile) return restoreTotalBackupFile(busy, found.total, fileName);
  switch (route.product) {
    case Product::Total: return restoreTotal(busy, found.total, fileName);
    case Product::Prisverk:
    case Product::Prisverk2: return restorePrisverk(busy, *found.database(route.product), fileName);
    case Product::Devared: return restoreFaktura(busy, fileName);
  }
}

void restoreTotalBackupFile(Busy& busy, const DatabaseProduct& total, const QString& fileName) {
  machine::sweepDeadRuns();
  BusyGuard guard(busy);
  auto master = mssql::openConnection(masterConnectionString(total));
  endServerProcesses(*master, total.database);
  master->exec(restoreStatement(total.database, fileName));
  ui::dialogs().message(kRestoreDone);
  master->close();
}

void restorePrisverk(Busy& busy, const DatabaseProduct& product, const QString& fileName) {
  machine::sweepDeadRuns();
  BusyGuard guard(busy);
  {
    const TemporaryFolder temp;
    archive::ZipArchive zip;
    openForReading(zip, busy, fileName);
    const QString extracted = extractDatabaseMember(zip, fileName, product.member(), temp.path());
    zip.close();

    const QString serverFile = fileForServer(product, extracted);
    auto master = mssql::openConnection(masterConnectionString(product));
    endServerProcesses(*master, product.database);
    master->exec(restoreStatement(product.database, serverFile));
    master->close();
  }
  ui::dialogs().message(kRestoreDone);
}

QString totalDocumentFolder(const QString& connectionString) {
  try {
    auto connection = mssql::openConnection(connectionString);
    const data::ResultSet rows =
        connection->query(QStringLiteral("SELECT info FROM tl_system WHERE beskrivelse='DokumentKatalog'"));
    connection->close();
    QString folder;
    if (rows.rows.isEmpty())
      folder = machine::resolveCaseInsensitive(machine::joinPath(GetTotalInstallDir(), "data/dokumenter"));
    else
      folder = rows.rows.front().value(0).toString();
    if (folder.isEmpty()) return {};
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return {};
    return folder;
  } catch (const std::exception&) {
    return {};
  }
}

void restoreTotal(Busy& busy, const DatabaseProduct& total, const QString& fileName) {
  machine::sweepDeadRuns();
  const QString member = total.member();
  BusyGuard guard(busy);  // ends after the documents-folder update below
  QString documents;      // where the documents went, once the database is restored
  std::exception_ptr failure;
  archive::ZipArchive zip;
  try {
    const TemporaryFolder temp;
    openForReading(zip, busy, fileName);
    requireDatabaseMember(zip, fileName, member);

    QString folder = totalDocumentFolder(total.connectionString);
    if (!folder.isEmpty()) QFile::remove(machine::joinPath(folder, member));
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      ui::dialogs().message(
          QStringLiteral("Standard plassering for tilleggsdokumenter ikke funnet!\nVennligst velg plassering selv."));
      ui::FileDialogSpec request;
      request.fileName = QStringLiteral("Vennligst velg dokumentplassering...");
      const auto choice = ui::dialogs().saveFile(request);
      if (!choice) {
        ui::dialogs().message(QStringLiteral("Tilbakelegging av sikkerhetskopi avbrutt!"));
        throw Cancelled{};
      }
      folder = machine::includeTrailingSlash(machine::extractFileDir(choice->fileName));
    }

    // Nothing is replaced unless everything can be: the database file is taken out and every
    // document written beside its place before the database is touched; the documents are put in
    // place only once the database is restored.
    const QString serverFile = fileForServer(total, extractDatabaseMember(zip, fileName, member, temp.path()));
    zip.fileMasks = {QStringLiteral("*.*")};
    zip.exclusionMasks.clear();
    zip.setBaseDir(folder);
    zip.setOverwriteMode(archive::OverwriteMode::Always);
    zip.memberFilter = [&](const archive::Member& m) { return !isDatabaseMember(m, member); };
    try {
      zip.stageFiles();
    } catch (const archive::ArchiveError& e) {
      throw Failure(e.message() + "\nIngenting er lagt tilbake: databasen og dokumentene er som før.");
    }

    auto master = mssql::openConnection(masterConnectionString(total));
    {
      SingleUserSwitch singleUser(*master, total);  // switched back however this block ends
      master->exec(restoreStatement(total.database, serverFile));
      documents = folder;
      endServerProcesses(*master, total.database);
      singleUser.end();
    }
    master->close();

    const QStringList notPlaced = zip.commitStaged();
    zip.close();
    if (!notPlaced.isEmpty()) throw Failure(documentsNotPlaced(folder, notPlaced));
    ui::dialogs().message(kRestoreDone);
  } catch (const Cancelled&) {
    // the user cancelled the choice of the documents folder: nothing was changed
  } catch (...) {
    failure = std::current_exception();
  }

  if (!documents.isEmpty()) {
    // The database is restored: its documents go back too, also when a step after the RESTORE failed.
    const QStringList notPlaced = zip.commitStaged();
    if (!notPlaced.isEmpty() && !failure)
      failure = std::make_exception_ptr(Failure(documentsNotPlaced(documents, notPlaced)));
    // The restored database names the folder its documents went to.
    try {
      auto connection = mssql::openConnection(total.connectionString);
      connection->exec("UPDATE tl_system SET info = " + sqlText(documents) + " WHERE beskrivelse = 'DokumentKatalog' ");
      connection->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The name by which a Devared data folder is known wherever the home folder lies.
const QString kFakturaDataFolderName = QStringLiteral("/Grenvik_Tavlund_AS/Tavlund Devared");

// Members of one kind that a Devared restore leaves out: counted, the first one named.
struct LeftOut {
  LeftOut(const QString& whyOne, const QString& whyMany) : one(whyOne), many(whyMany) {}
  QString one;   // why, for one member: "lå utenfor mappene til Tavlund Devared"
  QString many;  // the same for several
  int count = 0;
  QString first;

  void add(const QString& name) {
    if (count++ == 0) first = name;
  }
  QString text() const {
    if (count == 0) return {};
    if (count == 1) return "\n\nÉn fil i sikkerhetskopien " + one + " og ble ikke lagt tilbake: \"" + first + "\".";
    return "\n\n" + QString::number(count) + " filer i sikkerhetskopien " + many +
           " og ble ikke lagt tilbake, den første var \"" + first + "\".";
  }
};

bool isBelow(const QString& path, const QString& root) {
  if (root.isEmpty()) return false;
  return path.startsWith(root + u'/') || (root == u"/" && path.startsWith(u'/') && path != root);
}

// SQLite's files beside a database that a restore replaces belong to the file that was there: the
// next opener would roll them into the restored one.
void removeJournalsBeside(const QString& database) {
  for (const QString& suffix : data::journalSuffixes()) removeStale(database + suffix);
}

}  // namespace

void restoreFaktura(Busy& busy, const QString& fileName) {
  machine::sweepDeadRuns();
  BusyGuard guard(busy);
  archive::ZipArchive zip;
  openForReading(zip, busy, fileName);

  // Only Devared's own folders are written. An archive made under another home folder or installation
  // folder goes into this user's: the data folder is known by its name, the installation folder by
  // what the backup recorded.
  const auto root = [](const QString& folder) {
    return folder.trimmed().isEmpty() ? QString() : QDir::cleanPath(folder);
  };
  const QString installRoot = root(GetFakturaInstallDir());
  const QString dataRoot = root(GetFakturaDataDir());
  const QString recordedInstall = recordedFakturaInstallFolder(zip.comment);
  const auto targetOf = [&](const QString& stored) {
    const QString path = QDir::cleanPath(stored);
    if (const qsizetype at = path.indexOf(kFakturaDataFolderName + u'/'); at >= 0 && !dataRoot.isEmpty())
      return dataRoot + path.mid(at + kFakturaDataFolderName.size());
    if (!recordedInstall.isEmpty() && !installRoot.isEmpty() && isBelow(path, recordedInstall))
      return installRoot + path.mid(recordedInstall == u"/" ? 0 : recordedInstall.size());
    return path;
  };

  LeftOut outside{QStringLiteral("lå utenfor mappene til Tavlund Devared"),
                  QStringLiteral("lå utenfor mappene til Tavlund Devared")};
  LeftOut programs{QStringLiteral("er et program, et bibliotek eller en hjelpefil"),
                   QStringLiteral("er programmer, biblioteker eller hjelpefiler")};
  LeftOut journals{QStringLiteral("er en journalfil til en database, som ville ødelagt den tilbakelagte databasen,"),
                   QStringLiteral("er journalfiler til en database, som ville ødelagt den tilbakelagte databasen,")};
  LeftOut links{QStringLiteral("er en symbolsk lenke"), QStringLiteral("er symbolske lenker")};
  const auto matches = [](const QString& name, const QStringList& masks) {
    return std::any_of(masks.begin(), masks.end(),
                       [&](const QString& mask) { return archive::matchesMask(name, mask); });
  };

  const std::vector<archive::Member> members = zip.findMembers(QStringLiteral("*.*"));
  const std::vector<archive::Member> linked = zip.linkMembers();
  if (members.empty() && linked.empty())
    throw Failure("Sikkerhetskopien \"" + fileName + "\" er tom. Ingen filer er lagt tilbake.");
  std::map<QString, QString> accepted;  // stored name -> where it goes
  for (const archive::Member& m : members) {
    if (!QDir::isAbsolutePath(m.name)) {
      outside.add(m.name);
      continue;
    }
    const QString target = targetOf(m.name);
    const QString base = isBelow(target, installRoot) ? installRoot : isBelow(target, dataRoot) ? dataRoot : QString();
    if (base.isEmpty()) {
      outside.add(m.name);
      continue;
    }
    // What the backup leaves out never comes back, whatever an archive holds: a program written
    // back would run the archive's code, a journal would be rolled into the restored database. On
    // Linux a program may have any name: nothing runnable is written, and no runnable file replaced.
    const QStringList parts = target.mid(base == u"/" ? 1 : base.size() + 1).split(u'/');
    if (m.executable || (QFileInfo(target).isFile() && QFileInfo(target).isExecutable()) ||
        std::any_of(parts.begin(), parts.end(),
                    [&](const QString& part) { return matches(part, fakturaProgramMasks()); })) {
      programs.add(m.name);
      continue;
    }
    if (matches(m.fileName, fakturaJournalMasks())) {
      journals.add(m.name);
      continue;
    }
    accepted[m.name] = target;
  }
  for (const archive::Member& m : linked) links.add(m.name);
  const QString leftOut = outside.text() + programs.text() + journals.text() + links.text();
  const QString nothing = "Ingen filer fra sikkerhetskopien \"" + fileName + "\" er lagt tilbake." + leftOut;
  if (accepted.empty()) throw Failure(nothing);

  // A database that someone is using must not be replaced under them: nothing is written then. One
  // that a writer left with a hot journal when it died is rolled back first.
  for (const auto& [name, target] : accepted) {
    if (!QFileInfo(target).isFile() || !data::isSqliteDatabase(target)) continue;
    const QString why = data::databaseInUse(target);
    if (!why.isEmpty())
      throw Failure("Kan ikke legge tilbake sikkerhetskopien: databasen \"" + target + "\" er i bruk (" + why +
                    "). Avslutt Tavlund Devared og prøv igjen. Ingen filer er lagt tilbake.");
  }
  for (const auto& [name, target] : accepted)
    if (!QFileInfo::exists(target) || data::isSqliteDatabase(target)) removeJournalsBeside(target);

  zip.setBaseDir(QString());  // every member goes back to an absolute path
  zip.setOverwriteMode(archive::OverwriteMode::Always);
  zip.memberFilter = [&](const archive::Member& m) { return accepted.count(m.name) > 0; };
  zip.memberTarget = [&](const archive::Member& m) { return accepted.at(m.name); };
  const int written = zip.extractFiles(QStringLiteral("*.*"));
  zip.close();
  if (written == 0) throw Failure(nothing);
  for (const auto& [name, target] : accepted)
    if (data::isSqliteDatabase(target)) removeJournalsBeside(target);

  ui::dialogs().message(kRestoreDone + leftOut);
}

}  // namespace tlbackup
