#pragma once
// The restores: a product's archive (or a raw server backup file) put back into its database, its
// documents folder or Devared's folder.
#include <QString>

#include "backup/busy.h"
#include "backup/products.h"

namespace tlbackup {

inline const QString kRestoreDone = QStringLiteral("Tilbakelegging av sikkerhetskopi er fullført!");

// What "Legg tilbake" does with a file of one extension: a product's archive back into the product,
// or (".mdf") a raw server backup file into Tavlund Total's database.
struct RestoreRoute {
  QString extension;      // ".ttb", compared with the typed name's without regard to letter case
  bool serverBackupFile;  // a raw server backup file rather than the product's archive
  Product product;        // the product that must be usable
  QString refusal;        // shown when it is not
  QString question;       // asked before anything is replaced
};
// The route for the extension of the file name as typed; nullptr when it is not a backup file's.
const RestoreRoute* restoreRoute(const QString& fileName);
// The open dialog's one filter entry: every file a route takes.
QString restoreFilter();
// The route's restore of fileName, with what detection found.
void restoreBackup(Busy& busy, const Installation& found, const RestoreRoute& route, const QString& fileName);

// A raw server backup file (".mdf") into Tavlund Total's database, read where it lies.
void restoreTotalBackupFile(Busy& busy, const DatabaseProduct& total, const QString& fileName);
// A Prisverk 1 or 2 archive into the product's database.
void restorePrisverk(Busy& busy, const DatabaseProduct& product, const QString& fileName);
// A Tavlund Total archive: the database and the documents, whose folder the database then names.
void restoreTotal(Busy& busy, const DatabaseProduct& total, const QString& fileName);
// A Devared archive: every member back to its stored path.
void restoreFaktura(Busy& busy, const QString& fileName);

// Completes the product's restores that a run which died had begun to put in place (each wrote its
// commit down first), and says so, naming the restore; one that cannot be completed now is said too
// and left for the next run. Tavlund Total's need its detected connection values (database);
// Devared's need nothing (database is nullptr).
void completeInterruptedRestores(Product product, const DatabaseProduct* database);

// Tavlund Total's documents folder from its database, created when missing; "" when it cannot be
// read or created.
QString totalDocumentFolder(const QString& connectionString);

}  // namespace tlbackup
