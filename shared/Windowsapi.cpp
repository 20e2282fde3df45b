/*
 * Hands the temporary folder, special folder paths and new GUIDs on from the machine layer,
 * replacing any GUID not 38 characters long with "-1".
 */
#include "shared/Windowsapi.h"

#include "platform/machine/system.h"

QString GetTempDirectory() { return machine::tempFolder(); }

QString NewGuidString() {
  const QString guid = machine::newGuid();
  return guid.size() == 38 ? guid : QStringLiteral("-1");
}

QString GetSpecialFolderPath(int folderId) { return machine::specialFolderPath(folderId); }
