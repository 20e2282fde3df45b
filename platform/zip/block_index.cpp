/*
 * Encodes and decodes the block-index extra field, and finds and edits it inside an archive's
 * central directory. readCentralDirectory finds the end record near the file's tail and loads the
 * whole directory into memory. forEachEntry and forEachField walk that buffer. writeBlockIndexes
 * patches the reserved fields in the buffer and writes the directory back at its own offset.
 * readMemberDirectory turns each entry into a MemberData, and dataOffset reads a local header to
 * find where a member's data begins.
 */
#include "platform/zip/block_index.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace archive::detail {
namespace {

constexpr std::uint8_t kVersion = 1;
// One version byte, then the u32 block size and the u32 count.
constexpr std::size_t kHeaderBytes = 9;

std::uint32_t get16(const char* p) {
  return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8;
}
std::uint32_t get32(const char* p) { return get16(p) | get16(p + 2) << 16; }
void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

// pread may return fewer bytes than asked, so it is called again from where it stopped; a zero
// return (end of file) or an error gives false.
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
  // An empty file still counts as one block. With 1 MiB blocks, 2,500,000 bytes gives (2,500,000 +
  // 1,048,575) / 1,048,576 = 3.
  return size == 0 ? 1 : std::size_t((size + blockSize - 1) / blockSize);
}

bool BlockIndex::fits(std::uint64_t size, std::uint64_t compressedSize) const {
  // A zero block size is refused before blocksOf, which would otherwise divide by it.
  if (blockSize == 0 || compressedLengths.size() != blocksOf(size, blockSize)) return false;
  const std::uint64_t sum = std::accumulate(compressedLengths.begin(), compressedLengths.end(), std::uint64_t(0));
  return sum == compressedSize &&
         std::none_of(compressedLengths.begin(), compressedLengths.end(), [](std::uint32_t l) { return l == 0; });
}

QByteArray encodeBlockIndex(const BlockIndex& index) {
  // Three blocks give 9 + 4 * 3 = 21 bytes, all zero until filled in below.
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
  // The count is widened to size_t before it is multiplied, so a large count cannot wrap in 32
  // bits. The field must be exactly as long as the count says: a count of 3 needs 21 bytes.
  if (length != kHeaderBytes + 4 * std::size_t(count)) return std::nullopt;
  index.compressedLengths.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) index.compressedLengths[i] = get32(data + kHeaderBytes + 4 * i);
  return index;
}

namespace {

// The central directory of the archive open as fd, as it lies in the file.
struct CentralDirectory {
  std::vector<char> bytes;
  std::uint32_t offset = 0;
};

std::optional<CentralDirectory> readCentralDirectory(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // The end record is the last 22 bytes but for a comment of up to 64 KiB.
  const off_t tailStart = std::max<off_t>(0, size - 22 - 0xFFFF);
  if (size < 22) return std::nullopt;
  std::vector<char> tail(std::size_t(size - tailStart));
  if (!readAll(fd, tail.data(), tail.size(), tailStart)) return std::nullopt;
  // The search walks backwards from the last place a 22-byte record can start. A match needs the
  // signature and a comment length (at offset 20) that reaches exactly to the end of the file, so
  // a comment that contains the signature is not taken.
  std::size_t end = tail.size() - 22;
  while (get32(tail.data() + end) != 0x06054b50 || end + 22 + get16(tail.data() + end + 20) != tail.size()) {
    if (end == 0) return std::nullopt;
    --end;
  }
  CentralDirectory directory;
  // The directory's offset lies at byte 16 of the end record and its length at byte 12; both must
  // stay within the file.
  directory.offset = get32(tail.data() + end + 16);
  const std::uint32_t length = get32(tail.data() + end + 12);
  if (off_t(directory.offset) + off_t(length) > size) return std::nullopt;
  directory.bytes.resize(length);
  if (!readAll(fd, directory.bytes.data(), length, off_t(directory.offset))) return std::nullopt;
  return directory;
}

// Calls visit(entry start, extra field start, extra field end) for each entry in order; false when
// the directory does not hold together or visit says stop.
template <typename Visit>
bool forEachEntry(const std::vector<char>& directory, Visit visit) {
  // Each entry has a 46-byte fixed part. The name, extra and comment lengths are at offsets 28, 30
  // and 32. Fewer than 46 bytes left ends the walk without failing.
  for (std::size_t at = 0; at + 46 <= directory.size();) {
    const char* entry = directory.data() + at;
    if (get32(entry) != 0x02014b50) return false;
    const std::size_t nameLength = get16(entry + 28), extraLength = get16(entry + 30),
                      commentLength = get16(entry + 32);
    const std::size_t extra = at + 46 + nameLength;
    if (extra + extraLength > directory.size()) return false;
    if (!visit(at, extra, extra + extraLength)) return false;
    at = extra + extraLength + commentLength;
  }
  return true;
}

// Calls visit(data start, length) for each extra field between from and to.
template <typename Visit>
bool forEachField(const std::vector<char>& directory, std::size_t from, std::size_t to, Visit visit) {
  // Each field is a u16 id and a u16 length followed by that many data bytes. A length that runs
  // past the extra area fails the walk.
  while (from + 4 <= to) {
    const std::uint32_t id = get16(directory.data() + from), length = get16(directory.data() + from + 2);
    if (from + 4 + length > to) return false;
    visit(id, from + 4, std::size_t(length));
    from += 4 + length;
  }
  return true;
}

}  // namespace

