/*
 * Inflates one raw-deflate member into a file descriptor and checks its size and CRC-32.
 * inflateMember chooses the path: a member whose block index has more than one block and fits the
 * member's sizes goes to inflateBlocks, and any other member goes to inflateStream. In
 * inflateBlocks, worker threads claim block numbers in ascending order, inflate each block with
 * libdeflate into a ring of slots, and wait while they are a whole ring ahead of the writer. The
 * calling thread takes the slots in order, writes them, and combines their CRCs; each block it
 * finishes frees a slot for the workers.
 */
#include "platform/zip/parallel_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace archive::detail {
namespace {

// Lets a block that ends in an empty stored block (as every block but a member's last does) be
// inflated on its own: a last, empty stored block after it.
constexpr char kEndOfStream[] = {1, 0, 0, char(0xFF), char(0xFF)};

// A write may take only part of the data, so this loops until every byte is written and retries
// when a signal interrupts the call.
bool writeAll(int fd, const char* data, std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += std::size_t(n);
  }
  return true;
}

InflateOutcome failed(InflateOutcome::Status status, int error = 0) {
  InflateOutcome outcome;
  outcome.status = status;
  outcome.error = error;
  return outcome;
}

// One stream through zlib, a quarter of a megabyte read at a time.
InflateOutcome inflateStream(const InflateJob& job) {
  z_stream stream{};
  // A window of -15 means raw deflate with no zlib header or trailer, which is how the member's
  // data is stored.
  if (inflateInit2(&stream, -15) != Z_OK) return failed(InflateOutcome::Damaged);
  struct End {
    z_stream& s;
    ~End() { inflateEnd(&s); }
  } end{stream};
  std::vector<char> in(std::size_t(1) << 18), out(std::size_t(1) << 20);
  std::uint64_t read = 0, written = 0;
  std::uint32_t crc = 0;
  for (int rc = Z_OK; rc != Z_STREAM_END;) {
    if (stream.avail_in == 0) {
      // No input is left, yet the stream has not reached its end, so the compressed data is
      // shorter than the stream needs.
      if (read == job.compressedSize) return failed(InflateOutcome::Damaged);  // cut short
      const auto n = std::size_t(std::min<std::uint64_t>(in.size(), job.compressedSize - read));
      if (!job.read(read, in.data(), n)) return failed(InflateOutcome::ReadFailed, errno);
      read += n;
      stream.next_in = reinterpret_cast<Bytef*>(in.data());
      stream.avail_in = uInt(n);
    }
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    rc = inflate(&stream, Z_NO_FLUSH);
    // When all input has been consumed, Z_BUF_ERROR only means zlib needs more input; the next
    // pass through the loop reads it.
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && stream.avail_in == 0))
      return failed(InflateOutcome::Damaged);
    const std::size_t produced = out.size() - stream.avail_out;
    written += produced;
    // Checking after each pass stops a stream that inflates to more than the member's size before
    // it can write much past it.
    if (written > job.size) return failed(InflateOutcome::Damaged);
    crc = libdeflate_crc32(crc, out.data(), produced);
    if (!writeAll(job.fd, out.data(), produced)) return failed(InflateOutcome::WriteFailed, errno);
    if (job.progress && produced > 0) job.progress(produced);
  }
  if (written != job.size) return failed(InflateOutcome::Damaged);
  return crc == job.crc ? InflateOutcome{} : failed(InflateOutcome::WrongChecksum);
}

