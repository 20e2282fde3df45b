#include "platform/zip/parallel_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace archive::detail {
namespace {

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

// Bits of a deflate stream, least significant first. Past the end it reads zeros and notes the
// overrun, so a walk over damaged data ends.
class BitReader {
 public:
  BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  // At least 48 bits buffered: enough for a length and a distance with their extra bits.
  void refill() {
    if (count_ < 48) fill();
  }
  // At least 56 bits buffered.
  void fill() {
    if (next_ + 8 <= size_) {
      std::uint64_t word;
      std::memcpy(&word, data_ + next_, 8);
      buffer_ |= word << count_;  // bits beyond the count are the next bytes' own, so this repeats safely
      next_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      buffer_ |= std::uint64_t(next_ < size_ ? data_[next_] : 0) << count_;
      ++next_;
      count_ += 8;
    }
  }
  std::uint32_t peek() const { return std::uint32_t(buffer_); }
  void drop(unsigned n) {
    buffer_ >>= n;
    count_ -= n;
  }
  std::uint32_t take(unsigned n) {
    const std::uint32_t v = std::uint32_t(buffer_ & ((std::uint64_t(1) << n) - 1));
    drop(n);
    return v;
  }
  std::uint64_t position() const { return std::uint64_t(next_) * 8 - count_; }
  bool overrun() const { return position() > std::uint64_t(size_) * 8; }
  void alignToByte() { drop(count_ & 7); }
  // Moves to a byte offset (after a stored block); false past the end.
  bool seekByte(std::uint64_t byte) {
    if (byte > size_) return false;
    next_ = std::size_t(byte);
    buffer_ = 0;
    count_ = 0;
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What a symbol of a block's codes means to a walk that only needs to find the block's end.
enum Kind : std::uint8_t { kLiteral, kLength, kEnd, kInvalid };

// The kind of a literal/length symbol and its extra bits.
std::pair<Kind, unsigned> literalSymbol(int symbol) {
  if (symbol < 256) return {kLiteral, 0};
  if (symbol == 256) return {kEnd, 0};
  if (symbol <= 285) return {kLength, kLengthExtra[std::size_t(symbol - 257)]};
  return {kInvalid, 0};
}
std::pair<Kind, unsigned> distanceSymbol(int symbol) {
  return symbol < 30 ? std::pair{kLiteral, unsigned(kDistanceExtra[std::size_t(symbol)])} : std::pair{kInvalid, 0u};
}

// A canonical Huffman code for walking: a code of up to kPrimary bits is looked up at once, with
// its meaning and the bits it takes with its extra bits; longer (rare) ones are decoded bit by bit.
class Huffman {
 public:
  using Meaning = std::pair<Kind, unsigned> (*)(int symbol);

  bool build(const std::uint8_t* lengths, int symbols, Meaning meaning) {
    meaning_ = meaning;
    count_.fill(0);
    for (int s = 0; s < symbols; ++s) ++count_[lengths[s]];
    count_[0] = 0;
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
      left = (left << 1) - count_[std::size_t(len)];
      if (left < 0) return false;  // over-subscribed
    }
    std::array<std::uint16_t, 17> offset{};
    for (int len = 1; len <= 15; ++len)
      offset[std::size_t(len) + 1] = offset[std::size_t(len)] + count_[std::size_t(len)];
    std::array<std::uint32_t, 16> code{};
    for (int len = 1; len <= 15; ++len)
      code[std::size_t(len)] = (code[std::size_t(len) - 1] + count_[std::size_t(len) - 1]) << 1;
    table_.fill(0);
    for (int s = 0; s < symbols; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      sorted_[offset[len]++] = std::uint16_t(s);
      const std::uint32_t c = code[len]++;
      if (len > kPrimary) continue;
      std::uint32_t reversed = 0;
      for (unsigned i = 0; i < len; ++i) reversed |= ((c >> i) & 1) << (len - 1 - i);
      const auto [kind, extra] = meaning(s);
      const auto entry = std::uint16_t(kValid | kind << 5 | (len + extra));
      for (std::uint32_t k = reversed; k < (1u << kPrimary); k += 1u << len) table_[k] = entry;
    }
    return true;
  }
  // Takes the next code with its extra bits and gives its kind. Needs 28 bits buffered.
  Kind skip(BitReader& bits) const {
    const std::uint16_t entry = table_[bits.peek() & ((1u << kPrimary) - 1)];
    if (entry & kValid) {
      bits.drop(entry & 31);
      return Kind((entry >> 5) & 3);
    }
    const int symbol = decodeLong(bits);
    if (symbol < 0) return kInvalid;
    const auto [kind, extra] = meaning_(symbol);
    bits.drop(extra);
    return kind;
  }
  // The next symbol, read bit by bit; -1 for a code that is not in the table. Needs 15 bits buffered.
  int decodeLong(BitReader& bits) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
      code |= int(bits.take(1));
      const int count = count_[std::size_t(len)];
      if (code - count < first) return sorted_[std::size_t(index + (code - first))];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  static constexpr unsigned kPrimary = 12;  // longer codes are rare enough to walk bit by bit
  static constexpr std::uint16_t kValid = 0x80;
  std::array<std::uint16_t, 1u << kPrimary> table_{};  // kValid | kind << 5 | bits taken; 0: a longer code
  std::array<std::uint16_t, 16> count_{};
  std::array<std::uint16_t, 288> sorted_{};
  Meaning meaning_ = nullptr;
};

// Reads a block's codes up to its end-of-block code.
bool walkCodes(BitReader& bits, const Huffman& literals, const Huffman& distances) {
  for (;;) {
    bits.refill();  // 15 + 5 + 15 + 13 bits at most below
    if (bits.overrun()) return false;
    switch (literals.skip(bits)) {
      case kLiteral: continue;
      case kEnd: return true;
      case kInvalid: return false;
      case kLength: break;
    }
    if (distances.skip(bits) != kLiteral) return false;
  }
}

const std::pair<Huffman, Huffman>& fixedCodes() {
  static const std::pair<Huffman, Huffman> codes = [] {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    std::array<std::uint8_t, 30> distances;
    distances.fill(5);
    std::pair<Huffman, Huffman> built;
    built.first.build(lengths.data(), 288, literalSymbol);
    built.second.build(distances.data(), 30, distanceSymbol);
    return built;
  }();
  return codes;
}

bool readDynamicCodes(BitReader& bits, Huffman& literals, Huffman& distances) {
  bits.fill();
  const int literalCount = int(bits.take(5)) + 257;
  const int distanceCount = int(bits.take(5)) + 1;
  const int lengthCodeCount = int(bits.take(4)) + 4;
  if (literalCount > 286 || distanceCount > 30) return false;
  static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> lengthCodeLengths{};
  for (int i = 0; i < lengthCodeCount; ++i) {
    bits.fill();
    lengthCodeLengths[kOrder[std::size_t(i)]] = std::uint8_t(bits.take(3));
  }
  Huffman lengthCode;
  if (!lengthCode.build(lengthCodeLengths.data(), 19, literalSymbol)) return false;
  std::array<std::uint8_t, 316> lengths{};
  const int total = literalCount + distanceCount;
  for (int i = 0; i < total;) {
    if (bits.overrun()) return false;
    bits.fill();
    const int symbol = lengthCode.decodeLong(bits);  // a few hundred a block
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[std::size_t(i++)] = std::uint8_t(symbol);
      continue;
    }
    std::uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[std::size_t(i) - 1];
      repeat = 3 + int(bits.take(2));
    } else {
      repeat = symbol == 17 ? 3 + int(bits.take(3)) : 11 + int(bits.take(7));
    }
    if (i + repeat > total) return false;
    std::fill_n(lengths.begin() + i, repeat, value);
    i += repeat;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  return literals.build(lengths.data(), literalCount, literalSymbol) &&
         distances.build(lengths.data() + literalCount, distanceCount, distanceSymbol);
}

}  // namespace

