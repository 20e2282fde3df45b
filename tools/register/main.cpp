// Registers a built Devared in the emulated machine as its Windows installer would: the product
// family's value that names Devared's installation folder, by which TLBackup finds it.
//   tlregister [folder]    (default: the folder this program is in)
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "platform/machine/registry.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 2) {
    std::fprintf(stderr, "usage: tlregister [devared-folder]\n");
    return 2;
  }
  const QString folder = QDir::cleanPath(
      QFileInfo(args.size() == 2 ? args[1] : QCoreApplication::applicationDirPath()).absoluteFilePath());
  if (!QFileInfo(folder + "/devared").isFile()) {
    std::fprintf(stderr, "tlregister: %s holds no devared\n", qPrintable(folder));
    return 1;
  }
  try {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    if (!reg.openKey(QStringLiteral("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"), true)) {
      std::fprintf(stderr, "tlregister: cannot create the product family key\n");
      return 1;
    }
    reg.writeString(QStringLiteral("TLFaktura_InstallDir"), folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tlregister: %s\n", e.what());
    return 1;
  }
  std::printf("Devared registered: %s\n", qPrintable(folder));
  return 0;
}