// Block by block: workers inflate the blocks ahead, within the budget; this thread writes them in
// order and reports the first failure in that order.
InflateOutcome inflateBlocks(const InflateJob& job, const BlockIndex& index) {
  // Prefix sums of the compressed lengths give each block's start; for example, lengths {100, 80,
  // 60} give offsets {0, 100, 180, 240}.
  const std::size_t blocks = index.compressedLengths.size();
  std::vector<std::uint64_t> offsets(blocks + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b) offsets[b + 1] = offsets[b] + index.compressedLengths[b];
  const std::size_t largest = *std::max_element(index.compressedLengths.begin(), index.compressedLengths.end());
  // Each block needs its compressed input, the appended end bytes and a full block of output; the
  // budget divided by this gives how many blocks can be held at once.
  const std::size_t perBlock = largest + sizeof kEndOfStream + index.blockSize;
  const std::size_t window = std::clamp<std::size_t>(job.memoryBudget / perBlock, 1, blocks);
  const int cores = job.threads > 0 ? job.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  // There are never more threads than slots, so a thread is never started with no slot to fill.
  const int threads = int(std::min<std::size_t>(std::size_t(cores), window));

  struct Slot {
    bool ready = false;
    std::vector<char> data;
    std::uint32_t crc = 0;
    InflateOutcome::Status status = InflateOutcome::Done;
    int error = 0;
  };
  // A block is claimed only when claimed < written + window, so block b's slot, which last held
  // block b - window, has already been emptied by the writer.
  std::vector<Slot> ring(window);  // block b in ring[b % window]
  std::size_t claimed = 0, written = 0;
  bool stopping = false;
  std::mutex mutex;
  std::condition_variable ready, room;

  const auto work = [&] {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::vector<char> in;
    for (;;) {
      std::size_t b;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return stopping || (claimed < blocks && claimed < written + window); });
        if (stopping) break;
        b = claimed++;
      }
      Slot result;
      const std::size_t length = index.compressedLengths[b];
      const bool last = b + 1 == blocks;
      // The last block holds what remains; for example, with size 10 and blockSize 4, block 2 gets
      // 10 - 8 = 2 bytes.
      const std::size_t size = last ? std::size_t(job.size - std::uint64_t(b) * index.blockSize) : index.blockSize;
      in.resize(length + sizeof kEndOfStream);
      if (!job.read(offsets[b], in.data(), length)) {
        result.status = InflateOutcome::ReadFailed;
        result.error = errno;
      } else {
        std::copy(std::begin(kEndOfStream), std::end(kEndOfStream), in.begin() + std::ptrdiff_t(length));
        result.data.resize(size);
        std::size_t actual = 0;
        const libdeflate_result r =
            decompressor == nullptr
                ? LIBDEFLATE_BAD_DATA
                : libdeflate_deflate_decompress(decompressor, in.data(), length + (last ? 0 : sizeof kEndOfStream),
                                                result.data.data(), size, &actual);
        // Output shorter than the expected block size means the member is damaged, even if
        // libdeflate reports success.
        if (r != LIBDEFLATE_SUCCESS || actual != size)
          result.status = InflateOutcome::Damaged;
        else
          result.crc = libdeflate_crc32(0, result.data.data(), size);
      }
      result.ready = true;
      {
        std::lock_guard lock(mutex);
        ring[b % window] = std::move(result);
      }
      ready.notify_all();
    }
    libdeflate_free_decompressor(decompressor);
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);

  InflateOutcome outcome;
  outcome.parallel = true;
  std::uint32_t crc = 0;
  for (std::size_t b = 0; b < blocks && outcome.status == InflateOutcome::Done; ++b) {
    Slot slot;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return ring[b % window].ready; });
      slot = std::move(ring[b % window]);
      // A fresh Slot clears the ready flag, so the wait for block b + window, which reuses this
      // slot, does not see this block's result.
      ring[b % window] = Slot();
    }
    if (slot.status != InflateOutcome::Done) {
      outcome.status = slot.status;
      outcome.error = slot.error;
    } else if (!writeAll(job.fd, slot.data.data(), slot.data.size())) {
      outcome.status = InflateOutcome::WriteFailed;
      outcome.error = errno;
    } else {
      // crc32_combine joins the running CRC with this block's CRC as if the bytes had been summed
      // in one pass.
      crc = b == 0 ? slot.crc : std::uint32_t(crc32_combine(crc, slot.crc, z_off_t(slot.data.size())));
      if (job.progress) job.progress(slot.data.size());
    }
    {
      std::lock_guard lock(mutex);
      // Counting the block as written, even one that failed, frees its slot and lets waiting
      // workers claim the next block.
      ++written;
    }
    room.notify_all();
  }
  {
    std::lock_guard lock(mutex);
    // Workers that are waiting for room wake and leave. A worker already inflating a block
    // finishes it first, and only then is it joined.
    stopping = true;
  }
  room.notify_all();
  for (std::thread& t : workers) t.join();
  if (outcome.status == InflateOutcome::Done && crc != job.crc) outcome.status = InflateOutcome::WrongChecksum;
  return outcome;
}

}  // namespace

InflateOutcome inflateMember(const InflateJob& job) {
  // An index with a single block gains nothing from threads, so that member is inflated as one
  // stream.
  if (job.index != nullptr && job.index->compressedLengths.size() > 1 && job.index->fits(job.size, job.compressedSize))
    return inflateBlocks(job, *job.index);
  return inflateStream(job);
}

}  // namespace archive::detail
