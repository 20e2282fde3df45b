#pragma once
// Inflates one deflated member into a file. A member written in independent blocks whose index
// fits it (block_index.h) is inflated on several cores, block by block, and written in order by
// the calling thread; any other member (an archive of an earlier build, another program's, an
// index that does not add up) is inflated as one stream. Either way the CRC-32 is checked, and
// the caller's memory budget bounds the buffers held at once, whatever the number of cores.
#include <cstdint>
#include <functional>

#include "platform/zip/block_index.h"

namespace archive::detail {

struct InflateJob {
  // Reads length bytes of the member's compressed data from offset (0 is its first byte) into
  // buffer; called from several threads at once, so it reads by position (pread). False on failure,
  // with errno set.
  std::function<bool(std::uint64_t offset, char* buffer, std::size_t length)> read;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;  // inflated
  std::uint32_t crc = 0;
  const BlockIndex* index = nullptr;  // the member's index, if it has one
  int fd = -1;                        // written from its current position on
  std::size_t memoryBudget = std::size_t(256) << 20;
  int threads = 0;  // 0: every core
  // Told, on the calling thread, of the bytes written as they are written.
  std::function<void(std::uint64_t bytes)> progress;
};

struct InflateOutcome {
  enum Status {
    Done,
    Damaged,        // the deflate data is not sound, or does not give the member's size
    WrongChecksum,  // it inflates, but not to the bytes that were stored
    ReadFailed,     // errno in error
    WriteFailed,    // errno in error
  };
  Status status = Done;
  int error = 0;
  bool parallel = false;  // inflated block by block on several threads
};

InflateOutcome inflateMember(const InflateJob& job);

}  // namespace archive::detail
