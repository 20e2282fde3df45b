#pragma once
// The step that inflates one member into the file it is staged in, within the extraction's memory
// budget (internal to platform/zip). It is one function so that a faster inflate plugs in here.
#include <QString>

#include <mutex>

#include "platform/zip/zip_internal.h"

namespace archive::detail {

// The bytes that members inflated whole or block by block may take at once during one extraction,
// however many workers run side by side.
class MemoryBudget {
 public:
  explicit MemoryBudget(quint64 bytes) : left_(bytes) {}
  bool tryReserve(quint64 bytes);
  // As much as is left up to most, when that is at least least; else nothing. Gives what it took.
  quint64 reserveUpTo(quint64 most, quint64 least);
  void release(quint64 bytes);

 private:
  std::mutex mutex_;
  quint64 left_;
};

// Inflates member m of reader into fd and checks its checksum. A member with a block index is
// inflated on several cores, read by position from archiveFd; should its blocks not inflate to the
// member, it is inflated again from the start as one stream. Any other member goes whole, in one
// go (much faster than zlib's stream), while it and its packed bytes fit in what is left of the
// budget; streamed through libzip otherwise. target names the file in messages; advance is told
// of the bytes written, once each. True when it went block by block. Throws ArchiveError.
bool inflateMember(zip_t* reader, int archiveFd, const StoredMember& m, int fd, const QString& target,
                   MemoryBudget& budget, const Advance& advance);

}  // namespace archive::detail
