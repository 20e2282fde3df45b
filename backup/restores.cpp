#include "backup/restores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "backup/backups.h"
#include "backup/faktura_members.h"
#include "platform/data/sqlite_files.h"
#include "platform/machine/paths.h"
#include "platform/machine/run_record.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/dialogs.h"
#include "platform/zip/extraction.h"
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

// When the server last created or restored the database; "" when it has no such database.
QString databaseDate(data::Connection& master, const QString& database) {
  const data::ResultSet db =
      master.query("SELECT crdate from master.dbo.sysdatabases where name =" + sqlText(database));
  return db.rows.isEmpty() ? QString() : db.rows.front().value(0).toString();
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

const QString kNothingOfTotalChanged =
    QStringLiteral("Ingenting er lagt tilbake: databasen og dokumentene er som før.");
const QString kNothingOfFakturaChanged =
    QStringLiteral("Ingenting er lagt tilbake: filene til Tavlund Devared er som før.");

// The members of a commit that could not be put in place, named.
QStringList namesOf(const std::vector<archive::NotPlaced>& notPlaced) {
  QStringList names;
  for (const archive::NotPlaced& n : notPlaced) names << n.member;
  return names;
}

// After the database was restored: which documents could not be put in place.
QString documentsNotPlaced(const QString& start, const QString& folder, const QStringList& members) {
  constexpr int kNamed = 10;
  QStringList named;
  for (const QString& m : members.mid(0, kNamed)) named << u'"' + m + u'"';
  QString text = start + QString::number(members.size()) +
                 (members.size() == 1 ? QStringLiteral(" dokument") : QStringLiteral(" dokumenter")) +
                 " ble ikke lagt tilbake i \"" + folder + "\": " + named.join(QStringLiteral(", "));
  if (members.size() > kNamed) text += " og " + QString::number(members.size() - kNamed) + " til";
  return text + ".";
}

// Members of one kind that a restore leaves out: counted, the first one named.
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

// The links of an archive, which are never made, and what it stores below them, which is never
// written: a link in the archive could otherwise lead a later member anywhere.
struct LinksLeftOut {
  LeftOut links{QStringLiteral("er en symbolsk lenke"), QStringLiteral("er symbolske lenker")};
  LeftOut below{QStringLiteral("ligger under en symbolsk lenke"), QStringLiteral("ligger under symbolske lenker")};

  void add(const archive::Plan& plan) {
    for (const archive::PlannedMember& p : plan) {
      if (p.outcome == archive::PlannedMember::Outcome::Link) links.add(p.member.name);
      if (p.outcome == archive::PlannedMember::Outcome::BelowLink) below.add(p.member.name);
    }
  }
  QString text() const { return links.text() + below.text(); }
};

// What a restore writes down before it puts its files in place, so that a later run can complete
// it should this one die meanwhile: key=value lines.
struct RestoreCommit {
  QString restore;  // the backup file, as the user named it
  Product product = Product::Devared;
  QString server, database;  // Tavlund Total's
  QString serverFile;        // the backup file the server restores the database from
  QString documents;         // where the documents go
  bool restored = false;     // the database is the backup's
  // The database's date before the RESTORE: a later one means the RESTORE ran, also when the run
  // died before it could write that down.
  QString databaseDate;

  QByteArray text() const {
    QStringList lines{"restore=" + restore,
                      "product=" + productExtension(product),
                      "server=" + server,
                      "database=" + database,
                      "serverFile=" + serverFile,
                      "documents=" + documents,
                      "restored=" + QString::number(int(restored)),
                      "databaseDate=" + databaseDate};
    return lines.join(u'\n').toUtf8();
  }
  static std::optional<RestoreCommit> parse(const QByteArray& text) {
    RestoreCommit commit;
    QString product;
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
      const QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
      if (key == u"restore") commit.restore = value;
      if (key == u"product") product = value;
      if (key == u"server") commit.server = value;
      if (key == u"database") commit.database = value;
      if (key == u"serverFile") commit.serverFile = value;
      if (key == u"documents") commit.documents = value;
      if (key == u"restored") commit.restored = value == u"1";
      if (key == u"databaseDate") commit.databaseDate = value;
    }
    for (const ProductInfo& row : kProducts)
      if (product == QLatin1String(row.extension)) {
        commit.product = row.product;
        return commit;
      }
    return std::nullopt;
  }
};

