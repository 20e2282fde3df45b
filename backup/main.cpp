#include <QApplication>

#include "platform/machine/system.h"
#include "shared/Tavlundcommon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetTavlundProgram(TavlundProgram::TLBackup);
  QApplication::setApplicationName(QStringLiteral("TLBackup"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tavlund Sikkerhetskopi"));
  QApplication::setApplicationVersion(machine::programVersion());
  return 0;
}
