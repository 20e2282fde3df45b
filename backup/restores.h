#pragma once
// The restores: a product's archive (or a raw server backup file) put back into its database, its
// documents folder or Devared's folder.
#include <QString>

#include "backup/busy.h"
#include "backup/products.h"

namespace tlbackup {

inline const QString kRestoreDone = QStringLiteral("Tilbakelegging av sikkerhetskopi er fullført!");

// What "Legg tilbake" does with a file of one extension.
enum class RestoreKind { Total, Prisverk, Prisverk2, Faktura, TotalBackupFile };
struct RestoreRoute {
  RestoreKind kind;
  Product product;   // the product that must be usable
  QString refusal;   // shown when it is not
  QString question;  // asked before anything is replaced
};
// The route for the extension of the file name as typed; nullptr when it is not a backup file's.
const RestoreRoute* restoreRoute(const QString& fileName);

// A raw server backup file (".mdf") into Tavlund Total's database, read where it lies.
void restoreTotalBackupFile(Busy& busy, const DatabaseProduct& total, const QString& fileName);
// A Prisverk 1 or 2 archive into the product's database.
void restorePrisverk(Busy& busy, const DatabaseProduct& product, const QString& fileName);
// A Tavlund Total archive: the database and the documents, whose folder the database then names.
void restoreTotal(Busy& busy, const DatabaseProduct& total, const QString& fileName);
// A Devared archive: every member back to its stored path.
void restoreFaktura(Busy& busy, const QString& fileName);

// Tavlund Total's documents folder from its database, created when missing; "" when it cannot be
// read or created.
QString totalDocumentFolder(const QString& connectionString);

}  // namespace tlbackup
