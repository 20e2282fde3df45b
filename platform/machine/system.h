#pragma once
// Windows services the programs need: special folders, temp folder, GUIDs, computer name and
// the program's version. The shell's "open" needs the desktop: platform/ui/shell.h.
#include <QString>

namespace machine {

// Shell folder ids the programs use.
constexpr int kCsidlPersonal = 5;
constexpr int kCsidlAppData = 26;
constexpr int kCsidlLocalAppData = 28;

// The folder's path without trailing separator; "" for ids without one.
QString specialFolderPath(int csidl);
// The user's temporary folder with a trailing "/".
QString tempFolder();
// A new GUID in registry form: upper case with braces.
QString newGuid();
// This computer's short host name.
QString computerName();
// The four-part version of this build.
QString programVersion();
// Whether a process with this id runs on this computer (also one of another user).
bool processRunning(qint64 pid);
// An errno value said in Norwegian, as a user reads it after "Kan ikke skrive filen ...: ".
QString systemErrorText(int error);

}  // namespace machine

namespace machine {

// A string value of a program file's version resource ("FileVersion", "ProductVersion",
// "CompanyName", "ProductName"); "" for a file without one or without that value.
QString fileVersionValue(const QString& fileName, const QString& valueName);

}  // namespace machine
