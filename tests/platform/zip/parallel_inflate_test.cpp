// Large members written in independent blocks: still read by Info-ZIP, and inflated block by block
// on several cores by our own reader, which falls back to one stream without a fitting index.
#include "platform/zip/parallel_inflate.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include "platform/zip/block_index.h"
#include "platform/zip/inflate_member.h"
#include "platform/zip/parallel_deflate.h"
#include "platform/zip/zip_internal.h"
#include "platform/zip/ziparchive.h"

using archive::detail::BlockIndex;
using archive::detail::InflateJob;
using archive::detail::InflateOutcome;
using archive::detail::kIndependentBlockSize;
using archive::detail::MemberData;

namespace {

// Alias for the writer's independent block size, so the cases below can be sized below, at and
// across block edges relative to it.
constexpr qsizetype kBlock = kIndependentBlockSize;

// Lines of varied words and numbers, as a database's text pages hold them.
QByteArray text(qsizetype size, quint32 seed) {
  // Eight words, matching random.bounded(8) in the loop; a word added here without raising that
  // bound would never be picked.
  static const char* words[] = {"rør", "kobber", "montering", "faktura", "kunde", "levert", "arbeid", "tilbud"};
  // A seeded generator gives each case the same content on every run, so a failure can be
  // reproduced.
  QRandomGenerator random(seed);
  QByteArray out;
  // Reserves past size because the last append can overshoot by one word, number and separator
  // before truncate cuts the result back.
  out.reserve(size + 64);
  // About one separator in six is a line break (bounded(6) == 0); the others are commas, so lines
  // hold several entries.
  while (out.size() < size)
    out += QByteArray(words[random.bounded(8)]) + ' ' + QByteArray::number(random.bounded(100000)) +
           (random.bounded(6) == 0 ? "\n" : ", ");
  // Cut to exactly size, so edge cases such as 2 * kBlock and 2 * kBlock + 1 hold to the byte.
  out.truncate(size);
  return out;
}

// Bytes that deflate cannot shrink, so the writer is expected to store them in stored blocks.
QByteArray randomBytes(qsizetype size, quint32 seed) {
  QByteArray out(size, Qt::Uninitialized);
  // Fills 32-bit words from the seeded generator, so the same seed always gives the same bytes.
  QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
  return out;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, which then fails the content comparison instead
  // of stopping the test.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
  // Creates the parent folders first, so names such as "src/x" can be written into a fresh
  // temporary folder.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // In a void helper an ASSERT returns only from the helper; the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(content), content.size());
}

// Fixture giving each test its own temporary folder, and helpers that write an archive, find a
// member's data in it, and inflate that member through the reader under test.
class ParallelInflateTest : public ::testing::Test {
 protected:
  // QTemporaryDir removes itself and its contents when the fixture is destroyed.
  QTemporaryDir tmp;
  QString path(const QString& name) const { return tmp.path() + u'/' + name; }

  // The member's data as the archive's directory lays it out, and where its compressed bytes begin.
  struct Stored : MemberData {
    // Absolute file position of the member's first compressed byte; inflate adds it to every
    // relative read offset.
    std::uint64_t offset = 0;
  };
  // Opens the archive, reads its member directory, copies entry number entry into the MemberData
  // base and asks where that member's data begins. An entry past the end leaves a default
  // MemberData, and the EXPECT below then records the failure.
  Stored locate(const QString& archivePath, std::uint64_t entry) {
    const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC);
    const auto directory = archive::detail::readMemberDirectory(fd);
    Stored stored;
    // Assigning through the base reference copies only the directory's fields and leaves offset
    // for the next step.
    if (directory && entry < directory->size()) static_cast<MemberData&>(stored) = (*directory)[entry];
    // dataOffset reads through fd, so the descriptor is closed only after this call.
    const auto offset = archive::detail::dataOffset(fd, stored);
    ::close(fd);
    // EXPECT rather than ASSERT, so a Stored is still returned and the caller's later comparisons
    // show what went wrong.
    EXPECT_TRUE(directory && offset);
    // A missing offset becomes 0, which makes the later content checks fail visibly.
    stored.offset = offset.value_or(0);
    return stored;
  }