bool writeBlockIndexes(int fd, const std::vector<BlockIndex>& indexes) {
  if (indexes.empty()) return true;
  auto directory = readCentralDirectory(fd);
  if (!directory) return false;
  std::vector<char>& bytes = directory->bytes;
  std::size_t next = 0;
  bool matched = true;
  const bool whole = forEachEntry(bytes, [&](std::size_t, std::size_t from, std::size_t to) {
    return forEachField(bytes, from, to, [&](std::uint32_t id, std::size_t data, std::size_t length) {
      if (id != kBlockIndexFieldId) return;
      // A reserved field past the last index is compared with an empty array, so it matches only
      // if it holds no data.
      const QByteArray encoded = next < indexes.size() ? encodeBlockIndex(indexes[next++]) : QByteArray();
      if (std::size_t(encoded.size()) != length) {
        matched = false;
        return;
      }
      std::memcpy(bytes.data() + data, encoded.constData(), length);
    });
  });
  // The buffer is written back only when the walk finished, every field matched, and every index
  // found a field.
  if (!whole || !matched || next != indexes.size()) return false;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(directory->offset + done));
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

std::optional<std::vector<MemberData>> readMemberDirectory(int fd) {
  const auto directory = readCentralDirectory(fd);
  if (!directory) return std::nullopt;
  const std::vector<char>& bytes = directory->bytes;
  std::vector<MemberData> members;
  // An entry is added even when its fields do not hold together; the whole list is dropped
  // afterwards, because visit returned false.
  const bool whole = forEachEntry(bytes, [&](std::size_t at, std::size_t from, std::size_t to) {
    const char* e = bytes.data() + at;
    MemberData m;
    m.method = std::uint16_t(get16(e + 10));
    m.crc = get32(e + 16);
    m.compressedSize = get32(e + 20);
    m.size = get32(e + 24);
    m.localHeaderOffset = get32(e + 42);
    const bool fields = forEachField(bytes, from, to, [&](std::uint32_t id, std::size_t data, std::size_t length) {
      // A field that does not decode leaves index empty. fits is not checked here.
      if (id == kBlockIndexFieldId) m.index = decodeBlockIndex(bytes.data() + data, length);
    });
    members.push_back(std::move(m));
    return fields;
  });
  if (!whole) return std::nullopt;
  return members;
}

std::optional<std::uint64_t> dataOffset(int fd, const MemberData& member) {
  char local[30];
  if (!readAll(fd, local, sizeof local, off_t(member.localHeaderOffset)) || get32(local) != 0x04034b50)
    return std::nullopt;
  // The local header is 30 bytes long, with its name length at byte 26 and its extra length at
  // byte 28. A header at 1000 with a 12-byte name and no extra gives 1042.
  return member.localHeaderOffset + sizeof local + get16(local + 26) + get16(local + 28);
}

}  // namespace archive::detail
