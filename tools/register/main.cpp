// Registers a built Devared in the emulated machine as its Windows installer would: the product
// family's value that names Devared's installation folder, by which TLBackup finds it.
//   tlregister [folder]    (default: the folder this program is in, also when started through a link)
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
  QString folder = QDir::cleanPath(
      QFileInfo(args.size() == 2 ? args[1] : QCoreApplication::applicationDirPath()).absoluteFilePath());
  const QFileInfo program(folder + "/devared");
  if (!program.isFile()) {
    std::fprintf(stderr, "tlregister: %s holds no devared\n", qPrintable(folder));
    return 1;
  }
  // A folder of links to the programs (<prefix>/bin) is not the installation: a ".tfb" would take
  // everything in it. Register the folder the program lies in.
  if (program.isSymLink()) folder = QFileInfo(program.canonicalFilePath()).absolutePath();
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