  // Inflates the member into out through our reader; the archive is read by position.
  InflateOutcome inflate(const QString& archivePath, const Stored& member, const QString& out,
                         std::size_t budget = std::size_t(64) << 20, const BlockIndex* index = nullptr,
                         std::uint64_t* told = nullptr) {
    // Opens the archive for reading and creates or truncates out with owner-only permissions; both
    // descriptors are closed once inflateMember returns, whatever its outcome.
    const int in = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC);
    const int fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    InflateJob job;
    // Offsets the reader asks for are relative to the member's data, so offset 0 maps to
    // member.offset in the file. A short read counts as a failure, because pread must return
    // exactly length bytes.
    job.read = [&](std::uint64_t offset, char* buffer, std::size_t length) {
      return ::pread(in, buffer, length, off_t(member.offset + offset)) == ssize_t(length);
    };
    job.compressedSize = member.compressedSize;
    job.size = member.size;
    job.crc = member.crc;
    // An index passed in explicitly takes the place of the directory's own index. With neither,
    // job.index is null.
    job.index = index != nullptr ? index : (member.index ? &*member.index : nullptr);
    job.fd = fd;
    // The default budget is 64 MiB (64 << 20). A caller can pass less to make the reader work with
    // less room.
    job.memoryBudget = budget;
    // When told is given, progress is summed into it, so a test can check that each output byte is
    // reported exactly once.
    job.progress = [&](std::uint64_t bytes) {
      if (told) *told += bytes;
    };
    // The call runs to completion before it returns; the read lambda and job.fd rely on both
    // descriptors staying open until then.
    const InflateOutcome outcome = archive::detail::inflateMember(job);
    ::close(fd);
    ::close(in);
    return outcome;
  }

  // Writes every file below folder into a.zip in the fixture's folder through ZipArchive, the
  // writer whose blocks these tests read back.
  void archive(const QString& folder) {
    archive::ZipArchive zip;
    zip.setFileName(path("a.zip"));
    zip.create();
    zip.setBaseDir(folder);
    zip.addFiles("*.*");
    zip.close();
  }
};

// Writes six files through ZipArchive, lets Info-ZIP test the archive, then inflates each member
// through inflateMember, once with a generous budget and once with a budget of one byte.
TEST_F(ParallelInflateTest, BlocksTheWriterMakesAreStandardAndComeBackOnSeveralCores) {
  // Text, incompressible bytes (stored blocks), a mixture, and sizes at a block's edges.
  const struct {
    const char* name;
    QByteArray content;
  } cases[] = {
      {"tekst.db", text(5 * kBlock + 12345, 1)},
      {"tilfeldig.bin", randomBytes(3 * kBlock, 2)},
      {"blandet.pdf", text(kBlock, 3) + randomBytes(kBlock / 2, 4) + text(2 * kBlock, 5)},
      {"akkurat.db", text(2 * kBlock, 6)},
      {"en_over.db", text(2 * kBlock + 1, 7)},
      {"liten.txt", text(1000, 8)},
  };
  // Each test has a fresh tmp, so src holds only these six files.
  for (const auto& c : cases) writeFile(path(QString("src/") + c.name), c.content);
  archive(path("src"));

  // Info-ZIP reads every member as one ordinary stream.
  QProcess unzip;
  // The -t flag tests the archive and -q keeps output short; exit code 0 means unzip found every
  // member whole and its checksum right.
  unzip.start("unzip", {"-tq", path("a.zip")});
  ASSERT_TRUE(unzip.waitForFinished(60000));
  EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().constData();

  // libzip is used here only to find each member's entry number by name, and that number is passed
  // to locate.
  zip_t* za = zip_open(QFile::encodeName(path("a.zip")).constData(), ZIP_RDONLY, nullptr);
  ASSERT_NE(za, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const zip_int64_t entry = zip_name_locate(za, c.name, 0);
    ASSERT_GE(entry, 0);
    const Stored member = locate(path("a.zip"), std::uint64_t(entry));
    EXPECT_EQ(member.size, std::uint64_t(c.content.size()));
    // Only a member longer than one block is expected to carry an index and to inflate in
    // parallel. For example, akkurat.db at 2 * kBlock qualifies, while liten.txt at 1000 bytes
    // does not.
    const bool blocks = c.content.size() > kBlock;
    EXPECT_EQ(member.index.has_value(), blocks) << "an index only where there is more than one block";
    if (blocks) {
      // The writer's own index must pass the same fits check that the reader relies on.
      EXPECT_TRUE(member.index->fits(member.size, member.compressedSize));
    }

    std::uint64_t told = 0;
    // The 64 MiB budget is the default, spelled out only so that the told pointer can be passed.
    const InflateOutcome outcome = inflate(path("a.zip"), member, path("ut"), std::size_t(64) << 20, nullptr, &told);
    EXPECT_EQ(outcome.status, InflateOutcome::Done);
    EXPECT_EQ(outcome.parallel, blocks);
    EXPECT_EQ(readFile(path("ut")), c.content);
    // Progress adds up to the uncompressed size.
    EXPECT_EQ(told, member.size);
    // A budget of less than one block still inflates it whole, one block at a time.
    if (blocks) {
      // A budget of 1 byte is below any block, yet the member must still come back whole.
      EXPECT_EQ(inflate(path("a.zip"), member, path("ut2"), 1).status, InflateOutcome::Done);
      EXPECT_EQ(readFile(path("ut2")), c.content);
    }
  }
  // zip_discard closes the archive without writing to it; it was opened read-only.
  zip_discard(za);
}

