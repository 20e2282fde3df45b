/*
 * Holds the product-table lookups and the helpers a database backup or restore leans on. Temporary
 * folders and single-user switches are recorded in the run's record, so a later run can undo what
 * a killed one left. releaseSingleUser does that undo for dead runs, and isSingleUser probes a
 * database's state. Stale files are renamed aside and deleted on a thread, and serverBackupFolder
 * picks where a server backup is written.
 */
#include "backup/products.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <iterator>

#include "platform/machine/paths.h"
#include "platform/machine/run_record.h"
#include "platform/sqlserver/client.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"
#include "shared/Windowsapi.h"

namespace tlbackup {

// Fails the build unless the table has four rows; productInfo throws logic_error for a product
// without a row.
static_assert(std::size(kProducts) == 4, "a row for every product");

const ProductInfo& productInfo(Product product) {
  for (const ProductInfo& row : kProducts)
    if (row.product == product) return row;
  throw std::logic_error("a product without a row");
}

QString productExtension(Product product) { return QString::fromLatin1(productInfo(product).extension); }

// An empty target stays empty. Otherwise the extension becomes the product's, and unless
// keepNameParts is set, each of the row's replaces strings is swapped case-sensitively for its
// namePart.
QString renamedTarget(const QString& target, Product product, bool keepNameParts) {
  if (target.isEmpty()) return target;
  const ProductInfo& row = productInfo(product);
  QString renamed = machine::changeFileExt(target, QString::fromLatin1(row.extension));
  if (!keepNameParts)
    for (const char* replaced : row.replaces)
      renamed.replace(QString::fromLatin1(replaced), QString::fromLatin1(row.namePart), Qt::CaseSensitive);
  return renamed;
}

// Only the file name's extension is compared, lower-cased, so a target already ending in the
// extension in capitals is kept as given; any other target gets the extension appended.
QString backupTarget(const QString& target, Product product) {
  const QString extension = productExtension(product);
  return machine::extractFileExt(machine::extractFileName(target)).toLower() == extension ? target : target + extension;
}

// nullptr for Devared, or any product none of the three members holds.
const DatabaseProduct* Installation::database(Product product) const {
  for (const DatabaseProduct* p : {&prisverk, &prisverk2, &total})
    if (p->product == product) return p;
  return nullptr;
}

QString DatabaseProduct::member() const { return QString::fromLatin1(productInfo(product).member); }

// Devared has no data folder here and falls through to an empty string.
QString DatabaseProduct::dataDir() const {
  switch (product) {
    case Product::Total: return GetTotalDataDir();
    case Product::Prisverk: return GetPrisverkDataDir();
    case Product::Prisverk2: return GetPrisverk2DataDir();
    case Product::Devared: break;
  }
  return {};
}

// Doubles each quote inside the literal: it's becomes 'it''s'.
QString sqlText(const QString& text) { return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\''; }

// Matches "Initial Catalog=" plus the escaped database name case-insensitively; a string naming
// its catalog any other way comes back unchanged.
QString masterConnectionString(const DatabaseProduct& product) {
  QString result = product.connectionString;
  result.replace(QRegularExpression("Initial Catalog=" + QRegularExpression::escape(product.database),
                                    QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("Initial Catalog=master"));
  return result;
}

// The GUID makes the folder name unique under the temp directory; failing to make either folder
// throws Failure.
QString makeTemporaryFolder() {
  const QString temp = GetTempDirectory();
  const QString folder = temp + NewGuidString();
  // Recorded as this run's before it is made, so a later run removes it should this one be killed.
  if (!QDir().mkpath(temp) || machine::createTemporaryFolder(folder) != 0)
    throw Failure("Cannot create " + folder + " directory.");
  return folder;
}

TemporaryFolder::~TemporaryFolder() { machine::removeTemporaryFolder(path_); }

namespace {

// A single-user switch is a note in the run's record (platform/machine/run_record.h): the server
// and the database, one a line. No password is kept: the next run has the product's own.
const QString kSingleUserNote = QStringLiteral("single-user-");

QString multiUserStatement(const QString& database) { return "ALTER DATABASE " + database + " SET MULTI_USER "; }

}  // namespace

SingleUserSwitch::SingleUserSwitch(data::Connection& master, const DatabaseProduct& product)
    : master_(master), database_(product.database) {
  // The counter gives each switch in the process its own note, so several switches never share
  // one.
  static std::atomic<int> switches{0};
  note_ = kSingleUserNote + QString::number(++switches);
  // Recorded before the switch: a run killed in between only makes the next one switch back a
  // database that was never switched.
  machine::RunRecord::writeNote(note_, (product.server + u'\n' + database_ + u'\n').toUtf8());
  try {
    master_.exec("ALTER DATABASE " + database_ + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE ");
  } catch (...) {
    machine::RunRecord::removeNote(note_);  // nothing was switched
    throw;
  }
  // on_ is set only after the statement ran, so end and the destructor switch back only a database
  // this object switched.
  on_ = true;
}

// A failed switch back is swallowed so the destructor never throws.
SingleUserSwitch::~SingleUserSwitch() {
  try {
    end();
  } catch (...) {
    // the note stays: the next run switches the database back
  }
}

// A second call does nothing, and the note is removed only after MULTI_USER succeeded.
void SingleUserSwitch::end() {
  if (!on_) return;
  master_.exec(multiUserStatement(database_));
  on_ = false;
  machine::RunRecord::removeNote(note_);
}

// Without a connection string or database name there is nothing to connect with. Only notes of
// dead runs naming this server and database, compared case-insensitively, are undone.
void releaseSingleUser(const DatabaseProduct& product) {
  if (product.connectionString.isEmpty() || product.database.isEmpty()) return;
  machine::forEachDeadRun([&](machine::DeadRun& run) {
    for (const QString& note : run.notes()) {
      if (!note.startsWith(kSingleUserNote)) continue;
      const QStringList lines = QString::fromUtf8(run.note(note)).split(u'\n');
      if (lines.size() < 2 || lines[0].compare(product.server, Qt::CaseInsensitive) != 0 ||
          lines[1].compare(product.database, Qt::CaseInsensitive) != 0)
        continue;
      try {
        // Each matching note opens its own master connection and is removed only after MULTI_USER
        // ran.
        auto master = mssql::openConnection(masterConnectionString(product));
        master->exec(multiUserStatement(product.database));
        master->close();
        run.removeNote(note);
      } catch (const std::exception&) {
        // the server cannot be reached now: the note stays for the next run
      }
    }
  });
}

// Reads the database's status row through master; true only when a row exists and has bit 4096
// set. Any exception, such as an unreachable server, counts as false.
bool isSingleUser(const DatabaseProduct& product) {
  try {
    auto master = mssql::openConnection(masterConnectionString(product));
    const data::ResultSet rows =
        master->query("SELECT status FROM master.dbo.sysdatabases WHERE name = " + sqlText(product.database));
    master->close();
    return !rows.rows.isEmpty() && (rows.rows.front().value(0).toLongLong() & 4096) != 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool isExistingFolder(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

void removeStale(const QString& file) { StaleRemoval removal(file); }

// Moves the file aside under a unique ".gammel-" name in the same folder and deletes it on a
// thread, so the caller can write the new file at once. When no aside file can be made or the
// rename fails, the file is deleted in place, and a failure there throws.
StaleRemoval::StaleRemoval(const QString& file) {
  if (!QFileInfo::exists(file)) return;
  const QFileInfo info(file);
  machine::TemporaryFile aside;
  try {
    if (aside.create(info.absolutePath(), info.fileName() + QStringLiteral(".gammel-"), 0600) == 0 &&
        ::rename(QFile::encodeName(file).constData(), aside.nativePath().constData()) == 0) {
      aside.close();
      deleting_ = std::thread([aside = std::move(aside)]() mutable { aside.remove(); });
      return;
    }
  } catch (const machine::RecordError&) {
  }
  if (!QFile::remove(file)) throw Failure("Kan ikke slette den gamle filen \"" + file + "\".");
}

// Joining here means removeStale, which holds the object only for its own call, waits for the
// deletion.
StaleRemoval::~StaleRemoval() {
  if (deleting_.joinable()) deleting_.join();
}

// Prefers the server instance's backup folder, then the product's data folder; "" when neither
// exists as a folder.
QString serverBackupFolder(const DatabaseProduct& product) {
  const QString backupDir = GetSqlServerBackupDir(GetServerInstanceName(product.server));
  if (isExistingFolder(backupDir)) return backupDir;
  const QString dataDir = product.dataDir();
  return isExistingFolder(dataDir) ? dataDir : QString();
}

}  // namespace tlbackup
