#pragma once
// The product backups: a database product's server backup packed into its archive (Tavlund Total
// with its documents), Devared's folder packed without its programs.
#include <QString>
#include <QStringList>

#include "backup/busy.h"
#include "backup/products.h"

namespace tlbackup {

inline const QString kBackupDone = QStringLiteral("Sikkerhetskopieringen er fullført!");
inline const QString kBackupCancelled = QStringLiteral("Sikkerhetskopiering avbrutt av bruker");

struct BackupResult {
  QString text;  // kBackupDone, kBackupCancelled or what stopped it; after kBackupDone, leftOut
  bool succeeded = false;
  QString leftOut;  // one line on what the archive does not hold, "" when it holds everything
};

// Files of Devared's folder that a backup leaves out and a restore never writes back: programs,
// libraries and help (a folder of that name is left out whole), and the journals SQLite keeps
// beside a database while it writes (the snapshot is whole without them; one written back beside a
// restored database would be rolled into it).
const QStringList& fakturaProgramMasks();
const QStringList& fakturaJournalMasks();

// What a Devared archive records about where it was made, in its comment: the installation folder.
QString fakturaArchiveComment(const QString& installFolder);
// The installation folder an archive's comment records, "" when it records none.
QString recordedFakturaInstallFolder(const QString& comment);

// Asks before an existing target is replaced, unless overwriteTarget is set; true to go on.
bool confirmOverwrite(const QString& target, bool overwriteTarget);

// A database product's backup into target. A staging folder that cannot be made is a result for
// Tavlund Total and an exception for the Prisverk products (it reaches the error dialog).
BackupResult backupDatabase(Busy& busy, const DatabaseProduct& product, const QString& target, bool overwriteTarget);
// Devared's installation folder into target, with full paths.
BackupResult backupFaktura(Busy& busy, const QString& target, bool overwriteTarget);
// The product's backup into target, with what detection found.
BackupResult backupProduct(Busy& busy, const Installation& found, Product product, const QString& target,
                           bool overwriteTarget);

}  // namespace tlbackup
