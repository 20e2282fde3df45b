#pragma once
// The product backups: a database product's server backup packed into its archive (Tavlund Total
// with its documents), Devared's folder packed without its programs.
#include <QString>

#include "backup/busy.h"
#include "backup/products.h"

namespace tlbackup {

inline const QString kBackupDone = QStringLiteral("Sikkerhetskopieringen er fullført!");
inline const QString kBackupCancelled = QStringLiteral("Sikkerhetskopiering avbrutt av bruker");

struct BackupResult {
  QString text;  // kBackupDone, kBackupCancelled or what stopped it
  bool succeeded = false;
};

// Asks before an existing target is replaced, unless overwriteTarget is set; true to go on.
bool confirmOverwrite(const QString& target, bool overwriteTarget);

// A database product's backup into target. A staging folder that cannot be made is a result for
// Tavlund Total and an exception for the Prisverk products (it reaches the error dialog).
BackupResult backupDatabase(Busy& busy, const DatabaseProduct& product, const QString& target, bool overwriteTarget);
// Devared's installation folder into target, with full paths.
BackupResult backupFaktura(Busy& busy, const QString& target, bool overwriteTarget);

}  // namespace tlbackup
