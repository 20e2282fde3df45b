#pragma once
// What a Devared restore brings back of each member of its archive, and why not: a pure function of
// the member, where Devared's folders are now and what lies at the member's place.
//
// Only Devared's own folders are written. An archive made under another home folder or
// installation folder goes into this user's: the data folder is known by its name, the
// installation folder by what the backup recorded. What the backup leaves out never comes back,
// whatever an archive holds: a program written back would run the archive's code, a journal would
// be rolled into the restored database. On Linux a program may have any name: nothing runnable is
// written, and no runnable file replaced.
#include <QString>

#include <functional>

#include "platform/zip/ziparchive.h"

namespace tlbackup {

// Where Devared's folders are, cleaned ("" for one that is not known).
struct FakturaFolders {
  QString install;
  QString data;
  QString recordedInstall;  // the installation folder the archive's backup recorded
};

// What lies at a member's place now.
struct FakturaPlace {
  bool runnable = false;   // a runnable file
  bool identical = false;  // a file with exactly the member's content
};

struct FakturaMemberFate {
  enum class Outcome {
    Restore,    // written to target
    Identical,  // an installation-folder file already as in the backup: not written
    Outside,    // not below Devared's folders
    Program,    // a program, library or help file, or a runnable file
    Journal,    // a database's journal
    Link,       // a symbolic link, or stored below one
  };
  Outcome outcome = Outcome::Restore;
  QString target;  // where it goes (also for Identical)
};

// The fate of member (isLink: the member is a symbolic link; belowLink: its path runs through one);
// place tells what lies at a place in Devared's folders.
FakturaMemberFate fakturaMemberFate(const archive::Member& member, bool isLink, bool belowLink,
                                    const FakturaFolders& folders,
                                    const std::function<FakturaPlace(const QString& target)>& place);

}  // namespace tlbackup
