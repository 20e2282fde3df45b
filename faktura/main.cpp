#include <QApplication>

#include "platform/machine/system.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Devared"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tavlund Devared"));
  QApplication::setApplicationVersion(machine::programVersion());
  return 0;
}
