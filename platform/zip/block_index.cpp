#include "platform/zip/block_index.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace archive::detail {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 9;

std::uint32_t get16(const char* p) {
  return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8;
}
std::uint32_t get32(const char* p) { return get16(p) | get16(p + 2) << 16; }
void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

bool readAll(int fd, char* buffer, std::size_t length, off_t offset) {
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::pread(fd, buffer + done, length - done, offset + off_t(done));
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

std::size_t BlockIndex::blocksOf(std::uint64_t size, std::uint32_t blockSize) {
  return size == 0 ? 1 : std::size_t((size + blockSize - 1) / blockSize);
}

bool BlockIndex::fits(std::uint64_t size, std::uint64_t compressedSize) const {
  if (blockSize == 0 || compressedLengths.size() != blocksOf(size, blockSize)) return false;
  const std::uint64_t sum = std::accumulate(compressedLengths.begin(), compressedLengths.end(), std::uint64_t(0));
  return sum == compressedSize &&
         std::none_of(compressedLengths.begin(), compressedLengths.end(), [](std::uint32_t l) { return l == 0; });
}

QByteArray encodeBlockIndex(const BlockIndex& index) {
  QByteArray out(qsizetype(kHeaderBytes + 4 * index.compressedLengths.size()), '\0');
  out[0] = char(kVersion);
  put32(out.data() + 1, index.blockSize);
  put32(out.data() + 5, std::uint32_t(index.compressedLengths.size()));
  for (std::size_t i = 0; i < index.compressedLengths.size(); ++i)
    put32(out.data() + kHeaderBytes + 4 * i, index.compressedLengths[i]);
  return out;
}

std::optional<BlockIndex> decodeBlockIndex(const char* data, std::size_t length) {
  if (data == nullptr || length < kHeaderBytes || std::uint8_t(data[0]) != kVersion) return std::nullopt;
  BlockIndex index;
  index.blockSize = get32(data + 1);
  const std::uint32_t count = get32(data + 5);
  if (length != kHeaderBytes + 4 * std::size_t(count)) return std::nullopt;
  index.compressedLengths.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) index.compressedLengths[i] = get32(data + kHeaderBytes + 4 * i);
  return index;
}

bool writeBlockIndexes(const QByteArray& path, const std::vector<BlockIndex>& indexes) {
  if (indexes.empty()) return true;
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closeFd{fd};
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // The end record is the last 22 bytes but for a comment of up to 64 KiB.
  const off_t tailStart = std::max<off_t>(0, size - 22 - 0xFFFF);
  std::vector<char> tail(std::size_t(size - tailStart));
  if (size < 22 || !readAll(fd, tail.data(), tail.size(), tailStart)) return false;
  std::size_t end = tail.size() - 22;
  while (get32(tail.data() + end) != 0x06054b50 || end + 22 + get16(tail.data() + end + 20) != tail.size()) {
    if (end == 0) return false;
    --end;
  }
  const std::uint32_t directorySize = get32(tail.data() + end + 12);
  const std::uint32_t directoryOffset = get32(tail.data() + end + 16);
  if (off_t(directoryOffset) + off_t(directorySize) > size) return false;
  std::vector<char> directory(directorySize);
  if (!readAll(fd, directory.data(), directory.size(), off_t(directoryOffset))) return false;

  std::size_t next = 0;
  for (std::size_t at = 0; at + 46 <= directory.size();) {
    const char* entry = directory.data() + at;
    if (get32(entry) != 0x02014b50) return false;
    const std::size_t nameLength = get16(entry + 28), extraLength = get16(entry + 30),
                      commentLength = get16(entry + 32);
    std::size_t field = at + 46 + nameLength;
    const std::size_t extraEnd = field + extraLength;
    if (extraEnd > directory.size()) return false;
    while (field + 4 <= extraEnd) {
      const std::uint32_t id = get16(directory.data() + field), length = get16(directory.data() + field + 2);
      if (field + 4 + length > extraEnd) return false;
      if (id == kBlockIndexFieldId) {
        if (next == indexes.size()) return false;
        const QByteArray encoded = encodeBlockIndex(indexes[next++]);
        if (std::size_t(encoded.size()) != length) return false;
        std::memcpy(directory.data() + field + 4, encoded.constData(), length);
      }
      field += 4 + length;
    }
    at = extraEnd + commentLength;
  }
  if (next != indexes.size()) return false;
  for (std::size_t done = 0; done < directory.size();) {
    const ssize_t n = ::pwrite(fd, directory.data() + done, directory.size() - done, off_t(directoryOffset + done));
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace archive::detail
