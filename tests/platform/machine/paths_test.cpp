/*
 * Checks the path helpers. String functions split and rebuild paths as the Windows file-name
 * routines do, and lookups map differently cased components onto what exists on disk.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/machine/paths.h"
#include "tests/fixtures/temp_machine.h"

using namespace machine;

// The extension comes from the last dot of the name alone, dot included, so the dot in "a.b" is
// ignored. A trailing slash leaves an empty name that changeFileExt still extends.
TEST(Paths, WindowsStyleHelpers) {
  struct Case {
    QString path, ext, dir, name, tfb;
  } cases[] = {
      {"/home/a/backup.zip", ".zip", "/home/a", "backup.zip", "/home/a/backup.tfb"},
      {"/home/a.b/backup", "", "/home/a.b", "backup", "/home/a.b/backup.tfb"},
      {"/home/a/x.tar.gz", ".gz", "/home/a", "x.tar.gz", "/home/a/x.tar.tfb"},
      {"/backup.ttb", ".ttb", "/", "backup.ttb", "/backup.tfb"},
      {"relativ.", ".", "", "relativ.", "relativ.tfb"},
      {"/home/a/", "", "/home/a", "", "/home/a/.tfb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractFileExt(c.path), c.ext) << c.path.toStdString();
    EXPECT_EQ(extractFileDir(c.path), c.dir) << c.path.toStdString();
    EXPECT_EQ(extractFileName(c.path), c.name) << c.path.toStdString();
    EXPECT_EQ(changeFileExt(c.path, ".tfb"), c.tfb) << c.path.toStdString();
  }
  // An empty extension just strips the old one.
  EXPECT_EQ(changeFileExt("/a/b.ttb", ""), "/a/b");
  EXPECT_EQ(joinPath("/opt/tl", "Bin"), "/opt/tl/Bin");
  EXPECT_EQ(joinPath("/opt/tl/", "Bin"), "/opt/tl/Bin");
  EXPECT_EQ(includeTrailingSlash("/opt"), "/opt/");
  EXPECT_EQ(includeTrailingSlash("/opt/"), "/opt/");
  // Every trailing slash is removed except a lone root slash.
  EXPECT_EQ(excludeTrailingSlash("/opt//"), "/opt");
  EXPECT_EQ(excludeTrailingSlash("/"), "/");
}

TEST(Paths, ResolvesExistingComponentsWithoutCase) {
  fixtures::TempMachine m;
  QDir().mkpath(m.path("Tavlund/BIN"));
  m.writeFile("Tavlund/BIN/Tavlund.INI", "");
  EXPECT_EQ(resolveCaseInsensitive(m.path("tavlund/bin/tavlund.ini")), m.path("Tavlund/BIN/Tavlund.INI"));
  // Existing components take their real spelling on disk, and the rest keep the caller's spelling.
  EXPECT_EQ(resolveCaseInsensitive(m.path("TAVLUND/Data/dokumenter")), m.path("Tavlund/Data/dokumenter"));
  EXPECT_EQ(resolveCaseInsensitive(m.path("Tavlund/BIN/")), m.path("Tavlund/BIN/"));
  EXPECT_EQ(childCaseInsensitive(m.path("Tavlund"), "bin"), m.path("Tavlund/BIN"));
  // When no child matches, the name is joined as given.
  EXPECT_EQ(childCaseInsensitive(m.path("Tavlund"), "Backup"), m.path("Tavlund/Backup"));
}
