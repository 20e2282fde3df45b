// What a Devared restore brings back of each member of its archive, and why not.
#include "backup/faktura_members.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using Outcome = tlbackup::FakturaMemberFate::Outcome;

TEST(FakturaMembers, EachMemberGoesToItsPlaceInDevaredsFoldersOrIsLeftOutWithItsReason) {
  const QString install = "/opt/devared", data = "/home/ola/.local/share/Grenvik_Tavlund_AS/Tavlund Devared";
  const tlbackup::FakturaFolders folders{install, data, "/usr/local/devared"};
  enum Place { Nothing, Runnable, Identical };
  const struct {
    const char* name;
    bool executable;
    bool isLink;
    bool belowLink;
    Place place;  // what lies at the member's place now
    Outcome outcome;
    QString target;
  } cases[] = {
      {"/opt/devared/Postnummer.txt", false, false, false, Nothing, Outcome::Restore, install + "/Postnummer.txt"},
      {"/opt/devared/eksport/faktura 1.pdf", false, false, false, Nothing, Outcome::Restore,
       install + "/eksport/faktura 1.pdf"},
      // Made where the installation folder was elsewhere, or under another home folder.
      {"/usr/local/devared/Devared.INI", false, false, false, Nothing, Outcome::Restore, install + "/Devared.INI"},
      {"/home/kari/.local/share/Grenvik_Tavlund_AS/Tavlund Devared/Data2000.mdb", false, false, false, Nothing,
       Outcome::Restore, data + "/Data2000.mdb"},
      // Outside Devared's folders.
      {"/etc/passwd", false, false, false, Nothing, Outcome::Outside, ""},
      {"/opt/devared/../passwd", false, false, false, Nothing, Outcome::Outside, ""},
      {"eksport/faktura 1.pdf", false, false, false, Nothing, Outcome::Outside, ""},
      {"/opt/devared-gammel/Postnummer.txt", false, false, false, Nothing, Outcome::Outside, ""},
      // Programs, libraries and help, by name, by their execute bits, or in place of a runnable file.
      {"/opt/devared/devared", false, false, false, Nothing, Outcome::Program, ""},
      {"/opt/devared/libzip.so.4", false, false, false, Nothing, Outcome::Program, ""},
      {"/opt/devared/DEVARED.CHM/index.html", false, false, false, Nothing, Outcome::Program, ""},
      {"/opt/devared/verktøy/oppdater", true, false, false, Nothing, Outcome::Program, ""},
      {"/opt/devared/verktøy/rapport", false, false, false, Runnable, Outcome::Program, ""},
      // A journal would be rolled into the restored database.
      {"/opt/devared/Data2000.mdb-journal", false, false, false, Nothing, Outcome::Journal, ""},
      {"/usr/local/devared/Data2000.mdb-wal", false, false, false, Nothing, Outcome::Journal, ""},
      // Already in place: only the installation folder is spared, the user's data are written.
      {"/opt/devared/Postnummer.txt", false, false, false, Identical, Outcome::Identical, install + "/Postnummer.txt"},
      {"/home/ola/.local/share/Grenvik_Tavlund_AS/Tavlund Devared/Devared.INI", false, false, false, Identical,
       Outcome::Restore, data + "/Devared.INI"},
      // Links, and what is stored under them.
      {"/opt/devared/lenke", false, true, false, Nothing, Outcome::Link, ""},
      {"/opt/devared/lenke/ut.txt", false, false, true, Nothing, Outcome::Link, ""},
  };
  for (const auto& c : cases) {
    archive::Member member;
    member.name = QString::fromUtf8(c.name);
    member.fileName = member.name.mid(member.name.lastIndexOf('/') + 1);
    member.executable = c.executable;
    QStringList asked;
    const tlbackup::FakturaMemberFate fate =
        tlbackup::fakturaMemberFate(member, c.isLink, c.belowLink, folders, [&](const QString& target) {
          asked << target;
          return tlbackup::FakturaPlace{c.place == Runnable, c.place == Identical};
        });
    EXPECT_EQ(fate.outcome, c.outcome) << c.name;
    EXPECT_EQ(fate.target, c.target) << c.name;
    // Only places in Devared's folders are looked at.
    for (const QString& target : asked)
      EXPECT_TRUE(target.startsWith(install + '/') || target.startsWith(data + '/')) << c.name;
  }
}

}  // namespace
