#pragma once
// What the archive component's units share (internal to platform/zip).
#include <QHash>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zip.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/zip/block_index.h"
#include "platform/zip/ziparchive.h"

namespace archive::detail {

[[noreturn]] void fail(const QString& message);
// libzip's error said in Norwegian.
QString zipErrorText(zip_error_t* error);
QString zipErrorText(int code);

bool matchesAny(const QString& name, const QStringList& masks);

// A member as read from an opened archive.
struct StoredMember {
  Member member;
  zip_uint64_t index = 0;
  bool isFolder = false;
  bool isSymlink = false;
  mode_t executeBits = 0;  // as stored by a Unix writer
  time_t mtime = 0;
  // Its stored data as our own directory read found it, where that agrees with libzip's and the
  // member carries a block index; nothing otherwise.
  std::optional<MemberData> blocks;
};

// Told the bytes of a member written so far, as they are written.
using Advance = std::function<void(quint64 bytes)>;

// Writes all of buffer to fd, telling advance every 256 KiB; false with errno set on failure.
bool writeAll(int fd, const char* buffer, std::size_t length, const Advance& advance);

// Overall progress over a known number of bytes.
struct Progress {
  std::function<void(double)> callback;
  quint64 total = 0;
  quint64 done = 0;
  int lastTenth = -1;

  void advance(quint64 bytes);
};

// One file to be written: what libzip reads at close().
struct PendingFile {
  QString storedName;
  QByteArray path;
  timespec mtime{};
  quint64 size = 0;
  mode_t mode = 0644;
  std::shared_ptr<GrowingFile> growing;  // read from its descriptor as it is written
};

}  // namespace archive::detail

namespace archive {

struct ZipArchive::State {
  bool writing = false;
  QString target;  // absolute, cleaned
  dev_t targetDev = 0;
  ino_t targetIno = 0;
  bool targetExists = false;
  std::vector<detail::PendingFile> pending;
  QHash<QString, size_t> pendingIndex;

  zip_t* reader = nullptr;
  int fd = -1;  // the archive read by position, by any thread, where members carry block indexes
  std::vector<detail::StoredMember> members;

  ~State() {
    if (reader != nullptr) zip_discard(reader);
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace archive
