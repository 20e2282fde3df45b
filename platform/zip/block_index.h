#pragma once
// Where the independent blocks of a large member lie, so that a reader of ours can inflate them on
// several cores. The writer (parallel_deflate.h) compresses every kIndependentBlockSize bytes of a
// file without reference to what came before, each block but the last ending on a byte boundary
// (an empty stored block, as a full flush ends). The member stays one standard deflate stream; the
// compressed length of each block goes into an extra field of the member's central-directory
// entry, which other ZIP readers skip.
//
// Field data, little-endian: u8 version (1), u32 block size, u32 block count, then the count's
// compressed lengths (u32 each). A field that does not add up (see BlockIndex::fits) is ignored.
#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace archive::detail {

inline constexpr std::uint16_t kBlockIndexFieldId = 0x4c54;  // "TL"
inline constexpr std::uint32_t kIndependentBlockSize = 1u << 20;

struct BlockIndex {
  std::uint32_t blockSize = kIndependentBlockSize;
  std::vector<std::uint32_t> compressedLengths;

  // Blocks a file of size bytes is cut into.
  static std::size_t blocksOf(std::uint64_t size, std::uint32_t blockSize = kIndependentBlockSize);
  // True when the index describes a member of these sizes: every block full but the last, and the
  // compressed lengths adding up to the member's.
  bool fits(std::uint64_t size, std::uint64_t compressedSize) const;
};

QByteArray encodeBlockIndex(const BlockIndex& index);
std::optional<BlockIndex> decodeBlockIndex(const char* data, std::size_t length);

// Writes the indexes into the extra fields that were set aside for them (encodeBlockIndex of an
// index of the right count of zero lengths) in the central directory of the archive open on fd:
// indexes[i] goes to the i-th entry, in directory order, that carries such a field. False, with
// the archive left as it is, when the directory cannot be read or its fields do not match.
bool writeBlockIndexes(int fd, const std::vector<BlockIndex>& indexes);

// A member's stored data as the central directory of an archive lays it out.
struct MemberData {
  std::uint64_t localHeaderOffset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;  // 8: deflate
  std::optional<BlockIndex> index;
};
// Every member of the archive open as fd, in directory order (libzip's index); nothing when the
// directory cannot be read.
std::optional<std::vector<MemberData>> readMemberDirectory(int fd);
// Where the member's compressed data begins (after its local header, whose name and extra field
// may differ from the directory's); nothing when the header cannot be read.
std::optional<std::uint64_t> dataOffset(int fd, const MemberData& member);

}  // namespace archive::detail
