#include "platform/zip/inflate_member.h"

#include <libdeflate.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/machine/system.h"
#include "platform/zip/parallel_inflate.h"

namespace archive::detail {
namespace {

// No member above this size is inflated whole, whatever the budget.
constexpr zip_uint64_t kWholeInflateLimit = 256u << 20;

[[noreturn]] void damaged(const QString& member, int zipError) {
  fail(QStringLiteral("\"%1\" i arkivet er skadet og ble ikke pakket ut: %2.").arg(member, zipErrorText(zipError)));
}

// The bytes held while the member is inflated whole, released however it ends.
struct Reservation {
  MemoryBudget& budget;
  quint64 bytes;
  ~Reservation() { budget.release(bytes); }
};

// Inflates a deflated member whole with libdeflate; false when it is not one it takes or the budget
// has no room for it now (then the caller streams it through libzip).
bool inflateWhole(zip_t* reader, const StoredMember& m, int fd, const QString& target, MemoryBudget& budget,
                  const Advance& advance) {
  zip_stat_t st;
  if (zip_stat_index(reader, m.index, 0, &st) != 0) return false;
  const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE || st.size > kWholeInflateLimit ||
      st.comp_size > kWholeInflateLimit || ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != 0))
    return false;
  const quint64 held = quint64(st.comp_size) + std::max<quint64>(st.size, 1);
  if (!budget.tryReserve(held)) return false;
  const Reservation reservation{budget, held};
  zip_file_t* zf = zip_fopen_index(reader, m.index, ZIP_FL_COMPRESSED);
  if (zf == nullptr) return false;
  std::vector<char> packed(st.comp_size);
  zip_uint64_t got = 0;
  while (got < st.comp_size) {
    const zip_int64_t n = zip_fread(zf, packed.data() + got, st.comp_size - got);
    if (n <= 0) {
      const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(zf)) : ZIP_ER_EOF;
      zip_fclose(zf);
      damaged(m.member.name, code);
    }
    got += zip_uint64_t(n);
  }
  zip_fclose(zf);
  std::vector<char> plain(std::max<zip_uint64_t>(st.size, 1));
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr)
    fail(QStringLiteral("Kan ikke pakke ut \"%1\": %2.").arg(m.member.name, zipErrorText(ZIP_ER_MEMORY)));
  std::size_t actual = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress(d, packed.data(), packed.size(), plain.data(), st.size, &actual);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS || actual != st.size) damaged(m.member.name, ZIP_ER_COMPRESSED_DATA);
  if (libdeflate_crc32(0, plain.data(), st.size) != st.crc) damaged(m.member.name, ZIP_ER_CRC);
  if (!writeAll(fd, plain.data(), st.size, advance))
    fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(target, machine::systemErrorText(errno)));
  return true;
}

[[noreturn]] void writeFailed(const QString& target, int error) {
  fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(target, machine::systemErrorText(error)));
}

// Inflates a member with a block index on several cores, within what the budget has left: room for
// two blocks per core, two at the least. False when it has no such index or no room, or when its
// blocks did not give the member; then fd is empty again for another try.
bool inflateBlocks(int archiveFd, const StoredMember& m, int fd, const QString& target, MemoryBudget& budget,
                   const Advance& advance) {
  if (archiveFd < 0 || !m.blocks || !m.blocks->index) return false;
  const MemberData& data = *m.blocks;
  const BlockIndex& index = *data.index;
  if (index.compressedLengths.size() < 2 || !index.fits(data.size, data.compressedSize)) return false;
  const std::optional<std::uint64_t> start = dataOffset(archiveFd, data);
  if (!start) return false;
  const quint64 perBlock =
      quint64(*std::max_element(index.compressedLengths.begin(), index.compressedLengths.end())) + index.blockSize + 16;
  const quint64 cores = std::max(1u, std::thread::hardware_concurrency());
  const quint64 held = budget.reserveUpTo(std::min<quint64>(2 * cores, index.compressedLengths.size()) * perBlock,
                                          std::min<quint64>(2, index.compressedLengths.size()) * perBlock);
  if (held == 0) return false;
  const Reservation reservation{budget, held};

  InflateJob job;
  job.read = [&](std::uint64_t offset, char* buffer, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
      const ssize_t n = ::pread(archiveFd, buffer + done, length - done, off_t(*start + offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;  // cut short
        return false;
      }
      done += std::size_t(n);
    }
    return true;
  };
  job.compressedSize = data.compressedSize;
  job.size = data.size;
  job.crc = data.crc;
  job.index = &index;
  job.fd = fd;
  job.memoryBudget = std::size_t(held);
  job.progress = advance;
  const InflateOutcome outcome = inflateMember(job);
  if (outcome.status == InflateOutcome::Done) return true;
  if (outcome.status == InflateOutcome::WriteFailed) writeFailed(target, outcome.error);
  // A damaged block, index or read: the stream through libzip says which, or that the member is
  // sound after all.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) writeFailed(target, errno);
  return false;
}

// Streams a member through libzip (zlib), which checks its checksum at the end.
void inflateStreaming(zip_t* reader, const StoredMember& m, int fd, const QString& target, const Advance& advance) {
  zip_file_t* zf = zip_fopen_index(reader, m.index, 0);
  if (zf == nullptr)
    fail(QStringLiteral("Kan ikke lese \"%1\" i arkivet: %2.").arg(m.member.name, zipErrorText(zip_get_error(reader))));
  std::vector<char> buffer(1 << 18);
  for (;;) {
    const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
    if (n < 0) {
      const QString detail = zipErrorText(zip_file_get_error(zf));
      zip_fclose(zf);
      fail(QStringLiteral("\"%1\" i arkivet er skadet og ble ikke pakket ut: %2.").arg(m.member.name, detail));
    }
    if (n == 0) break;
    if (!writeAll(fd, buffer.data(), std::size_t(n), advance)) {
      const int err = errno;
      zip_fclose(zf);
      fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(target, machine::systemErrorText(err)));
    }
  }
  zip_fclose(zf);
}

}  // namespace

bool MemoryBudget::tryReserve(quint64 bytes) {
  std::lock_guard lock(mutex_);
  if (bytes > left_) return false;
  left_ -= bytes;
  return true;
}

void MemoryBudget::release(quint64 bytes) {
  std::lock_guard lock(mutex_);
  left_ += bytes;
}

quint64 MemoryBudget::reserveUpTo(quint64 most, quint64 least) {
  std::lock_guard lock(mutex_);
  const quint64 bytes = std::min(most, left_);
  if (bytes < least || bytes == 0) return 0;
  left_ -= bytes;
  return bytes;
}

bool inflateMember(zip_t* reader, int archiveFd, const StoredMember& m, int fd, const QString& target,
                   MemoryBudget& budget, const Advance& advance) {
  // A second try tells nothing of the bytes the first one told.
  quint64 told = 0, written = 0;
  const Advance once = [&](quint64 bytes) {
    written += bytes;
    if (written <= told) return;
    if (advance) advance(written - told);
    told = written;
  };
  if (inflateBlocks(archiveFd, m, fd, target, budget, once)) return true;
  written = 0;
  if (!inflateWhole(reader, m, fd, target, budget, once)) inflateStreaming(reader, m, fd, target, once);
  return false;
}

}  // namespace archive::detail
