#pragma once
// Special folders, temporary folder and GUIDs for both programs.
#include <QString>

QString GetTempDirectory();
QString NewGuidString();
QString GetSpecialFolderPath(int folderId);

// Shell folder ids the programs pass.
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
