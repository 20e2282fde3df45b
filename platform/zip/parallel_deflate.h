#pragma once
// Raw deflate (the fastest level) of a list of files on every core: each file is cut into blocks
// of kIndependentBlockSize (block_index.h) that are compressed at the same time, each on its own
// (libdeflate), and handed out in order. Every block but a file's last ends on a byte boundary
// after an empty stored block, so together they are one ordinary deflate stream per file, and a
// reader that knows the blocks' compressed lengths (blockIndex()) can inflate them apart.
// The caller's thread only collects blocks (and can report progress meanwhile); at most a few
// blocks per core are held in memory.
#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/zip/block_index.h"

struct libdeflate_compressor;

namespace archive::detail {

class ParallelDeflate {
 public:
  struct Input {
    QByteArray path;
    std::uint64_t size = 0;  // bytes to compress (a file that grew is read to this size)
    int fd = -1;             // when set, read from it instead of opening path
    // When set, the file is still being written: a block is read once this tells its bytes are
    // there for good; false fails the block.
    std::function<bool(std::uint64_t from, std::uint64_t to)> waitFinal;
  };
  // The next piece of a file's stream: one block.
  struct Piece {
    QByteArray data;               // compressed bytes
    std::uint64_t inputBytes = 0;  // the file's bytes they stand for
    bool last = false;             // the file's stream ends with this piece
    int error = 0;                 // errno of a failed open or read (data then empty)
  };

  explicit ParallelDeflate(std::vector<Input> files, int threads = 0);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // The next piece, in file order and within each file in order; waits for it.
  Piece next();
  // CRC-32 of the file whose last piece next() has handed out.
  std::uint32_t crc(std::size_t file) const { return crcs_[file]; }
  // The compressed lengths of the blocks of a file whose last piece next() has handed out.
  const BlockIndex& blockIndex(std::size_t file) const { return indexes_[file]; }

 private:
  // Blocks compressed ahead of the one handed out next while a file is still being written.
  static constexpr std::size_t kGrowingWindow = 256;
  struct Block {
    std::size_t file = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    bool last = false;
  };
  struct Result {
    bool ready = false;
    Piece piece;
    std::uint32_t crc = 0;
  };
  void work();
  Result compress(const Block& block, libdeflate_compressor* compressor);

  std::vector<Input> files_;
  std::vector<Block> blocks_;
  std::vector<std::uint32_t> crcs_;
  std::vector<BlockIndex> indexes_;
  std::deque<Result> window_;  // results of blocks_[consumed_ ...]
  std::size_t consumed_ = 0;   // blocks handed out by next()
  std::size_t claimed_ = 0;    // blocks taken by a worker
  std::size_t windowSize_ = 0;
  std::uint32_t runningCrc_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;  // a result is in
  std::condition_variable room_;   // the window moved on
  std::vector<std::thread> workers_;
};

// Where a whole raw deflate stream's last block begins and where the stream ends, in bits from
// its start; found by reading the blocks' headers and codes (nothing is inflated). Nothing when
// the data does not hold a whole, sound stream.
struct FinalBlock {
  std::uint64_t headerBit = 0;
  std::uint64_t endBit = 0;
};
std::optional<FinalBlock> findFinalBlock(const unsigned char* data, std::size_t size);

}  // namespace archive::detail