// The restored database names the folder its documents went to.
void recordDocumentFolder(const DatabaseProduct& total, const QString& documents) {
  auto connection = mssql::openConnection(total.connectionString);
  connection->exec("UPDATE tl_system SET info = " + sqlText(documents) + " WHERE beskrivelse = 'DokumentKatalog' ");
  connection->close();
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
  archive::Staging serverCopy;  // the database's file beside the documents, when the server has no folder
  archive::Staging staged;      // the documents, beside their places
  try {
    openForReading(zip, busy, fileName);
    requireDatabaseMember(zip, fileName, member);

    QString folder = totalDocumentFolder(total.connectionString);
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

    // Nothing is replaced unless everything can be: the database's file is taken out and every
    // document written beside its place before the database is touched. The server reads the file
    // in its own folder, else beside the documents, where it stays until the restore has ended
    // (a later run may need it to complete the restore).
    QString serverFile;
    LinksLeftOut linksLeftOut;
    auto master = mssql::openConnection(masterConnectionString(total));
    const QString dateBefore = databaseDate(*master, total.database);
    try {
      if (const QString serverFolder = serverBackupFolder(total); !serverFolder.isEmpty()) {
        serverFile = extractDatabaseMember(zip, fileName, member, serverFolder);
      } else {
        zip.setBaseDir(folder);
        zip.setOverwriteMode(archive::OverwriteMode::Always);
        zip.memberFilter = [&](const archive::Member& m) { return isDatabaseMember(m, member); };
        const archive::Plan plan = zip.plan({member}, {});
        serverCopy = zip.stage(plan);
        serverFile = serverCopy.stagedFile(plan.front().target);
      }
      zip.setBaseDir(folder);
      zip.setOverwriteMode(archive::OverwriteMode::Always);
      zip.memberFilter = [&](const archive::Member& m) { return !isDatabaseMember(m, member); };
      const archive::Plan plan = zip.plan({QStringLiteral("*.*")}, {});
      linksLeftOut.add(plan);
      staged = zip.stage(plan);
      zip.close();
      staged.recordCommit(
          RestoreCommit{fileName, Product::Total, total.server, total.database, serverFile, folder, false, dateBefore}
              .text());
    } catch (const archive::ArchiveError& e) {
      throw Failure(e.message() + u'\n' + kNothingOfTotalChanged);
    }

    {
      SingleUserSwitch singleUser(*master, total);  // switched back however this block ends
      master->exec(restoreStatement(total.database, serverFile));
      documents = folder;
      staged.updateCommitDetails(
          RestoreCommit{fileName, Product::Total, total.server, total.database, serverFile, folder, true, dateBefore}
              .text());
      endServerProcesses(*master, total.database);
      singleUser.end();
    }
    master->close();

    const QStringList notPlaced = namesOf(staged.commit());
    if (!notPlaced.isEmpty())
      throw Failure(documentsNotPlaced(QStringLiteral("Databasen er lagt tilbake, men "), folder, notPlaced));
    ui::dialogs().message(kRestoreDone + linksLeftOut.text());
  } catch (const Cancelled&) {
    // the user cancelled the choice of the documents folder: nothing was changed
  } catch (...) {
    failure = std::current_exception();
  }

  if (!documents.isEmpty()) {
    // The database is restored: its documents go back too, also when a step after the RESTORE failed.
    const QStringList notPlaced = namesOf(staged.commit());
    if (!notPlaced.isEmpty() && !failure)
      failure = std::make_exception_ptr(
          Failure(documentsNotPlaced(QStringLiteral("Databasen er lagt tilbake, men "), documents, notPlaced)));
    try {
      recordDocumentFolder(total, documents);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    staged.endCommit();
  }
  if (failure) std::rethrow_exception(failure);
}

void restoreFaktura(Busy& busy, const QString& fileName) {
  machine::sweepDeadRuns();
  BusyGuard guard(busy);
  archive::ZipArchive zip;
  openForReading(zip, busy, fileName);

  const auto root = [](const QString& folder) {
    return folder.trimmed().isEmpty() ? QString() : QDir::cleanPath(folder);
  };
  const FakturaFolders folders{root(GetFakturaInstallDir()), root(GetFakturaDataDir()),
                               recordedFakturaInstallFolder(zip.comment)};
  const auto place = [&](const QString& target, const archive::Member& member) {
    const QFileInfo info(target);
    FakturaPlace there;
    there.runnable = info.isFile() && info.isExecutable();
    // Only the installation folder is compared: a user may not be able to write it.
    there.identical = target.startsWith(folders.install + u'/') && archive::holdsMember(target, member);
    return there;
  };

  LeftOut outside{QStringLiteral("lå utenfor mappene til Tavlund Devared"),
                  QStringLiteral("lå utenfor mappene til Tavlund Devared")};
  LeftOut programs{QStringLiteral("er et program, et bibliotek eller en hjelpefil"),
                   QStringLiteral("er programmer, biblioteker eller hjelpefiler")};
  LeftOut journals{QStringLiteral("er en journalfil til en database, som ville ødelagt den tilbakelagte databasen,"),
                   QStringLiteral("er journalfiler til en database, som ville ødelagt den tilbakelagte databasen,")};
  LinksLeftOut links;

  const std::vector<archive::Member> members = zip.findMembers(QStringLiteral("*.*"));
  const std::vector<archive::Member> linked = zip.linkMembers();
  if (members.empty() && linked.empty())
    throw Failure("Sikkerhetskopien \"" + fileName + "\" er tom. Ingen filer er lagt tilbake.");
  std::map<QString, QString> accepted;  // stored name -> where it goes
  int identical = 0;
  const auto judge = [&](const archive::Member& m, bool isLink) {
    const bool belowLink = std::any_of(linked.begin(), linked.end(),
                                       [&](const archive::Member& l) { return m.name.startsWith(l.name + u'/'); });
    const FakturaMemberFate fate =
        fakturaMemberFate(m, isLink, belowLink, folders, [&](const QString& target) { return place(target, m); });
    switch (fate.outcome) {
      case FakturaMemberFate::Outcome::Restore: accepted[m.name] = fate.target; break;
      case FakturaMemberFate::Outcome::Identical: ++identical; break;
      case FakturaMemberFate::Outcome::Outside: outside.add(m.name); break;
      case FakturaMemberFate::Outcome::Program: programs.add(m.name); break;
      case FakturaMemberFate::Outcome::Journal: journals.add(m.name); break;
      case FakturaMemberFate::Outcome::Link: (isLink ? links.links : links.below).add(m.name); break;
    }
  };
  for (const archive::Member& m : members) judge(m, false);
  for (const archive::Member& m : linked) judge(m, true);
  const QString leftOut = outside.text() + programs.text() + journals.text() + links.text();
  if (accepted.empty() && identical == 0)
    throw Failure("Ingen filer fra sikkerhetskopien \"" + fileName + "\" er lagt tilbake." + leftOut);

  // A database that someone is using must not be replaced under them: nothing is written then. What
  // a writer that died left beside one (a hot journal, a log of committed transactions) is brought
  // into it first, so that a restore that stops changes nothing of it.
  for (const auto& [name, target] : accepted) {
    if (!QFileInfo(target).isFile() || !data::isSqliteDatabase(target)) continue;
    const QString why = data::databaseInUse(target);
    if (!why.isEmpty())
      throw Failure("Kan ikke legge tilbake sikkerhetskopien: databasen \"" + target + "\" er i bruk (" + why +
                    "). Avslutt Tavlund Devared og prøv igjen. Ingen filer er lagt tilbake.");
  }

  // Every file is written beside its place before any is put there.
  zip.setBaseDir(QString());  // every member goes back to an absolute path
  zip.setOverwriteMode(archive::OverwriteMode::Always);
  zip.memberFilter = [&](const archive::Member& m) { return accepted.count(m.name) > 0; };
  zip.memberTarget = [&](const archive::Member& m) { return accepted.at(m.name); };
  archive::Staging staged;
  try {
    staged = zip.stage(zip.plan({QStringLiteral("*.*")}, {}));
    // SQLite's files beside a database belong to the file there: the next opener would roll them
    // into the restored one. They go when the database is put in place, not before.
    for (const auto& [name, target] : accepted)
      if (data::isSqliteDatabase(target) || data::isSqliteDatabase(staged.stagedFile(target)))
        staged.removeBesideWhenPlaced(target, data::journalSuffixes());
    staged.recordCommit(RestoreCommit{fileName, Product::Devared, {}, {}, {}, {}, false, {}}.text());
  } catch (const archive::ArchiveError& e) {
    throw Failure(e.message() + u'\n' + kNothingOfFakturaChanged);
  }
  zip.close();
  const QStringList notPlaced = namesOf(staged.commit());
  staged.endCommit();
  if (!notPlaced.isEmpty())
    throw Failure(QString::number(notPlaced.size()) +
                  " av filene i sikkerhetskopien ble ikke lagt tilbake, den første var \"" + notPlaced.front() + "\".");

  ui::dialogs().message(kRestoreDone + leftOut);
}

void completeInterruptedRestores(Product product, const DatabaseProduct* database) {
  archive::forEachDeadCommit([&](archive::DeadCommit& dead) {
    std::optional<RestoreCommit> commit = RestoreCommit::parse(dead.details());
    if (!commit || commit->product != product) return;
    if (product == Product::Total &&
        (database == nullptr || commit->server.compare(database->server, Qt::CaseInsensitive) != 0 ||
         commit->database.compare(database->database, Qt::CaseInsensitive) != 0))
      return;
    const QString begun =
        "Tilbakeleggingen av sikkerhetskopien \"" + commit->restore + "\" ble avbrutt før den var ferdig";
    try {
      // The database first: it is the backup's once its RESTORE has run, whichever run ran it.
      if (product == Product::Total && !commit->restored) {
        auto master = mssql::openConnection(masterConnectionString(*database));
        // Restored again only when it was not: what others wrote since the dead run's RESTORE stays.
        const QString date = databaseDate(*master, database->database);
        if (commit->databaseDate.isEmpty() || date.isEmpty() || date == commit->databaseDate) {
          endServerProcesses(*master, database->database);
          master->exec(restoreStatement(database->database, commit->serverFile));
        }
        master->close();
        commit->restored = true;
        dead.updateDetails(commit->text());
      }
      const QStringList notPlaced = namesOf(dead.complete());
      if (product == Product::Total) recordDocumentFolder(*database, commit->documents);
      dead.end();
      const QString what = product == Product::Total ? QStringLiteral("databasen og dokumentene")
                                                     : QStringLiteral("filene til Tavlund Devared");
      QString text = begun + ", og er nå fullført: " + what + " er som i sikkerhetskopien.";
      if (!notPlaced.isEmpty()) text += documentsNotPlaced(QStringLiteral(" Men "), commit->documents, notPlaced);
      ui::dialogs().message(text);
    } catch (const std::exception& e) {
      // Left for the next run.
      ui::dialogs().message(begun + ", og kan ikke fullføres nå: " + QString::fromUtf8(e.what()).replace(u'\n', u' ') +
                            " Den fullføres neste gang programmet startes.");
    }
  });
}

}  // namespace tlbackup