std::optional<FinalBlock> findFinalBlock(const unsigned char* data, std::size_t size) {
  BitReader bits(data, size);
  Huffman literals, distances;
  for (;;) {
    bits.fill();
    const std::uint64_t header = bits.position();
    const bool final = bits.take(1) != 0;
    switch (bits.take(2)) {
      case 0: {  // stored
        bits.alignToByte();
        const std::uint32_t length = bits.take(16), inverse = bits.take(16);
        if (length != (~inverse & 0xFFFF) || !bits.seekByte(bits.position() / 8 + length)) return std::nullopt;
        break;
      }
      case 1:
        if (!walkCodes(bits, fixedCodes().first, fixedCodes().second)) return std::nullopt;
        break;
      case 2:
        if (!readDynamicCodes(bits, literals, distances) || !walkCodes(bits, literals, distances)) return std::nullopt;
        break;
      default: return std::nullopt;
    }
    if (bits.overrun()) return std::nullopt;
    if (final) return FinalBlock{header, bits.position()};
  }
}

namespace {

// Makes a whole stream go on: its last block is no longer the last, and an empty stored block
// brings it to a byte boundary, as zlib's full flush ends. False when the stream is not sound.
bool continueStream(QByteArray& stream) {
  auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
  const auto final = findFinalBlock(bytes, std::size_t(stream.size()));
  if (!final) return false;
  bytes[final->headerBit / 8] &= std::uint8_t(~(1u << (final->headerBit % 8)));
  // The stored block's three header bits are zeros right after the end; its length starts on
  // the next byte boundary.
  const std::uint64_t headerEnd = final->endBit + 3;
  const qsizetype used = qsizetype((headerEnd + 7) / 8);
  stream.resize(std::max(used, stream.size()));
  bytes = reinterpret_cast<unsigned char*>(stream.data());
  const std::size_t endByte = std::size_t(final->endBit / 8);
  bytes[endByte] &= std::uint8_t((1u << (final->endBit % 8)) - 1);
  std::fill(bytes + endByte + 1, bytes + stream.size(), 0);
  stream.resize(used);
  stream.append("\x00\x00\xff\xff", 4);
  return true;
}

// zlib's stream for the same block, should libdeflate's not be one we can read.
QByteArray zlibBlock(const unsigned char* data, std::uint32_t length, bool last) {
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(qsizetype(deflateBound(&stream, length) + 16), Qt::Uninitialized);
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = length;
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return out;
}

}  // namespace

