/*
 * Reads and writes ZIP archives through libzip. For writing, create() records the target, the add
 * methods collect PendingFile entries in State keyed by stored name, and close() compresses them
 * with ParallelDeflate. FileSource callbacks hand that already-compressed data to libzip, libzip
 * writes through an ArchiveSink into a temporary beside the target, block indexes are patched in,
 * and the temporary is renamed over the target. For reading, open() checks the end record against
 * a memory budget, lists members into StoredMember and attaches block indexes where they agree
 * with libzip; findMembers and linkMembers query that list. create() must precede the add methods
 * and open() the queries; close() ends either mode.
 */
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <libdeflate.h>
#include <zip.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/machine/run_record.h"
#include "platform/machine/system.h"
#include "platform/zip/extraction.h"
#include "platform/zip/names.h"
#include "platform/zip/parallel_deflate.h"
#include "platform/zip/zip_internal.h"

namespace archive {

ArchiveError::ArchiveError(const QString& message) : std::runtime_error(message.toStdString()) {}

// Decodes what() as UTF-8, matching the toStdString conversion in the constructor, so Norwegian
// letters in a message come back unchanged.
QString ArchiveError::message() const { return QString::fromUtf8(what()); }

namespace detail {

// Failures reported to callers leave through this throw, so they all arrive as one exception type
// carrying a ready-made user message.
[[noreturn]] void fail(const QString& message) { throw ArchiveError(message); }

QString zipErrorText(zip_error_t* error) {
  // An error with an errno behind it (open, read, write) is described with the system's own text
  // before any libzip code is looked at.
  const int sys = zip_error_code_system(error);
  if (sys != 0 && zip_error_system_type(error) == ZIP_ET_SYS) return machine::systemErrorText(sys);
  // libzip speaks English; the reasons a user meets in a damaged archive are said in Norwegian.
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC: return QStringLiteral("kontrollsummen stemmer ikke");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("de pakkede dataene er ødelagt");
    case ZIP_ER_EOF: return QStringLiteral("filen slutter for tidlig");
    case ZIP_ER_INCONS: return QStringLiteral("arkivet henger ikke sammen");
    case ZIP_ER_NOZIP: return QStringLiteral("filen er ikke et ZIP-arkiv");
    case ZIP_ER_MULTIDISK: return QStringLiteral("arkiv delt på flere disker støttes ikke");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("pakkemetoden støttes ikke");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("krypterte filer støttes ikke");
    case ZIP_ER_MEMORY: return QStringLiteral("for lite minne");
    // Codes not listed fall back to libzip's own text, decoded from the local 8-bit encoding.
    default: return QString::fromLocal8Bit(zip_error_strerror(error));
  }
}

// Wraps a bare libzip code, as zip_open reports it, in a temporary zip_error_t so the same
// translation applies; fini releases it again.
QString zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = zipErrorText(&error);
  zip_error_fini(&error);
  return text;
}

// Empty masks are skipped, so an empty list, or one holding only an empty string, matches nothing;
// that keeps "no exclusions" from excluding everything.
bool matchesAny(const QString& name, const QStringList& masks) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const QString& mask) { return !mask.isEmpty() && matchesMask(name, mask); });
}

// Steps of 1 << 18 bytes let advance report during large writes. A short write just moves off on
// and loops; EINTR retries the same step. Example: 600 KiB written whole each time reports 256,
// 256 and 88 KiB.
bool writeAll(int fd, const char* buffer, std::size_t length, const Advance& advance) {
  constexpr std::size_t kStep = 1 << 18;
  for (std::size_t off = 0; off < length;) {
    const ssize_t w = ::write(fd, buffer + off, std::min(kStep, length - off));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    off += std::size_t(w);
    if (advance) advance(quint64(w));
  }
  return true;
}

// done always accumulates, but the callback fires only when the percentage reaches a new tenth of
// a percent. Example with total 3000: done 1 gives 0.033 %, tenth 0, which differs from the
// initial -1 and fires; done 2 gives tenth 0 again and is silent; done 4 gives 0.133 %, tenth 1,
// and fires. A zero total reports 100 at once, and done past total is clamped.
void Progress::advance(quint64 bytes) {
  done += bytes;
  if (!callback) return;
  const double percent = total == 0 ? 100.0 : 100.0 * double(std::min(done, total)) / double(total);
  const int tenth = int(percent * 10);
  if (tenth == lastTenth) return;
  lastTenth = tenth;
  callback(percent);
}

