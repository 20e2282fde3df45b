#pragma once
// Temporaries that record their owner, so that what a killed run left behind can be removed
// later without touching what another running process is still using.
//
// Two forms:
// - A file beside its target named <target>.<tag>-<pid>, optionally followed by "." or "-" and
//   more (a SQLite journal, libzip's own temporary of it): ownedFileName() gives the name.
// - A folder with an owner marker inside: createOwnedFolder() makes one (for the "{GUID}"
//   staging folders in the temporary folder).
// The sweeps remove only leftovers whose owner no longer runs; a name or folder without an owner
// is never removed.
#include <QString>

namespace machine {

// Whether a process with this id runs on this computer (also one of another user).
bool processRunning(qint64 pid);

// path + "." + tag + "-" + this process's id, e.g. "/x/TLTBase.mdf.part-4711".
QString ownedFileName(const QString& path, const QString& tag);

// Removes the files in folder (not below it) named <name>.<tag>-<pid>[.-...] whose process no
// longer runs; with fileName given, only those of that name. Gives how many were removed;
// files that cannot be removed are left without an error.
int sweepOwnedFiles(const QString& folder, const QString& tag, const QString& fileName = QString());

// The owner's id in the name of a temporary "<name>.<tag>-<pid>", optionally followed by "." or
// "-" and six letters or digits (a mkstemp or libzip suffix); the name part may be empty. 0 for
// any other name, so that a user's "Kapittel.part-2.pdf" is never taken for one.
qint64 temporaryOwner(const QString& fileName, const QString& tag);

// Removes the temporaries of those forms with one of the tags in folder, or also in every folder
// below it (links are not followed), whose owner no longer runs. Gives how many were removed.
enum class Depth { Folder, Tree };
int sweepTemporaries(const QString& folder, const QStringList& tags, Depth depth);

// Creates the folder (and missing parents) with a marker naming this process as its owner.
// False when the folder neither exists nor can be created or marked.
bool createOwnedFolder(const QString& path);

// Removes the "{GUID}" folders in parent (default: the temporary folder) that carry an owner
// marker and whose owners all no longer run, with everything in them. Gives how many.
int sweepOwnedFolders(const QString& parent = QString());

}  // namespace machine