// Shows that the reader inflates a member as one stream when it has no index, or when its index
// does not fit the member.
TEST_F(ParallelInflateTest, AMemberWithoutAFittingIndexIsInflatedAsOneStream) {
  // As an earlier build or another program wrote it: one deflate stream, no index.
  const QByteArray content = text(3 * kBlock + 77, 9);
  {
    // Written by libzip directly, so the member's data is a single deflate stream and the
    // directory carries no index.
    zip_t* za = zip_open(QFile::encodeName(path("a.zip")).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(za, nullptr);
    zip_source_t* source = zip_source_buffer(za, content.constData(), zip_uint64_t(content.size()), 0);
    ASSERT_EQ(zip_file_add(za, "TLKalk2Base.mdf", source, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
  }
  // Entry 0 is the only member.
  const Stored member = locate(path("a.zip"), 0);
  EXPECT_FALSE(member.index.has_value());
  // With no index and the default budget, the member must still come back whole and without the
  // parallel path.
  InflateOutcome outcome = inflate(path("a.zip"), member, path("ut"));
  EXPECT_EQ(outcome.status, InflateOutcome::Done);
  EXPECT_FALSE(outcome.parallel);
  EXPECT_EQ(readFile(path("ut")), content);

  // An index that does not add up to the member is not trusted.
  BlockIndex wrong;
  // Four lengths that add up to about three quarters of the compressed size plus one byte. For
  // example, a compressedSize of 1000 gives 250 + 250 + 250 + 1 = 751.
  wrong.compressedLengths = {std::uint32_t(member.compressedSize / 4), std::uint32_t(member.compressedSize / 4),
                             std::uint32_t(member.compressedSize / 4), 1};
  // ASSERT that fits rejects this index; otherwise the next step would not exercise the fallback.
  ASSERT_FALSE(wrong.fits(member.size, member.compressedSize));
  // Passed explicitly, the wrong index replaces the member's absent one; the reader must set it
  // aside and inflate one stream.
  outcome = inflate(path("a.zip"), member, path("ut"), std::size_t(64) << 20, &wrong);
  EXPECT_EQ(outcome.status, InflateOutcome::Done);
  EXPECT_FALSE(outcome.parallel);
  EXPECT_EQ(readFile(path("ut")), content);
}

// Covers three failures on a six-block member: damaged compressed bytes, a wrong expected
// checksum, and reads that fail halfway through.
TEST_F(ParallelInflateTest, ADamagedBlockOrAFailedReadIsReportedAndNothingIsTakenForWhole) {
  // Six blocks, so the damage sits in the fourth with whole blocks both before and after it.
  const QByteArray content = text(6 * kBlock, 10);
  writeFile(path("src/TLKalk2Base.mdf"), content);
  archive(path("src"));
  const Stored member = locate(path("a.zip"), 0);
  // ASSERT, because the offsets below index into compressedLengths.
  ASSERT_TRUE(member.index.has_value());

  // Bytes changed in the middle of the fourth block.
  QByteArray bytes = readFile(path("a.zip"));
  // Adds the compressed lengths of blocks 0 to 2 to the data offset to reach the fourth block's
  // start; the next step goes halfway into that block.
  std::uint64_t at = member.offset;
  for (int b = 0; b < 3; ++b) at += member.index->compressedLengths[std::size_t(b)];
  at += member.index->compressedLengths[3] / 2;
  // XOR with a nonzero constant changes every one of the 64 bytes.
  for (int i = 0; i < 64; ++i) bytes[qsizetype(at) + i] = char(bytes[qsizetype(at) + i] ^ 0x5A);
  writeFile(path("skadet.zip"), bytes);
  const InflateOutcome damaged = inflate(path("skadet.zip"), member, path("ut"));
  // Depending on where the changed bits fall, the block either fails to decode or decodes to other
  // bytes, so both outcomes are accepted.
  EXPECT_TRUE(damaged.status == InflateOutcome::Damaged || damaged.status == InflateOutcome::WrongChecksum)
      << damaged.status;

  // Blocks that inflate, but not to the bytes whose checksum the directory holds.
  Stored otherChecksum = member;
  // Flipping the lowest bit of the expected CRC leaves the data sound, so only the checksum
  // comparison can catch it.
  otherChecksum.crc ^= 1;
  EXPECT_EQ(inflate(path("a.zip"), otherChecksum, path("ut")).status, InflateOutcome::WrongChecksum);

  // The archive shorter than its directory says.
  const int in = ::open(QFile::encodeName(path("a.zip")).constData(), O_RDONLY | O_CLOEXEC);
  // A job built by hand, so that its read callback can fail on purpose.
  const int fd = ::open(QFile::encodeName(path("ut")).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  InflateJob job;
  // Any read reaching past half the compressed data fails with errno set to EIO, as a failed pread
  // would. The reader must report ReadFailed and carry that errno out as error.
  job.read = [&](std::uint64_t offset, char* buffer, std::size_t length) {
    if (offset + length > member.compressedSize / 2) {
      errno = EIO;
      return false;
    }
    return ::pread(in, buffer, length, off_t(member.offset + offset)) == ssize_t(length);
  };
  job.compressedSize = member.compressedSize;
  job.size = member.size;
  job.crc = member.crc;
  // The member's own index, so the job takes the block path and its reads reach the failing half.
  job.index = &*member.index;
  job.fd = fd;
  const InflateOutcome cut = archive::detail::inflateMember(job);
  EXPECT_EQ(cut.status, InflateOutcome::ReadFailed);
  // The outcome's error carries the errno set inside the read callback.
  EXPECT_EQ(cut.error, EIO);
  ::close(fd);
  ::close(in);
}

// Runs the archive-level inflateMember, which takes a libzip reader and a StoredMember, through
// each case that decides between block-by-block and one stream. It then checks the output, the
// progress total and that the budget is whole again.
TEST_F(ParallelInflateTest, TheExtractionsStepGoesBlockByBlockOnlyWhereTheBlocksGiveTheMember) {
  // Seven whole blocks plus a short eighth.
  const QByteArray content = text(7 * kBlock + 4321, 12);
  writeFile(path("src/TLKalk2Base.mdf"), content);
  archive(path("src"));
  const Stored member = locate(path("a.zip"), 0);
  ASSERT_TRUE(member.index.has_value());
  // Bytes changed in the middle of the third block.
  QByteArray bytes = readFile(path("a.zip"));
  // Halfway into the third block, after the compressed lengths of blocks 0 and 1.
  const std::uint64_t at = member.offset + member.index->compressedLengths[0] + member.index->compressedLengths[1] +
                           member.index->compressedLengths[2] / 2;
  for (int i = 0; i < 64; ++i) bytes[qsizetype(at) + i] = char(bytes[qsizetype(at) + i] ^ 0x5A);
  writeFile(path("skadet.zip"), bytes);
  // Lengths that still add up to the member but cut it in the wrong places after a few sound blocks.
  BlockIndex wrongPlaces = *member.index;
  wrongPlaces.compressedLengths[3] += 100;
  wrongPlaces.compressedLengths[4] -= 100;
  // A copy of the member's directory data that carries the shifted index instead of the true one.
  MemberData shifted = member;
  shifted.index = wrongPlaces;

  // 512 MiB, room for many blocks at once.
  constexpr quint64 kBudget = quint64(512) << 20;
  const struct {
    const char* name;
    QString archive;
    // The member's directory data with its index, or nullopt for a member with none.
    std::optional<MemberData> blocks;
    quint64 budget;
    bool parallel;
    bool damaged;  // fails with the archive's damage
  } cases[] = {
      {"index that holds", path("a.zip"), member, kBudget, true, false},
      {"no index", path("a.zip"), std::nullopt, kBudget, false, false},
      {"index in the wrong places", path("a.zip"), shifted, kBudget, false, false},
      {"no room for two blocks", path("a.zip"), member, 2 * kBlock, false, false},
      {"damaged block", path("skadet.zip"), member, kBudget, false, true},
  };
  // Each case uses its own reader, descriptors and budget, and leaves none of them open behind it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zip_t* reader = zip_open(QFile::encodeName(c.archive).constData(), ZIP_RDONLY, nullptr);
    ASSERT_NE(reader, nullptr);
    const int in = ::open(QFile::encodeName(c.archive).constData(), O_RDONLY | O_CLOEXEC);
    // Opened read-write and truncated, so each case starts from an empty output file.
    const int out = ::open(QFile::encodeName(path("ut")).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Only the name, the uncompressed size and the optional block data are set here.
    archive::detail::StoredMember m;
    m.member.name = "TLKalk2Base.mdf";
    m.member.size = content.size();
    m.blocks = c.blocks;
    // The budget is handed to the reader; reserving all of it afterwards shows that everything the
    // reader took was given back.
    archive::detail::MemoryBudget budget(c.budget);
    quint64 told = 0;
    bool parallel = false;
    QString error;
    try {
      // Returns whether the block path was used; failures arrive as ArchiveError.
      parallel =
          archive::detail::inflateMember(reader, in, m, out, path("ut"), budget, [&](quint64 bytes) { told += bytes; });
    } catch (const archive::ArchiveError& e) {
      error = e.message();
    }
    ::close(out);
    ::close(in);
    zip_discard(reader);
    // In the damaged case the call throws, so only the message is checked.
    if (c.damaged) {
      EXPECT_TRUE(error.contains("er skadet og ble ikke pakket ut")) << error.toStdString();
    } else {
      EXPECT_EQ(error, QString());
      // Only the sound index with a large budget is expected to go block by block. The cases with
      // no index, the shifted index, or a budget of 2 * kBlock are expected to take one stream.
      EXPECT_EQ(parallel, c.parallel);
      EXPECT_EQ(readFile(path("ut")), content) << "a second try starts the file afresh";
      EXPECT_EQ(told, quint64(content.size())) << "each byte told once, however many tries";
    }
    // Runs for every case, the failing one included.
    EXPECT_TRUE(budget.tryReserve(c.budget)) << "every byte held is given back";
  }
}

// zlib's raw stream of content in one block of the strategy's kind (stored at level 0).
QByteArray oneBlock(const QByteArray& content, int level, int strategy) {
  // windowBits -15 gives a raw deflate stream without zlib's header or trailer, as a ZIP member
  // holds it; memLevel 8 is zlib's default.
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  // deflateBound plus slack, so one Z_FINISH call has room for the whole stream.
  QByteArray out(int(deflateBound(&z, uLong(content.size()))) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
  z.avail_in = uInt(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  // A single Z_FINISH call with room for all output ends the stream; the test expects it to hold
  // exactly one block.
  deflate(&z, Z_FINISH);
  // total_out is the finished stream's length in bytes.
  out.resize(int(z.total_out));
  deflateEnd(&z);
  return out;
}

// Checks findFinalBlock on single-block streams of each block kind and on an empty stream, then on
// the same streams cut in half, on a two-block stream split at a full flush, and finally on
// garbled input.
TEST(FinalBlockTest, TheLastBlockIsFoundInEachKindOfBlockAndDamageIsNoStream) {
  const QByteArray content = text(20000, 11);
  const struct {
    const char* kind;
    QByteArray stream;
  } cases[] = {
      {"stored", oneBlock(content, 0, Z_DEFAULT_STRATEGY)},
      {"fixed", oneBlock(content, 6, Z_FIXED)},
      {"dynamic", oneBlock(content, 9, Z_DEFAULT_STRATEGY)},
      {"empty", oneBlock(QByteArray(), 6, Z_DEFAULT_STRATEGY)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // findFinalBlock takes raw bytes and their length, and reports bit positions for the last
    // block's header and for the stream's end.
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.stream.constData());
    const auto found = archive::detail::findFinalBlock(bytes, std::size_t(c.stream.size()));
    ASSERT_TRUE(found.has_value());
    // The only block's header starts at the stream's first bit.
    EXPECT_EQ(found->headerBit, 0u) << "one block";
    // Together with the next check, this puts endBit inside the last byte. For a 100-byte stream,
    // endBit must lie between 793 and 800.
    EXPECT_GT(found->endBit + 8, std::uint64_t(c.stream.size()) * 8) << "the stream ends in its last byte";
    EXPECT_LE(found->endBit, std::uint64_t(c.stream.size()) * 8);
    // Cut short, or its codes garbled: no stream, and the walk ends.
    EXPECT_FALSE(archive::detail::findFinalBlock(bytes, std::size_t(c.stream.size()) / 2).has_value());
  }
  // Two blocks: a full flush after the first half.
  z_stream z{};
  // Level 1 with the default strategy. The full flush after the first half ends that part on a
  // byte boundary, so the final block begins at a whole byte.
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  QByteArray two(int(deflateBound(&z, uLong(content.size()))) + 64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(two.data());
  z.avail_out = uInt(two.size());
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
  z.avail_in = uInt(content.size() / 2);
  // After a full flush the output is byte-aligned, so total_out here is the byte at which the
  // second block begins.
  deflate(&z, Z_FULL_FLUSH);
  const std::uint64_t flushed = z.total_out;
  // next_in has already moved past the first half, so only avail_in needs setting.
  z.avail_in = uInt(content.size() - content.size() / 2);
  deflate(&z, Z_FINISH);
  two.resize(int(z.total_out));
  deflateEnd(&z);
  const auto found =
      archive::detail::findFinalBlock(reinterpret_cast<const unsigned char*>(two.constData()), std::size_t(two.size()));
  ASSERT_TRUE(found.has_value());
  // headerBit counts bits, hence the flushed byte count times 8.
  EXPECT_EQ(found->headerBit, flushed * 8) << "the second block starts on the flush's byte boundary";
  QByteArray garbled = two;
  // Inverts every seventh byte from offset 10 to the end.
  for (qsizetype i = 10; i < garbled.size(); i += 7) garbled[i] = char(~garbled[i]);
  // The result is ignored; the call only has to return on garbled input.
  archive::detail::findFinalBlock(reinterpret_cast<const unsigned char*>(garbled.constData()),
                                  std::size_t(garbled.size()));
}

}  // namespace