ParallelDeflate::ParallelDeflate(std::vector<Input> files, int threads)
    : files_(std::move(files)), crcs_(files_.size(), 0), indexes_(files_.size()) {
  for (std::size_t f = 0; f < files_.size(); ++f) {
    std::uint64_t offset = 0;
    do {
      const auto length = std::uint32_t(std::min<std::uint64_t>(kIndependentBlockSize, files_[f].size - offset));
      offset += length;
      blocks_.push_back({f, offset - length, length, offset == files_[f].size});
    } while (offset < files_[f].size);
  }
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  threads = int(std::min<std::size_t>(std::size_t(threads), blocks_.size()));
  windowSize_ = std::size_t(threads) * 3;
  // A file still being written may have its first bytes written last (a header with a checksum):
  // its later blocks are compressed as they come and held meanwhile, up to a bound on the memory.
  if (std::any_of(files_.begin(), files_.end(), [](const Input& f) { return bool(f.waitFinal); }))
    windowSize_ = std::max(windowSize_, kGrowingWindow);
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
  if (block.offset == 0) indexes_[block.file].compressedLengths.clear();
  indexes_[block.file].compressedLengths.push_back(std::uint32_t(result.piece.data.size()));
  return std::move(result.piece);
}

void ParallelDeflate::work() {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return stopping_ || (claimed_ < blocks_.size() && claimed_ < consumed_ + windowSize_); });
      if (stopping_) break;
      index = claimed_++;
    }
    Result result = compress(blocks_[index], compressor);
    {
      std::lock_guard lock(mutex_);
      const std::size_t slot = index - consumed_;
      if (window_.size() <= slot) window_.resize(slot + 1);
      window_[slot] = std::move(result);
      window_[slot].ready = true;
    }
    ready_.notify_one();
  }
  libdeflate_free_compressor(compressor);
}

ParallelDeflate::Result ParallelDeflate::compress(const Block& block, libdeflate_compressor* compressor) {
  Result result;
  result.piece.inputBytes = block.length;
  result.piece.last = block.last;
  const Input& file = files_[block.file];
  if (file.waitFinal && !file.waitFinal(block.offset, block.offset + block.length)) {
    result.piece.error = EIO;
    return result;
  }
  // O_NOFOLLOW: a file swapped for a link since the scan is not read through it.
  const int fd = file.fd >= 0 ? file.fd : ::open(file.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<unsigned char> input(block.length);
  const bool read = fd >= 0 && readAt(fd, reinterpret_cast<char*>(input.data()), input.size(), block.offset);
  const int readError = errno;
  if (fd >= 0 && fd != file.fd) ::close(fd);
  if (!read) {
    result.piece.error = readError;
    return result;
  }
  result.crc = libdeflate_crc32(0, input.data(), block.length);  // far faster than zlib's

  QByteArray& out = result.piece.data;
  if (compressor != nullptr) {
    out.resize(qsizetype(libdeflate_deflate_compress_bound(compressor, block.length)));
    out.resize(qsizetype(libdeflate_deflate_compress(compressor, input.data(), block.length, out.data(), out.size())));
  }
  if (out.isEmpty() || (!block.last && !continueStream(out))) out = zlibBlock(input.data(), block.length, block.last);
  return result;
}

}  // namespace archive::detail
