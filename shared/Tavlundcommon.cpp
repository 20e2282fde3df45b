#include "shared/Tavlundcommon.h"

#include "platform/machine/system.h"

QString GetFileVersionValue(const QString& fileName, const QString& valueName) {
  return machine::fileVersionValue(fileName, valueName);
}