// The number of members and the size of the central directory an archive's end record gives;
// nothing when the file has none (zip_open then says what is wrong with it).
struct CentralDirectory {
  quint64 entries = 0;
  quint64 size = 0;
};
// Reads at most the last 22 + 65535 bytes, the end record plus the longest comment it can carry,
// and parses little-endian fields from that tail. Returns nothing when the file cannot be read or
// holds no end signature.
std::optional<CentralDirectory> centralDirectoryOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  constexpr qint64 kEndRecord = 22, kLongestComment = 0xffff;
  const qint64 start = std::max<qint64>(0, file.size() - kEndRecord - kLongestComment);
  if (!file.seek(start)) return std::nullopt;
  const QByteArray tail = file.readAll();
  const auto u16 = [](const QByteArray& b, qsizetype at) {
    return quint64(quint8(b[at])) | quint64(quint8(b[at + 1])) << 8;
  };
  const auto u32 = [&](const QByteArray& b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; };
  const auto u64 = [&](const QByteArray& b, qsizetype at) { return u32(b, at) | u32(b, at + 4) << 32; };
  // The end record whose comment ends the file; bytes like its signature in a comment are no record.
  const QByteArrayView signature("PK\x05\x06", 4);
  // The search starts where an end record with no comment would begin. Example: a 100-byte file
  // with no comment has its signature at 78, and 78 + 22 + 0 equals 100, so that record is taken.
  qsizetype end = tail.lastIndexOf(signature, tail.size() - kEndRecord);
  if (end < 0) return std::nullopt;
  // Walks backwards through every earlier occurrence of the signature. If none has a comment
  // length that reaches exactly to the file's end, the last occurrence found is kept.
  for (qsizetype at = end; at >= 0; at = at > 0 ? tail.lastIndexOf(signature, at - 1) : -1)
    if (at + kEndRecord + qsizetype(u16(tail, at + 20)) == tail.size()) {
      end = at;
      break;
    }
  // Bytes 10, 12 and 16 of the end record hold the total member count, the directory size and the
  // directory offset. A saturated value (0xffff or 0xffffffff) means the real one lives in the
  // ZIP64 record.
  CentralDirectory directory{u16(tail, end + 10), u32(tail, end + 12)};
  if (directory.entries != 0xffff && directory.size != 0xffffffff && u32(tail, end + 16) != 0xffffffff)
    return directory;
  // ZIP64: the locator before the end record gives where the larger end record lies.
  if (end < 20 || tail.mid(end - 20, 4) != QByteArrayView("PK\x06\x07", 4)) return directory;
  if (!file.seek(qint64(u64(tail, end - 20 + 8)))) return directory;
  const QByteArray zip64 = file.read(56);
  if (zip64.size() < 56 || !zip64.startsWith(QByteArrayView("PK\x06\x06", 4))) return directory;
  return CentralDirectory{u64(zip64, 32), u64(zip64, 40)};
}

}  // namespace detail

