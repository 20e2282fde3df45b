#include "backup/products.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/machine/leftovers.h"
#include "platform/zip/ziparchive.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"
#include "shared/Windowsapi.h"

namespace tlbackup {

QString DatabaseProduct::member() const {
  switch (product) {
    case Product::Total: return QStringLiteral("TLTBase.mdf");
    case Product::Prisverk: return QStringLiteral("TLKalkBase.mdf");
    case Product::Prisverk2: return QStringLiteral("TLKalk2Base.mdf");
    case Product::Devared: break;
  }
  return {};
}

QString DatabaseProduct::dataDir() const {
  switch (product) {
    case Product::Total: return GetTotalDataDir();
    case Product::Prisverk: return GetPrisverkDataDir();
    case Product::Prisverk2: return GetPrisverk2DataDir();
    case Product::Devared: break;
  }
  return {};
}

QString sqlText(const QString& text) { return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\''; }

QString makeTemporaryFolder() {
  const QString folder = GetTempDirectory() + NewGuidString();
  // Marked with this process as its owner, so a later run removes it should this one be killed.
  if (!machine::createOwnedFolder(folder)) throw Failure("Cannot create " + folder + " directory.");
  return folder;
}

void sweepLeftovers(const QString& archivePath) {
  machine::sweepOwnedFolders();
  if (!archivePath.isEmpty()) archive::sweepLeftovers(archivePath);
}

bool isExistingFolder(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

void removeStale(const QString& file) {
  if (QFileInfo::exists(file) && !QFile::remove(file))
    throw Failure("Kan ikke slette den gamle filen \"" + file + "\".");
}

QString serverBackupFolder(const DatabaseProduct& product) {
  const QString backupDir = GetSqlServerBackupDir(GetServerInstanceName(product.server));
  if (isExistingFolder(backupDir)) return backupDir;
  const QString dataDir = product.dataDir();
  return isExistingFolder(dataDir) ? dataDir : QString();
}

}  // namespace tlbackup
