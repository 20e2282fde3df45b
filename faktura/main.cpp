#include <QApplication>

#include "platform/machine/system.h"
#include "shared/Tavlundcommon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetTavlundProgram(TavlundProgram::Devared);
  QApplication::setApplicationName(QStringLiteral("Devared"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tavlund Devared"));
  QApplication::setApplicationVersion(machine::programVersion());
  return 0;
}