namespace {

using namespace detail;

// Turns a native path back into text for messages, the inverse of QFile::encodeName.
QString nativeDisplay(const QByteArray& path) { return QFile::decodeName(path); }

// Example: "a/b/c.txt" gives "a/b"; a name without a slash gives an empty folder.
QString storedFolderOf(const QString& name) {
  const int slash = name.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : name.left(slash);
}

// Seconds decide first, then nanoseconds; equal times are not newer, so an equally old duplicate
// does not replace the one already pending.
bool newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The remaining 18 bytes stay zero: no members, no directory and an empty comment until close()
// fills in bytes 20 and 21.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};  // end of central directory, no members

// Shared by the file sources of one close(): the compressor, progress and the file that could not
// be read.
struct WriteContext {
  // Points at the ParallelDeflate that close() owns; it is valid only while zip_close runs.
  detail::ParallelDeflate* deflate = nullptr;
  std::size_t nextFile = 0;  // libzip reads the members one after another, in order
  Progress progress;
  // Set by the failing FileSource, so close() can blame the input file rather than the archive.
  QByteArray failedPath;
  int failedErrno = 0;
};

// One member's source for libzip: its deflate stream, already compressed, so libzip copies it.
struct FileSource {
  const PendingFile* file = nullptr;
  std::size_t index = 0;
  WriteContext* context = nullptr;
  // The compressed piece being handed to libzip; used counts the bytes of it already copied out.
  QByteArray piece;
  qsizetype used = 0;
  quint64 pieceInput = 0;     // the file's bytes the piece stands for
  quint64 pieceReported = 0;  // of which progress has been told
  bool ended = false;         // the last piece has been taken
  // Lets STAT report the CRC, which ParallelDeflate knows only once the whole stream has been
  // produced.
  bool done = false;          // and handed to libzip whole
  zip_error_t error{};
};

// libzip's callback protocol for one member. libzip owns the FileSource once the source is made,
// and FREE deletes it.
zip_int64_t fileSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<FileSource*>(userdata);
  // Records the failure both for libzip and for close(), which prefers naming the unreadable file
  // over libzip's generic error.
  auto failWith = [&](int zipError, int err) -> zip_int64_t {
    zip_error_set(&src->error, zipError, err);
    src->context->failedPath = src->file->path;
    src->context->failedErrno = err;
    return -1;
  };
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // The stream can be read once, in archive order.
      if (src->index != src->context->nextFile) return failWith(ZIP_ER_INTERNAL, 0);
      ++src->context->nextFile;
      return 0;
    case ZIP_SOURCE_READ: {
      // Loops until a piece has unread bytes, which also skips empty pieces. Before a new piece
      // replaces the old one, whatever of the old piece's input progress has not yet been told is
      // reported. Returning 0 after the last piece signals end of stream.
      while (src->used == src->piece.size()) {
        if (src->ended) {
          src->context->progress.advance(src->pieceInput - src->pieceReported);
          src->pieceReported = src->pieceInput;
          src->done = true;
          return 0;
        }
        detail::ParallelDeflate::Piece piece = src->context->deflate->next();
        if (piece.error != 0) return failWith(ZIP_ER_READ, piece.error);
        src->context->progress.advance(src->pieceInput - src->pieceReported);
        src->piece = std::move(piece.data);
        src->used = 0;
        src->pieceInput = piece.inputBytes;
        src->pieceReported = 0;
        src->ended = piece.last;
      }
      const auto n = std::min<zip_uint64_t>(len, zip_uint64_t(src->piece.size() - src->used));
      std::memcpy(data, src->piece.constData() + src->used, n);
      src->used += qsizetype(n);
      // Progress moves with the compressed bytes libzip takes, in step with the file's.
      const quint64 reached = src->pieceInput * quint64(src->used) / quint64(src->piece.size());
      src->context->progress.advance(reached - src->pieceReported);
      src->pieceReported = reached;
      return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &src->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      // Size is the uncompressed length recorded when the file was added; together with the
      // deflate method it lets libzip copy the stream without compressing it again.
      st->size = src->file->size;
      st->mtime = src->file->mtime.tv_sec;
      st->comp_method = ZIP_CM_DEFLATE;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
      // libzip asks again once it has read the stream; the checksum is known then.
      if (src->done) {
        st->crc = src->context->deflate->crc(src->index);
        st->valid |= ZIP_STAT_CRC;
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
      // The stream was deflated at the fastest level; the header says so, as libzip would.
      auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &src->error);
      if (attributes == nullptr) return -1;
      attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
      attributes->general_purpose_bit_flags = 0x4;
      attributes->general_purpose_bit_mask = 0x6;
      return 0;
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&src->error, data, len);
    // The only place a FileSource is deleted once libzip accepted it. That includes
    // zip_source_free after a failed zip_file_add and zip_discard in abandon.
    case ZIP_SOURCE_FREE:
      zip_error_fini(&src->error);
      delete src;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default: zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// The archive's own bytes, written by libzip into a file we made (libzip would otherwise make a
// temporary of its own beside it). A new archive: there is nothing to read. libzip hands over a
// few kilobytes at a time; they go to the file a megabyte at a time, and the disk starts on them a
// few megabytes at a time, so that the rename over an old archive, which has the file system
// allocate and write what is still waiting, has little left to do.
struct ArchiveSink {
  // The descriptor of the temporary made in close(); the sink never closes it.
  int fd;
  zip_error_t error;
  // Logically follows position at; TELL_WRITE adds its size, so libzip sees offsets as if
  // everything had been written already.
  std::vector<char> pending;  // bytes that go to the file at its position
  off_t at = 0;               // the file's position
  off_t flushedTo = 0;        // the disk has been started on the bytes before this

  static constexpr std::size_t kBuffer = std::size_t(1) << 20;
  static constexpr off_t kWritebackStep = off_t(4) << 20;

