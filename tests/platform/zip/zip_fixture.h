#pragma once
// What the archive component's tests share: files, archives written by hand and read by Info-ZIP.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "platform/zip/ziparchive.h"
#include "tests/fixtures/temp_machine.h"

namespace zipfix {

using archive::ZipArchive;

struct Run {
  int exitCode;
  QByteArray out;
};

inline Run run(const QString& program, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LC_ALL", "C.UTF-8");
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForFinished(60000);
  return {p.exitCode(), p.readAllStandardOutput()};
}

// Stored names as zipinfo lists them (raw bytes), sorted.
inline QList<QByteArray> zipinfoNames(const QString& zipPath) {
  QList<QByteArray> names = run("zipinfo", {"-1", zipPath}).out.split('\n');
  names.removeAll(QByteArray());
  std::sort(names.begin(), names.end());
  return names;
}

inline QByteArray unzipContent(const QString& zipPath, const QString& member) {
  return run("unzip", {"-p", zipPath, member}).out;
}

inline void writeFile(const QString& path, const QByteArray& content, qint64 mtime = 0) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
  f.close();
  if (mtime != 0) {
    utimbuf t{time_t(mtime), time_t(mtime)};
    ::utime(QFile::encodeName(path).constData(), &t);
  }
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline qint64 mtimeOf(const QString& path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }

// Every file below base into a new archive at zipFile, names relative to base.
inline void archiveFolder(const QString& zipFile, const QString& base) {
  ZipArchive zip;
  zip.setFileName(zipFile);
  zip.create();
  zip.setBaseDir(base);
  zip.addFiles("*.*");
  zip.close();
}

// An archive written with libzip directly, with raw names as a foreign program might store them.
struct RawMember {
  QByteArray name;
  QByteArray content;
  zip_flags_t encoding = ZIP_FL_ENC_CP437;
  bool symlink = false;
};

inline void writeRawArchive(const QString& path, const std::vector<RawMember>& members) {
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const RawMember& m : members) {
    zip_source_t* src = zip_source_buffer(za, m.content.constData(), zip_uint64_t(m.content.size()), 0);
    const zip_int64_t i = zip_file_add(za, m.name.constData(), src, m.encoding);
    ASSERT_GE(i, 0);
    if (m.symlink)
      zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Compressible, but with enough variety that the deflate blocks of a large file differ.
inline QByteArray sampleContent(int size, int seed) {
  QByteArray content(size, Qt::Uninitialized);
  quint32 x = quint32(seed) * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    if (i % 64 == 0) x = x * 1664525u + 1013904223u;
    content[i] = char('a' + ((x >> ((i % 8) * 3)) & 15));
  }
  return content;
}

// Files in folder and below it whose names start with prefix.
inline QStringList filesStartingWith(const QString& folder, const QString& prefix) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    if (it.fileName().startsWith(prefix)) found << it.filePath();
  }
  return found;
}

}  // namespace zipfix

// Each test on a machine of its own, so that the run's record of its temporaries lies in its root.
class ZipArchiveTest : public ::testing::Test {
 protected:
  fixtures::TempMachine machine;
  QTemporaryDir tmp;
  QString path(const QString& relative) const { return tmp.path() + "/" + relative; }
};
