#include "backup/detection.h"

#include "backup/restores.h"
#include "platform/machine/run_record.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"

namespace tlbackup {

void detectProducts(Installation& found, const DetectionSteps& steps) {
  const auto status = [&](const QString& text) {
    if (steps.status) steps.status(text);
  };
  const auto usable = [&](Product product) {
    if (steps.usable) steps.usable(product);
  };

  status(QStringLiteral("Prøver å lokalisere Tavlund Devared, vennligst vent..."));
  // A restore a killed run had begun to put in place is completed before anything else.
  completeInterruptedRestores(Product::Devared, nullptr);
  found.fakturaFolder = GetFakturaInstallDir();
  if (!found.fakturaFolder.isEmpty()) usable(Product::Devared);

  using Lookup = QString (*)(const QString&, bool&, QString&, QString&, QString&, QString&, bool&, bool);
  const auto database = [&](const QString& text, const QString& folder, Lookup lookup, DatabaseProduct& product) {
    status(text);
    if (folder.isEmpty()) return;
    bool online = false, winLogon = false;
    QString user, password;
    product.connectionString =
        lookup(folder, online, product.server, product.database, user, password, winLogon, false);
    if (!IsLocalServer(product.server)) return;
    completeInterruptedRestores(product.product, &product);
    // A run killed during a restore may have left the database single-user, locking out all but one.
    releaseSingleUser(product);
    product.usable = TestConnection(product.connectionString, 5, false);
    product.singleUser = !product.usable && isSingleUser(product);
    if (product.usable) usable(product.product);
  };
  database(QStringLiteral("Prøver å koble seg mot Tavlund Prisverk versjon 1, vennligst vent..."),
           GetPrisverkInstallDir(), GetPrisverkConnection, found.prisverk);
  database(QStringLiteral("Prøver å koble seg mot Tavlund Prisverk versjon 2, vennligst vent..."),
           GetPrisverk2InstallDir(), GetPrisverk2Connection, found.prisverk2);
  database(QStringLiteral("Prøver å koble seg mot Tavlund Total, vennligst vent..."), GetTotalBinDir(),
           GetTotalConnection, found.total);
  // What killed runs left that nothing above still needs.
  machine::sweepDeadRuns();
}

}  // namespace tlbackup
