#pragma once
// Where the emulated Windows machine keeps its state. The environment is read here only.
#include <QString>

namespace machine {

// HKLM hive, the Windows folder and SQL Server instances live below this folder.
QString machineRoot();
// The HKCU hive lives below this folder.
QString userConfigRoot();
// The "Windows folder" (where tavlund.ini of an old installation sits).
QString windowsFolder();
// XDG folders, with their standard fallbacks below $HOME.
QString xdgDataHome();
QString xdgConfigHome();
QString xdgStateHome();

// The folder of the running program; tests may point it elsewhere.
QString programFolder();
QString programFile();
void setProgramFileForTesting(const QString& path);

}  // namespace machine
