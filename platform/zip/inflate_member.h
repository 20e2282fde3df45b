#pragma once
// The step that inflates one member into the file it is staged in, within the extraction's memory
// budget (internal to platform/zip). It is one function so that a faster inflate plugs in here.
#include <QString>

#include <mutex>

#include "platform/zip/zip_internal.h"

namespace archive::detail {

// The bytes that members inflated whole may take at once during one extraction, however many
// workers run side by side.
class MemoryBudget {
 public:
  explicit MemoryBudget(quint64 bytes) : left_(bytes) {}
  bool tryReserve(quint64 bytes);
  void release(quint64 bytes);

 private:
  std::mutex mutex_;
  quint64 left_;
};

// Inflates member m of reader into fd and checks its checksum: whole, in one go (much faster than
// zlib's stream), while the member and its packed bytes fit in what is left of the budget; streamed
// through libzip otherwise. target names the file in messages; advance is told of the bytes written.
// Throws ArchiveError.
void inflateMember(zip_t* reader, const StoredMember& m, int fd, const QString& target, MemoryBudget& budget,
                   const Advance& advance);

}  // namespace archive::detail