  // If the buffer would pass 1 MiB it is flushed first. Data shorter than the buffer is then
  // buffered; anything of 1 MiB or more goes straight to the file. Example: with 900 KiB pending,
  // 200 KiB flushes the 900 KiB and buffers the 200 KiB.
  bool write(const char* data, std::size_t length) {
    if (pending.size() + length > kBuffer && !flush()) return false;
    if (length < kBuffer) {
      pending.insert(pending.end(), data, data + length);
      return true;
    }
    if (!writeAll(fd, data, length, [](quint64) {})) return false;
    at += off_t(length);
    startWriteback();
    return true;
  }
  bool flush() {
    if (pending.empty()) return true;
    if (!writeAll(fd, pending.data(), pending.size(), [](quint64) {})) return false;
    at += off_t(pending.size());
    pending.clear();
    startWriteback();
    return true;
  }
  // Starts writeback only once at least 4 MiB lie beyond the last start, without waiting for it;
  // the call's result is not checked.
  void startWriteback() {
    if (at - flushedTo < kWritebackStep) return;
    ::sync_file_range(fd, flushedTo, at - flushedTo, SYNC_FILE_RANGE_WRITE);
    flushedTo = at;
  }
};

zip_int64_t archiveSinkCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* sink = static_cast<ArchiveSink*>(userdata);
  const auto systemFailure = [&] {
    zip_error_set(&sink->error, ZIP_ER_WRITE, errno);
    return zip_int64_t(-1);
  };
  switch (cmd) {
    // Failing STAT with ENOENT makes libzip treat the archive as not existing, so it reads nothing
    // from it.
    case ZIP_SOURCE_STAT: zip_error_set(&sink->error, ZIP_ER_READ, ENOENT); return -1;
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_REMOVE:
    // The sink has nothing to read: OPEN, READ, SEEK and TELL succeed trivially, and REMOVE and
    // FREE leave the file to the TemporaryFile in close().
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_COMMIT_WRITE: return sink->flush() ? 0 : systemFailure();
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
      sink->pending.clear();
      sink->at = sink->flushedTo = 0;
      // Both begin and rollback start over from an empty file, with buffer, position and writeback
      // mark reset, so an abandoned attempt leaves no bytes behind.
      if (::ftruncate(sink->fd, 0) != 0 || ::lseek(sink->fd, 0, SEEK_SET) < 0) return systemFailure();
      return 0;
    case ZIP_SOURCE_WRITE:
      if (!sink->write(static_cast<const char*>(data), std::size_t(len))) return systemFailure();
      return zip_int64_t(len);
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &sink->error);
      if (args == nullptr) return -1;
      // The buffer is flushed before the seek, so buffered bytes land at the offsets libzip gave
      // them and SEEK_END sees the true file size.
      if (!sink->flush()) return systemFailure();
      const off_t at = ::lseek(sink->fd, off_t(args->offset), args->whence);
      if (at < 0) return systemFailure();
      sink->at = at;
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(sink->at + off_t(sink->pending.size()));
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&sink->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default: zip_error_set(&sink->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;

// Open means a state exists, for reading or writing alike.
bool ZipArchive::isOpen() const { return state_ != nullptr; }

// Any earlier state is dropped first, so a failing create() leaves the object closed. When the
// target exists, stat (which follows links) gives its device and inode, letting addFiles skip the
// archive even when it appears under another name.
void ZipArchive::create() {
  state_.reset();
  leftOutLinks_ = 0;
  firstLeftOutLink_.clear();
  if (fileName_.isEmpty()) fail(QStringLiteral("Filnavnet for arkivet er ikke angitt."));
  auto state = std::make_unique<State>();
  state->writing = true;
  state->target = QDir::cleanPath(QFileInfo(fileName_).absoluteFilePath());
  const QString folder = QFileInfo(state->target).absolutePath();
  if (!QFileInfo(folder).isDir()) fail(QStringLiteral("Mappen \"%1\" finnes ikke.").arg(folder));
  struct stat st {};
  if (::stat(QFile::encodeName(state->target).constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail(QStringLiteral("Kan ikke lage arkivet \"%1\": det er en mappe.").arg(state->target));
    state->targetExists = true;
    state->targetDev = st.st_dev;
    state->targetIno = st.st_ino;
  }
  state_ = std::move(state);
}

// An empty exclusion becomes an empty list rather than a list holding an empty mask.
int ZipArchive::addFiles(const QString& mask, const QString& exclusionMask) {
  return addFiles(QStringList{mask}, exclusionMask.isEmpty() ? QStringList() : QStringList{exclusionMask});
}

// Returns how many files were taken or replaced. A base folder that is missing gives 0 rather than
// an error. Link counts accumulate across calls until the next create().
int ZipArchive::addFiles(const QStringList& masks, const QStringList& exclusions) {
  if (!state_ || !state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for skriving."));
  if (baseDir_.isEmpty()) fail(QStringLiteral("Mappen med filene som skal legges i arkivet, er ikke angitt."));
  State& state = *state_;
  const QString base = QDir::cleanPath(QFileInfo(baseDir_).absoluteFilePath());
  if (!QFileInfo(base).isDir()) return 0;

  int taken = 0;
  // What a run of ours is writing (or a killed one left) is never taken for the user's file.
  const machine::RecordedTemporaries temporaries;
  // Depth first, each folder's entries in name order, so archives come out the same each time.
  std::function<void(const QByteArray&, const QString&)> walk = [&](const QByteArray& dirPath,
                                                                    const QString& relative) {
    DIR* dir = ::opendir(dirPath.constData());
    if (dir == nullptr)
      fail(QStringLiteral("Kan ikke lese mappen \"%1\": %2.")
               .arg(nativeDisplay(dirPath), machine::systemErrorText(errno)));
    struct Entry {
      QString name;
      QByteArray raw;
      struct stat st;
    };
    std::vector<Entry> files, folders, links;
    errno = 0;
    while (dirent* ent = ::readdir(dir)) {
      const char* n = ent->d_name;
      if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
      Entry e{QFile::decodeName(n), QByteArray(n), {}};
      // AT_SYMLINK_NOFOLLOW classifies a link as a link, not as what it points at. Folders are not
      // filtered by the masks; exclusions alone decide whether they are entered.
      if (::fstatat(::dirfd(dir), n, &e.st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
      if (S_ISREG(e.st.st_mode))
        files.push_back(std::move(e));
      else if (S_ISDIR(e.st.st_mode))
        folders.push_back(std::move(e));
      else if (S_ISLNK(e.st.st_mode) && matchesAny(e.name, masks) && !matchesAny(e.name, exclusions))
        links.push_back(std::move(e));
      // devices, sockets and pipes are not archived
    }
    ::closedir(dir);
    // Compares names by UTF-16 code unit and case-sensitively, so the order does not depend on the
    // locale.
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(links.begin(), links.end(), byName);
    // A link is not followed (it can lead anywhere), but counted, so that it is said.
    for (const Entry& e : links)
      if (leftOutLinks_++ == 0) firstLeftOutLink_ = base + QLatin1Char('/') + relative + e.name;

    // Recorded temporaries are recognised by device and inode, so renaming one does not let it in.
    for (const Entry& e : files) {
      if (!matchesAny(e.name, masks) || matchesAny(e.name, exclusions) ||
          temporaries.contains(e.st.st_dev, e.st.st_ino))
        continue;
      const QByteArray path = dirPath + '/' + e.raw;
      const QString relName = relative + e.name;
      const QString absolute = base + QLatin1Char('/') + relName;
      // The path comparison catches the target by its own name; the device and inode comparison
      // catches it through a hard link or a symlinked folder.
      if (absolute == state.target ||
          (state.targetExists && e.st.st_dev == state.targetDev && e.st.st_ino == state.targetIno))
        continue;  // never the archive itself
      // Example: base/x/y.txt is stored as "x/y.txt" under RelativePath, otherwise as its absolute
      // path. The mode keeps the permission bits, including setuid, setgid and sticky.
      PendingFile file{storePath_ == StorePath::RelativePath ? relName : absolute,
                       path,
                       e.st.st_mtim,
                       quint64(e.st.st_size),
                       e.st.st_mode & 07777,
                       {}};
      // A stored name seen before keeps its place in pending. It is replaced only under
      // OverwriteMode::Always or by a strictly newer file, and a replacement also counts as taken.
      const auto found = state.pendingIndex.constFind(file.storedName);
      if (found == state.pendingIndex.cend()) {
        state.pendingIndex.insert(file.storedName, state.pending.size());
        state.pending.push_back(std::move(file));
      } else if (overwriteMode_ == OverwriteMode::Always || newer(file.mtime, state.pending[*found].mtime)) {
        state.pending[*found] = std::move(file);
      } else {
        continue;
      }
      ++taken;
    }
    // Without recurse_ only the base folder's own files are taken.
    if (!recurse_) return;
    for (const Entry& e : folders)
      if (!matchesAny(e.name, exclusions)) walk(dirPath + '/' + e.raw, relative + e.name + QLatin1Char('/'));
  };
  walk(QFile::encodeName(base), QString());
  return taken;
}

namespace {

// Gives the members that carry a block index their stored data, read from the archive's own
// directory, where it agrees with what libzip read: those are inflated block by block. Gives the
// archive open for reading by position, -1 when no member has an index.
int readBlockIndexes(zip_t* reader, std::vector<StoredMember>& members, const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const auto directory = readMemberDirectory(fd);
  if (!directory || directory->size() != members.size()) {
    ::close(fd);
    return -1;
  }
  bool any = false;
  for (std::size_t i = 0; i < directory->size(); ++i) {
    const MemberData& data = (*directory)[i];
    StoredMember& m = members[i];
    zip_stat_t st;
    if (!data.index || data.method != ZIP_CM_DEFLATE || zip_stat_index(reader, m.index, 0, &st) != 0) continue;
    const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    if ((st.valid & need) != need || st.size != data.size || st.comp_size != data.compressedSize ||
        st.crc != data.crc || ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != 0))
      continue;
    m.blocks = data;
    any = true;
  }
  if (any) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

// The old state is dropped first, so a failed open() leaves the object closed, and the archive
// comment is set only once libzip has opened the file.
void ZipArchive::open() {
  state_.reset();
  if (fileName_.isEmpty()) fail(QStringLiteral("Filnavnet for arkivet er ikke angitt."));
  const QString path = fileName_;
  const QFileInfo info(path);
  if (!info.exists()) fail(QStringLiteral("Finner ikke arkivet \"%1\".").arg(path));
  if (info.isDir()) fail(QStringLiteral("\"%1\" er en mappe, ikke et arkiv.").arg(path));

  // Each member listed takes its name several times over and some hundred bytes besides.
  if (const auto directory = centralDirectoryOf(path)) {
    // The list's memory is estimated as 16 bytes per name byte of the directory plus 512 per
    // member. Dividing the budget first keeps the later multiplication from overflowing. Example
    // with a 64 MiB budget: a 1 MiB directory of 10000 members costs 16777216 + 5120000 = 21897216
    // bytes and is accepted.
    constexpr quint64 kPerNameByte = 16, kPerMember = 512;
    const quint64 budget = memberListBudget_;
    if (directory->size > budget / kPerNameByte || directory->entries > budget / kPerMember ||
        directory->size * kPerNameByte + directory->entries * kPerMember > budget)
      fail(QStringLiteral("Arkivet \"%1\" har for mange filer (%2) til å kunne leses: listen over dem ville tatt mer "
                          "minne enn de %3 MB som kan brukes til den.")
               .arg(path)
               .arg(directory->entries)
               .arg(budget >> 20));
  }

  int code = 0;
  // ZIP_CHECKCONS has libzip check that the archive's directory and headers agree, so damage is
  // found here rather than while extracting.
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (za == nullptr) {
    const QString detail = zipErrorText(code);
    // Open and read errors mean the file itself could not be read. Otherwise the first four bytes
    // tell a damaged archive, starting with a local header, from a file that is no archive at all.
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
      fail(QStringLiteral("Kan ikke lese arkivet \"%1\": %2.").arg(path, detail));
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly)) head = file.read(4);
    if (head == QByteArray("PK\x03\x04", 4))
      fail(QStringLiteral("Arkivet \"%1\" er ufullstendig eller skadet.").arg(path));
    fail(QStringLiteral("Filen \"%1\" er ikke et ZIP-arkiv.").arg(path));
  }
  auto state = std::make_unique<State>();
  state->reader = za;
  int commentLength = 0;
  const char* archiveComment = zip_get_archive_comment(za, &commentLength, ZIP_FL_ENC_RAW);
  // Read raw and decoded as UTF-8, mirroring close(), which writes the comment as UTF-8.
  comment = archiveComment != nullptr ? QString::fromUtf8(archiveComment, commentLength) : QString();
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = zip_uint64_t(i);
    const char* rawName = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    const char* strictName = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    zip_stat_t st;
    if (rawName == nullptr || strictName == nullptr || zip_stat_index(za, index, 0, &st) != 0)
      fail(QStringLiteral("Arkivet \"%1\" er ufullstendig eller skadet.").arg(path));
    // Without the UTF-8 flag, a strict read converts non-ASCII bytes as CP437, so it differs.
    const QByteArray raw(rawName);
    const bool utf8Flag = raw == QByteArray(strictName);
    StoredMember m;
    m.index = index;
    QString name = names::decode(raw, utf8Flag);
    // A trailing slash marks a folder; the slashes are then trimmed unless the name is "/" alone.
    // Example: "docs/" becomes folder "docs".
    m.isFolder = name.endsWith(QLatin1Char('/'));
    while (name.endsWith(QLatin1Char('/')) && name.size() > 1) name.chop(1);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // The upper 16 bits hold a Unix mode only when the writer was Unix. For other writers, link
    // and executable stay false.
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      m.isSymlink = S_ISLNK(attributes >> 16);
      m.executeBits = mode_t(attributes >> 16) & 0111;
      m.member.executable = m.executeBits != 0;
    }
    m.member.name = name;
    m.member.fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    m.member.storedFolder = storedFolderOf(name);
    // Fields libzip cannot give become 0, so a missing time shows as the epoch.
    m.member.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    m.member.crc = (st.valid & ZIP_STAT_CRC) ? quint32(st.crc) : 0;
    m.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    m.member.modified = QDateTime::fromSecsSinceEpoch(m.mtime);
    state->members.push_back(std::move(m));
  }
  // -1 when no member carries a usable index; the State destructor closes the descriptor.
  state->fd = readBlockIndexes(za, state->members, path);
  state_ = std::move(state);
}

namespace {

// A member added by its stored name replaces the one added before under that name.
template <class State>
void putPending(State& state, PendingFile pending) {
  const auto found = state.pendingIndex.constFind(pending.storedName);
  if (found == state.pendingIndex.cend()) {
    state.pendingIndex.insert(pending.storedName, state.pending.size());
    state.pending.push_back(std::move(pending));
  } else {
    state.pending[*found] = std::move(pending);
  }
}

}  // namespace

// stat follows links, so a link to a regular file is accepted and the file it points at is read at
// close(). Size and time are those at this call.
void ZipArchive::addFileAs(const QString& file, const QString& storedName) {
  if (!state_ || !state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for skriving."));
  const QByteArray path = QFile::encodeName(file);
  struct stat st {};
  if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
    fail(QStringLiteral("Kan ikke lese filen \"%1\": %2.").arg(file, machine::systemErrorText(errno)));
  putPending(*state_, PendingFile{storedName, path, st.st_mtim, quint64(st.st_size), st.st_mode & 07777, {}});
}

// The size comes from the GrowingFile at this call, not from fstat. At close() ParallelDeflate
// reads its descriptor and waits through waitFinal for the bytes still to come.
void ZipArchive::addGrowingFile(std::shared_ptr<GrowingFile> growing, const QString& file, const QString& storedName) {
  if (!state_ || !state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for skriving."));
  struct stat st {};
  if (::fstat(growing->fd(), &st) != 0)
    fail(QStringLiteral("Kan ikke lese filen \"%1\": %2.").arg(file, machine::systemErrorText(errno)));
  const quint64 size = growing->size();
  putPending(*state_, PendingFile{storedName, QFile::encodeName(file), st.st_mtim, size, st.st_mode & 07777,
                                  std::move(growing)});
}

// The mask is matched against the last path component only, without regard to case; folders and
// links are never returned.
std::vector<Member> ZipArchive::findMembers(const QString& mask) const {
  if (!state_ || state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for lesing."));
  std::vector<Member> found;
  for (const StoredMember& m : state_->members)
    if (!m.isFolder && !m.isSymlink && matchesMask(m.member.fileName, mask)) found.push_back(m.member);
  return found;
}

std::vector<Member> ZipArchive::linkMembers() const {
  if (!state_ || state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for lesing."));
  std::vector<Member> found;
  for (const StoredMember& m : state_->members)
    if (m.isSymlink) found.push_back(m.member);
  return found;
}

void ZipArchive::close() {
  if (!state_) return;
  // The state is moved out first, so the object is closed even when writing throws.
  std::unique_ptr<State> state = std::move(state_);
  if (!state->writing) return;  // the reader is released with the state

  const QString& target = state->target;
  // Written into a temporary of this run beside the target (made exclusively, so never through a
  // link someone put there; its mode follows the umask) and renamed over the target when complete.
  machine::TemporaryFile part;
  try {
    if (const int error = part.create(QFileInfo(target).path(), QFileInfo(target).fileName() + ".part-"))
      fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, machine::systemErrorText(error)));
  } catch (const machine::RecordError& e) {
    fail(e.message());
  }
  auto putInPlace = [&] {
    if (::rename(part.nativePath().constData(), QFile::encodeName(target).constData()) != 0)
      fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, machine::systemErrorText(errno)));
    part.keep();
  };
  // Cut to 65535 bytes because the end record holds the comment length in 16 bits.
  const QByteArray commentBytes = comment.toUtf8().left(0xFFFF);
  if (state->pending.empty()) {
    // libzip removes an archive without members instead of writing one.
    QByteArray empty(kEmptyArchive, sizeof kEmptyArchive);
    // The length is stored little-endian; a 300-byte comment gives 0x2C, then 0x01.
    empty[20] = char(commentBytes.size() & 0xFF);
    empty[21] = char(commentBytes.size() >> 8);
    empty += commentBytes;
    if (!writeAll(part.fd(), empty.constData(), std::size_t(empty.size()), [](quint64) {}) || part.close() != 0)
      fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, machine::systemErrorText(errno)));
    putInPlace();
    if (onOverallProgress) onOverallProgress(100.0);
    return;
  }

  // libzip writes through a source of ours into that temporary, never into a file of its own.
  ArchiveSink sink{part.fd(), {}, {}};
  zip_error_init(&sink.error);
  // Releases sink.error on every way out, including the throws from fail and abandon below.
  struct FreeSinkError {
    zip_error_t* error;
    ~FreeSinkError() { zip_error_fini(error); }
  } freeSinkError{&sink.error};
  zip_error_t openError;
  zip_error_init(&openError);
  zip_source_t* out = zip_source_function_create(archiveSinkCallback, &sink, &openError);
  zip_t* za = out == nullptr ? nullptr : zip_open_from_source(out, ZIP_CREATE | ZIP_TRUNCATE, &openError);
  if (za == nullptr) {
    // When the open failed, the source is still ours to free; once the open succeeds it belongs to
    // za.
    if (out != nullptr) zip_source_free(out);
    const QString detail = zipErrorText(&openError);
    zip_error_fini(&openError);
    fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, detail));
  }
  zip_error_fini(&openError);
  // Inputs follow pending order, so index f names the same file in FileSource, crc(f) and
  // blockIndex(f).
  std::vector<detail::ParallelDeflate::Input> inputs;
  for (const PendingFile& file : state->pending) {
    detail::ParallelDeflate::Input input{file.path, file.size, -1, {}};
    if (file.growing) {
      input.fd = file.growing->fd();
      input.waitFinal = [growing = file.growing](quint64 from, quint64 to) { return growing->waitFinal(from, to); };
    }
    inputs.push_back(std::move(input));
  }
  detail::ParallelDeflate deflate(std::move(inputs));
  WriteContext context;
  context.deflate = &deflate;
  context.progress.callback = onOverallProgress;
  for (const PendingFile& file : state->pending) context.progress.total += file.size;

  // Discarding za frees its sources, and with them every FileSource, before the error is thrown.
  auto abandon = [&](const QString& message) {
    zip_discard(za);
    fail(message);
  };
  for (std::size_t f = 0; f < state->pending.size(); ++f) {
    const PendingFile& file = state->pending[f];
    auto* src = new FileSource;
    src->file = &file;
    src->index = f;
    src->context = &context;
    zip_error_init(&src->error);
    zip_source_t* source = zip_source_function(za, fileSourceCallback, src);
    if (source == nullptr) {
      zip_error_fini(&src->error);
      delete src;
      abandon(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, zipErrorText(zip_get_error(za))));
    }
    // A name that fits CP850 is stored in it without the UTF-8 flag; any other name goes as UTF-8
    // with the flag. open() tells the two apart by comparing raw and strict names.
    const bool cp850 = names::fitsCp850(file.storedName);
    const QByteArray name = cp850 ? names::toCp850(file.storedName) : file.storedName.toUtf8();
    const zip_int64_t index = zip_file_add(za, name.constData(), source, cp850 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      abandon(
          QStringLiteral("Kan ikke legge \"%1\" i arkivet: %2.").arg(file.storedName, zipErrorText(zip_get_error(za))));
    }
    const auto i = zip_uint64_t(index);
    // Level 1 matches the fast deflate ParallelDeflate produced. The mode goes into the upper 16
    // bits with S_IFREG, where open() reads it back.
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 1) != 0 ||
        zip_file_set_mtime(za, i, file.mtime.tv_sec, 0) != 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | file.mode) << 16) != 0)
      abandon(
          QStringLiteral("Kan ikke legge \"%1\" i arkivet: %2.").arg(file.storedName, zipErrorText(zip_get_error(za))));
    // Room for the blocks' lengths, written in once they are known (after libzip's close).
    if (const std::size_t blocks = detail::BlockIndex::blocksOf(file.size); blocks > 1) {
      const QByteArray room =
          detail::encodeBlockIndex({detail::kIndependentBlockSize, std::vector<std::uint32_t>(blocks)});
      if (zip_file_extra_field_set(za, i, detail::kBlockIndexFieldId, ZIP_EXTRA_FIELD_NEW,
                                   reinterpret_cast<const zip_uint8_t*>(room.constData()), zip_uint16_t(room.size()),
                                   ZIP_FL_CENTRAL) != 0)
        abandon(QStringLiteral("Kan ikke legge \"%1\" i arkivet: %2.")
                    .arg(file.storedName, zipErrorText(zip_get_error(za))));
    }
  }
  if (!commentBytes.isEmpty() &&
      zip_set_archive_comment(za, commentBytes.constData(), zip_uint16_t(commentBytes.size())) != 0)
    abandon(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, zipErrorText(zip_get_error(za))));
  // zip_close is where all compression is consumed: libzip opens and reads each FileSource in
  // turn.
  if (zip_close(za) != 0) {
    QString message;
    if (!context.failedPath.isEmpty())
      message = QStringLiteral("Kan ikke lese filen \"%1\": %2.")
                    .arg(nativeDisplay(context.failedPath), machine::systemErrorText(context.failedErrno));
    else
      message = QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, zipErrorText(zip_get_error(za)));
    abandon(message);
  }
  // Bytes still buffered must be on disk before writeBlockIndexes patches the file through the
  // same descriptor.
  if (!sink.flush())
    fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, machine::systemErrorText(errno)));
  // Indexes are collected in the same order and under the same size test as the room reserved
  // above.
  std::vector<detail::BlockIndex> indexes;
  for (std::size_t f = 0; f < state->pending.size(); ++f)
    if (detail::BlockIndex::blocksOf(state->pending[f].size) > 1) indexes.push_back(deflate.blockIndex(f));
  // Without its index a member is still whole; it is only inflated as one stream.
  detail::writeBlockIndexes(part.fd(), indexes);
  // A file whose writer failed at its very end (say, keeping it on disk) is no file to archive.
  for (const PendingFile& file : state->pending)
    if (file.growing && !file.growing->waitComplete())
      fail(QStringLiteral("Kan ikke lese filen \"%1\": %2.")
               .arg(nativeDisplay(file.path), machine::systemErrorText(EIO)));
  putInPlace();
  // The final 100 is sent only if progress has not already reported it (tenth 1000).
  if (context.progress.lastTenth < 1000 && onOverallProgress) onOverallProgress(100.0);
}

