#include <QApplication>

#include "platform/machine/system.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TLBackup"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tavlund Sikkerhetskopi"));
  QApplication::setApplicationVersion(machine::programVersion());
  return 0;
}
