#pragma once
// The products TLBackup backs up, what it knows of each (one table), and what detection found of them.
//
// kProducts is the one list of the products: the window's buttons, the save dialog, the backup's
// extension, the command line's PROG values and the restore's texts are all read from it, in its
// order. Where several product buttons are checked, the first row's decides.
#include <QString>
#include <stdexcept>
#include <thread>

namespace data {
class Connection;
}

namespace tlbackup {

enum class Product { Total, Prisverk, Prisverk2, Devared };

// What TLBackup knows of a product before detection. Texts are UTF-8.
struct ProductInfo {
  Product product;
  const char* extension;        // of its archives: ".ttb"
  const char* namePart;         // in a proposed target's name: "_TavlundTotal"
  const char* replaces[2];      // the other products' name parts it replaces in a target, in this order
  const char* saveFilter;       // the save dialog's one entry
  const char* commandNames[2];  // the values PROG= takes for it, lower case; nullptr where there is no second
  const char* member;           // its database's backup file in the archive; nullptr for Devared, which has none
  const char* restoreRefusal;   // "Legg tilbake" of its archive while the product is not usable
  const char* restoreQuestion;  // asked before a restore replaces its data
};

inline constexpr ProductInfo kProducts[] = {
    {Product::Total,
     ".ttb",
     "_TavlundTotal",
     {"_Faktura", "_Prisverk"},
     "Tavlund Total backup (*.ttb)|*.ttb",
     {"tlt", nullptr},
     "TLTBase.mdf",
     "Kan ikke legge tilbake en Tavlund Total sikkerhetskopi uten gyldig tilkobling",
     "Dette vil overskrive dine data i Tavlund Total. Er du sikker på at du vil fortsette?"},
    {Product::Prisverk,
     ".tkb",
     "_Prisverk",
     {"_TavlundTotal", "_Faktura"},
     "Tavlund Prisverk backup (*.tkb)|*.tkb",
     {"prisverk", nullptr},
     "TLKalkBase.mdf",
     "Kan ikke legge tilbake en Tavlund Prisverk sikkerhetskopi uten gyldig tilkobling",
     "Dette vil overskrive dine data i Tavlund Prisverk. Er du sikker på at du vil fortsette?"},
    {Product::Prisverk2,
     ".tpvb",
     "_Prisverk",
     {"_TavlundTotal", "_Faktura"},
     "Tavlund Prisverk backup (*.tpvb)|*.tpvb",
     {"prisverk2", nullptr},
     "TLKalk2Base.mdf",
     "Kan ikke legge tilbake en Tavlund Prisverk sikkerhetskopi uten gyldig tilkobling",
     "Dette vil overskrive dine data i Tavlund Prisverk. Er du sikker på at du vil fortsette?"},
    {Product::Devared,
     ".tfb",
     "_Faktura",
     {"_TavlundTotal", "_Prisverk"},
     "Tavlund Devared backup (*.tfb)|*.tfb",
     {"faktura", "devared"},
     nullptr,
     "Kan ikke legge tilbake en Tavlund Devared sikkerhetskopi når programmet ikke er installert",
     "Dette vil overskrive dine data i Tavlund Devared. Er du sikker på at du vil fortsette?"},
};

// The product's row.
const ProductInfo& productInfo(Product product);
// The product's archive extension: ".ttb", ...
QString productExtension(Product product);

// The target once the product's button is checked: its extension becomes the product's and, unless
// keepNameParts (a scheduled run's path is the user's own), the other products' name parts in it,
// folders included and compared with their capitals, become the product's. An empty target stays
// empty: an extension alone is no file name.
QString renamedTarget(const QString& target, Product product, bool keepNameParts);
// The path a backup of the product writes: the target, with the product's extension appended
// unless its file name ends in it (in any letter case).
QString backupTarget(const QString& target, Product product);

// A product with a SQL Server database, with the connection values detection read.
struct DatabaseProduct {
  Product product = Product::Total;
  QString connectionString;
  QString database;
  QString server;           // host or host\instance
  bool usable = false;      // on a server of this computer that answered
  bool singleUser = false;  // not usable because its database is in single-user mode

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

  // The database product's results; nullptr for Devared, which has no database.
  const DatabaseProduct* database(Product product) const;
};

// A failure whose message is meant for the user.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A text in single quotes for T-SQL, inner quotes doubled.
QString sqlText(const QString& text);
// The product's connection string with its database replaced by "master".
QString masterConnectionString(const DatabaseProduct& product);
// A new GUID folder in the temporary folder, recorded as this run's temporary; "Cannot create ...
// directory." when it cannot be made.
QString makeTemporaryFolder();
// A temporary folder that is removed with everything in it when the scope ends.
class TemporaryFolder {
 public:
  TemporaryFolder() : path_(makeTemporaryFolder()) {}
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const QString& path() const { return path_; }

 private:
  QString path_;
};
bool isExistingFolder(const QString& folder);

// The product's database switched to single-user mode for as long as this lives, or until end().
// The switch is noted in the run's record in the machine root, so that should the process be
// killed, the next run switches the database back (releaseSingleUser) instead of leaving it
// locked, also after a restart.
class SingleUserSwitch {
 public:
  // ALTER DATABASE ... SET SINGLE_USER WITH ROLLBACK IMMEDIATE on the master connection.
  SingleUserSwitch(data::Connection& master, const DatabaseProduct& product);
  ~SingleUserSwitch();  // back to multi-user, errors ignored
  SingleUserSwitch(const SingleUserSwitch&) = delete;
  SingleUserSwitch& operator=(const SingleUserSwitch&) = delete;
  // Back to multi-user; a failure is thrown.
  void end();

 private:
  data::Connection& master_;
  QString database_;
  QString note_;
  bool on_ = false;
};
// Switches the product's database back to multi-user when a run that no longer runs left it
// single-user. Called before the product is tested.
void releaseSingleUser(const DatabaseProduct& product);
// Whether the product's database is in single-user mode (false when that cannot be read).
bool isSingleUser(const DatabaseProduct& product);
// Removes a file that must be gone before the next step; a file that stays would be taken for the new one.
void removeStale(const QString& file);
// The same without waiting for the file system to free a large file: the file is gone from its
// place at once (renamed into a temporary of this run) and deleted on a thread of its own, which
// the destructor waits for. Throws Failure as removeStale.
class StaleRemoval {
 public:
  explicit StaleRemoval(const QString& file);
  ~StaleRemoval();
  StaleRemoval(const StaleRemoval&) = delete;
  StaleRemoval& operator=(const StaleRemoval&) = delete;

 private:
  std::thread deleting_;
};
// The folder the server reads or writes the product's backup file in: its instance's Backup folder,
// else its Data folder; "" when neither exists.
QString serverBackupFolder(const DatabaseProduct& product);

}  // namespace tlbackup
