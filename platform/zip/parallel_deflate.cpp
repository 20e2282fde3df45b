#include "platform/zip/parallel_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace archive::detail {
namespace {

constexpr std::uint32_t kBlockSize = 1u << 20;
constexpr std::uint32_t kDictionarySize = 32u << 10;  // deflate's window

// Reads exactly length bytes at offset; false with errno set when the file is shorter or unreadable.
bool readAt(int fd, char* buffer, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, buffer + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENODATA;  // shorter than when it was listed
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

ParallelDeflate::ParallelDeflate(std::vector<Input> files, int threads)
    : files_(std::move(files)), crcs_(files_.size(), 0) {
  for (std::size_t f = 0; f < files_.size(); ++f) {
    std::uint64_t offset = 0;
    do {
      const auto length = std::uint32_t(std::min<std::uint64_t>(kBlockSize, files_[f].size - offset));
      offset += length;
      blocks_.push_back({f, offset - length, length, offset == files_[f].size});
    } while (offset < files_[f].size);
  }
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  threads = int(std::min<std::size_t>(std::size_t(threads), blocks_.size()));
  windowSize_ = std::size_t(threads) * 4;
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& t : workers_) t.join();
}

ParallelDeflate::Piece ParallelDeflate::next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !window_.empty() && window_.front().ready; });
  Result result = std::move(window_.front());
  window_.pop_front();
  const Block& block = blocks_[consumed_++];
  lock.unlock();
  room_.notify_all();
  runningCrc_ = block.offset == 0 ? result.crc : std::uint32_t(crc32_combine(runningCrc_, result.crc, block.length));
  if (block.last) crcs_[block.file] = runningCrc_;
  return std::move(result.piece);
}

void ParallelDeflate::work() {
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return stopping_ || (claimed_ < blocks_.size() && claimed_ < consumed_ + windowSize_); });
      if (stopping_) return;
      index = claimed_++;
    }
    Result result = compress(blocks_[index]);
    {
      std::lock_guard lock(mutex_);
      const std::size_t slot = index - consumed_;
      if (window_.size() <= slot) window_.resize(slot + 1);
      window_[slot] = std::move(result);
      window_[slot].ready = true;
    }
    ready_.notify_one();
  }
}

ParallelDeflate::Result ParallelDeflate::compress(const Block& block) {
  Result result;
  result.piece.inputBytes = block.length;
  result.piece.last = block.last;
  const Input& file = files_[block.file];
  // O_NOFOLLOW: a file swapped for a link since the scan is not read through it.
  const int fd = ::open(file.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const std::uint32_t primed = std::uint32_t(std::min<std::uint64_t>(kDictionarySize, block.offset));
  std::vector<char> input(primed + block.length);
  if (fd < 0 || !readAt(fd, input.data(), input.size(), block.offset - primed)) {
    result.piece.error = errno;
    if (fd >= 0) ::close(fd);
    return result;
  }
  ::close(fd);
  auto* data = reinterpret_cast<Bytef*>(input.data());
  result.crc = libdeflate_crc32(0, data + primed, block.length);  // far faster than zlib's

  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (primed > 0) deflateSetDictionary(&stream, data, primed);
  // A block that does not end the file ends on a byte boundary (sync flush), so the next one's
  // output can follow it directly.
  const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
  QByteArray& out = result.piece.data;
  out.resize(qsizetype(deflateBound(&stream, block.length) + 16));
  stream.next_in = data + primed;
  stream.avail_in = block.length;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
    stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
    const int rc = deflate(&stream, flush);
    if (rc == Z_STREAM_END || (flush == Z_SYNC_FLUSH && stream.avail_in == 0 && stream.avail_out > 0)) break;
    out.resize(out.size() * 2);
  }
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return result;
}

}  // namespace archive::detail
