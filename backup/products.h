#pragma once
// The products TLBackup backs up and what detection found of them.
#include <QString>
#include <stdexcept>

namespace tlbackup {

enum class Product { Total, Prisverk, Prisverk2, Devared };

// A product with a SQL Server database, with the connection values detection read.
struct DatabaseProduct {
  Product product = Product::Total;
  QString connectionString;
  QString database;
  QString server;       // host or host\instance
  bool usable = false;  // on a server of this computer that answered

  // The backup file's name in the archive and in the staging folder: "TLTBase.mdf", ...
  QString member() const;
  // The product's Data folder when it exists, else "".
  QString dataDir() const;
};

// What detection found: Devared's installation folder ("" when not found) and the database products.
struct Installation {
  QString fakturaFolder;
  DatabaseProduct prisverk{Product::Prisverk, {}, {}, {}, false};
  DatabaseProduct prisverk2{Product::Prisverk2, {}, {}, {}, false};
  DatabaseProduct total{Product::Total, {}, {}, {}, false};
};

// A failure whose message is meant for the user.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A text in single quotes for T-SQL, inner quotes doubled.
QString sqlText(const QString& text);
// A new GUID folder in the temporary folder; "Cannot create ... directory." when it cannot be made.
QString makeTemporaryFolder();
bool isExistingFolder(const QString& folder);
// Removes what killed backups and restores left behind: their temporary folders and, with an archive
// path, the unfinished archives beside it. Another running process's are never touched.
void sweepLeftovers(const QString& archivePath = QString());
// Removes a file that must be gone before the next step; a file that stays would be taken for the new one.
void removeStale(const QString& file);
// The folder the server reads or writes the product's backup file in: its instance's Backup folder,
// else its Data folder; "" when neither exists.
QString serverBackupFolder(const DatabaseProduct& product);

}  // namespace tlbackup