// Compares a file on disk with a member by type, size and CRC-32. O_NOFOLLOW makes a link at path
// give false, as does any read error. An empty file has CRC 0 and so matches an empty member.
bool holdsMember(const QString& path, const Member& member) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == member.size;
  quint32 crc = 0;
  std::vector<char> buffer(1 << 18);
  for (ssize_t n; same && (n = ::read(fd, buffer.data(), buffer.size())) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) same = false;
    if (n > 0) crc = libdeflate_crc32(crc, buffer.data(), std::size_t(n));
  }
  ::close(fd);
  return same && crc == member.crc;
}

bool matchesMask(const QString& name, const QString& mask) {
  // "name.*" also matches "name" without an extension, as on Windows; so "*.*" matches all.
  if (mask.endsWith(QLatin1String(".*")) && matchesMask(name, mask.chopped(2))) return true;
  // Iterative wildcard match with one backtrack point for the last "*".
  qsizetype n = 0, m = 0, starM = -1, starN = 0;
  // Example: "ab.txt" against "*.txt". The star is remembered at m 0, 'a' and 'b' fail against '.'
  // and backtrack by moving starN on, '.' then matches at n 2, "txt" follows, and m ends at the
  // mask's end, so it matches. '?' takes exactly one character, and an empty mask matches only an
  // empty name.
  while (n < name.size()) {
    if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
      starM = m++;
      starN = n;
    } else if (m < mask.size() &&
               (mask.at(m) == QLatin1Char('?') || mask.at(m).toCaseFolded() == name.at(n).toCaseFolded())) {
      ++m;
      ++n;
    } else if (starM >= 0) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask.at(m) == QLatin1Char('*')) ++m;
  return m == mask.size();
}

}  // namespace archive
