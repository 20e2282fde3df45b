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

#include "platform/machine/leftovers.h"
#include "platform/zip/names.h"
#include "platform/zip/parallel_deflate.h"

namespace archive {

ArchiveError::ArchiveError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString ArchiveError::message() const { return QString::fromUtf8(what()); }

namespace {

[[noreturn]] void fail(const QString& message) { throw ArchiveError(message); }

QString systemText(int err) {
  switch (err) {
    case ENOENT: return QStringLiteral("filen eller mappen finnes ikke");
    case EACCES:
    case EPERM: return QStringLiteral("ingen tilgang");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("disken er full");
    case EROFS: return QStringLiteral("disken er skrivebeskyttet");
    case EISDIR: return QStringLiteral("det er en mappe");
    case ELOOP: return QStringLiteral("det er en symbolsk lenke");
    case ENODATA: return QStringLiteral("filen ble kortere mens den ble lest");
    default: return QString::fromLocal8Bit(std::strerror(err));
  }
}

QString zipErrorText(zip_error_t* error) {
  const int sys = zip_error_code_system(error);
  if (sys != 0 && zip_error_system_type(error) == ZIP_ET_SYS) return systemText(sys);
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
    default: return QString::fromLocal8Bit(zip_error_strerror(error));
  }
}

QString zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = zipErrorText(&error);
  zip_error_fini(&error);
  return text;
}

QString nativeDisplay(const QByteArray& path) { return QFile::decodeName(path); }

bool newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool matchesAny(const QString& name, const QStringList& masks) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const QString& mask) { return !mask.isEmpty() && matchesMask(name, mask); });
}

constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};  // end of central directory, no members

// Overall progress over a known number of bytes.
struct Progress {
  std::function<void(double)> callback;
  quint64 total = 0;
  quint64 done = 0;
  int lastTenth = -1;

  void advance(quint64 bytes) {
    done += bytes;
    if (!callback) return;
    const double percent = total == 0 ? 100.0 : 100.0 * double(std::min(done, total)) / double(total);
    const int tenth = int(percent * 10);
    if (tenth == lastTenth) return;
    lastTenth = tenth;
    callback(percent);
  }
};

// One file to be written: what libzip reads at close().
struct PendingFile {
  QString storedName;
  QByteArray path;
  timespec mtime{};
  quint64 size = 0;
  mode_t mode = 0644;
};

// Shared by the file sources of one close(): the compressor, progress and the file that could not
// be read.
struct WriteContext {
  detail::ParallelDeflate* deflate = nullptr;
  std::size_t nextFile = 0;  // libzip reads the members one after another, in order
  Progress progress;
  QByteArray failedPath;
  int failedErrno = 0;
};

// One member's source for libzip: its deflate stream, already compressed, so libzip copies it.
struct FileSource {
  const PendingFile* file = nullptr;
  std::size_t index = 0;
  WriteContext* context = nullptr;
  QByteArray piece;
  qsizetype used = 0;
  quint64 pieceInput = 0;     // the file's bytes the piece stands for
  quint64 pieceReported = 0;  // of which progress has been told
  bool ended = false;         // the last piece has been taken
  bool done = false;          // and handed to libzip whole
  zip_error_t error{};
};

zip_int64_t fileSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<FileSource*>(userdata);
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

// A member as read from an opened archive.
struct StoredMember {
  Member member;
  zip_uint64_t index = 0;
  bool isFolder = false;
  bool isSymlink = false;
  mode_t executeBits = 0;  // as stored by a Unix writer
  time_t mtime = 0;
};

// The first folder on the way from `from` down to target's folder that is a symbolic link, or
// "" when there is none. Components that do not exist yet are fine: extraction creates them.
// Without a base folder, the home folder and the folders above it may be links (a system's own
// layout); below it, nothing may be.
QString linkOnTheWay(const QString& from, const QString& target) {
  const QString folder = QFileInfo(target).path();
  const QString home = QDir::cleanPath(QDir::homePath());
  QString path = from == QLatin1String("/") ? QString() : from;
  const QStringList parts = folder.mid(path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    path += QLatin1Char('/') + part;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    if (!S_ISLNK(st.st_mode)) continue;
    if (from == QLatin1String("/") && (home == path || home.startsWith(path + QLatin1Char('/')))) continue;
    return path;
  }
  return {};
}

QString linkRefusal(const QString& member, const QString& link) {
  return QStringLiteral("Kan ikke pakke ut \"%1\": mappen \"%2\" er en symbolsk lenke.").arg(member, link);
}

// What this component leaves beside files while it works (extraction temporaries, unfinished
// archives): never taken into an archive, also not a running process's.
bool isTemporary(const QString& name) {
  return name.startsWith(QLatin1String(".tlzip-")) || machine::temporaryOwner(name, QStringLiteral("part")) != 0;
}

// mkpath that records, when made is given, the folders it had to make, outermost first.
bool makeFolder(const QString& folder, QStringList* made) {
  QStringList missing;
  if (made != nullptr)
    for (QString p = folder; !QFileInfo::exists(p) && p != QFileInfo(p).path(); p = QFileInfo(p).path())
      missing.prepend(p);
  if (!QDir().mkpath(folder)) return false;
  if (made != nullptr) *made << missing;
  return true;
}

QString storedFolderOf(const QString& name) {
  const int slash = name.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : name.left(slash);
}

// One file to extract and where it goes.
struct ExtractJob {
  const StoredMember* member;
  QString target;
};

struct ExtractOptions {
  QString linkRoot;  // below it no folder on the way may be a link
  OverwriteMode overwrite;
  QStringList* madeFolders;  // when staging: the folders made, outermost first
  mode_t umask;              // read once: changing it to read it is not safe beside other threads
};

// From this many bytes on, members are extracted side by side.
constexpr quint64 kParallelExtractBytes = 16u << 20;

// Members up to this size are inflated in one go, much faster than zlib's stream.
constexpr zip_uint64_t kWholeInflateLimit = 256u << 20;

[[noreturn]] void damaged(const QString& member, int zipError) {
  fail(QStringLiteral("\"%1\" i arkivet er skadet og ble ikke pakket ut: %2.").arg(member, zipErrorText(zipError)));
}

// Told the bytes of a member written so far, as they are written.
using Advance = std::function<void(quint64 bytes)>;

// Writes all of buffer to fd, telling progress every 256 KiB; errno on failure.
bool writeAll(int fd, const char* buffer, std::size_t length, const Advance& advance) {
  constexpr std::size_t kStep = 1 << 18;
  for (std::size_t off = 0; off < length;) {
    const ssize_t w = ::write(fd, buffer + off, std::min(kStep, length - off));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    off += std::size_t(w);
    advance(quint64(w));
  }
  return true;
}

// Inflates a deflated member whole with libdeflate; false when the member is not one it takes
// (then the caller streams it through libzip).
bool inflateWhole(zip_t* reader, const StoredMember& m, int fd, const QString& target, const Advance& advance) {
  zip_stat_t st;
  if (zip_stat_index(reader, m.index, 0, &st) != 0) return false;
  const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE || st.size > kWholeInflateLimit ||
      st.comp_size > kWholeInflateLimit || ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != 0))
    return false;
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
    fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(target, systemText(errno)));
  return true;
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
      fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(target, systemText(err)));
    }
  }
  zip_fclose(zf);
}

// Writes one member beside its target and renames it over the target once it is complete and its
// checksum matched, so a damaged member never replaces a good file. When staging, it is left
// beside the target and its temporary's path given instead. Nothing when an existing file was
// kept (IfNewer). Progress is told of the bytes written; the caller accounts for the rest.
enum class Placing { Rename, Stage };
std::optional<QByteArray> writeMemberAtomically(zip_t* reader, const ExtractJob& job, const ExtractOptions& options,
                                                const Advance& advance, Placing placing = Placing::Rename) {
  const StoredMember& m = *job.member;
  const QString folder = QFileInfo(job.target).path();
  // Again just before writing: a link put in place since the plan is not followed either.
  const QString link = linkOnTheWay(options.linkRoot, job.target);
  if (!link.isEmpty()) fail(linkRefusal(m.member.name, link));
  if (!makeFolder(folder, options.madeFolders))
    fail(QStringLiteral("Kan ikke pakke ut \"%1\": kan ikke lage mappen \"%2\".").arg(m.member.name, folder));
  const QByteArray targetPath = QFile::encodeName(job.target);
  struct stat existing {};
  if (::lstat(targetPath.constData(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode))
      fail(QStringLiteral("Kan ikke skrive filen \"%1\": det er en mappe.").arg(job.target));
    if (options.overwrite == OverwriteMode::IfNewer && existing.st_mtim.tv_sec >= m.mtime) return std::nullopt;
  }

  // The name carries this process's id, so that a killed run's temporary can be swept.
  QByteArray tempPath = QFile::encodeName(folder) + "/.tlzip-" + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
  const int fd = ::mkstemp(tempPath.data());
  if (fd < 0) fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(job.target, systemText(errno)));
  try {
    if (!inflateWhole(reader, m, fd, job.target, advance)) inflateStreaming(reader, m, fd, job.target, advance);
  } catch (...) {
    ::close(fd);
    ::unlink(tempPath.constData());
    throw;
  }
  // A program stays runnable; set-id bits and the like never come back.
  ::fchmod(fd, (0666 | m.executeBits) & ~options.umask);
  const timespec times[2] = {{0, UTIME_NOW}, {m.mtime, 0}};
  ::futimens(fd, times);
  if (::close(fd) != 0 || (placing == Placing::Rename && ::rename(tempPath.constData(), targetPath.constData()) != 0)) {
    const int err = errno;
    ::unlink(tempPath.constData());
    fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(job.target, systemText(err)));
  }
  return tempPath;
}

}  // namespace

struct ZipArchive::State {
  bool writing = false;
  QString target;  // absolute, cleaned
  dev_t targetDev = 0;
  ino_t targetIno = 0;
  bool targetExists = false;
  std::vector<PendingFile> pending;
  QHash<QString, size_t> pendingIndex;

  zip_t* reader = nullptr;
  std::vector<StoredMember> members;

  // Staged extraction: the temporaries not yet renamed over their targets, and the folders made
  // for them (in the order made).
  struct Staged {
    QByteArray temp;
    QByteArray target;
    QString member;
  };
  std::vector<Staged> staged;
  QStringList madeFolders;
  QString stagedBase;  // where the link checks start

  void discardStaged() {
    for (const Staged& s : staged) ::unlink(s.temp.constData());
    staged.clear();
    for (auto f = madeFolders.crbegin(); f != madeFolders.crend(); ++f) QDir().rmdir(*f);  // only if still empty
    madeFolders.clear();
  }

  ~State() {
    discardStaged();
    if (reader != nullptr) zip_discard(reader);
  }
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;

bool ZipArchive::isOpen() const { return state_ != nullptr; }

void ZipArchive::create() {
  state_.reset();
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

int ZipArchive::addFiles(const QString& mask, const QString& exclusionMask) {
  return addFiles(QStringList{mask}, exclusionMask.isEmpty() ? QStringList() : QStringList{exclusionMask});
}

int ZipArchive::addFiles(const QStringList& masks, const QStringList& exclusions) {
  if (!state_ || !state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for skriving."));
  if (baseDir_.isEmpty()) fail(QStringLiteral("Mappen med filene som skal legges i arkivet, er ikke angitt."));
  State& state = *state_;
  const QString base = QDir::cleanPath(QFileInfo(baseDir_).absoluteFilePath());
  if (!QFileInfo(base).isDir()) return 0;

  int taken = 0;
  // Depth first, each folder's entries in name order, so archives come out the same each time.
  std::function<void(const QByteArray&, const QString&)> walk = [&](const QByteArray& dirPath,
                                                                    const QString& relative) {
    DIR* dir = ::opendir(dirPath.constData());
    if (dir == nullptr)
      fail(QStringLiteral("Kan ikke lese mappen \"%1\": %2.").arg(nativeDisplay(dirPath), systemText(errno)));
    struct Entry {
      QString name;
      QByteArray raw;
      struct stat st;
    };
    std::vector<Entry> files, folders;
    errno = 0;
    while (dirent* ent = ::readdir(dir)) {
      const char* n = ent->d_name;
      if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
      Entry e{QFile::decodeName(n), QByteArray(n), {}};
      if (::fstatat(::dirfd(dir), n, &e.st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
      if (S_ISREG(e.st.st_mode))
        files.push_back(std::move(e));
      else if (S_ISDIR(e.st.st_mode))
        folders.push_back(std::move(e));
      // links, devices, sockets and pipes are not archived
    }
    ::closedir(dir);
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);

    for (const Entry& e : files) {
      if (!matchesAny(e.name, masks) || matchesAny(e.name, exclusions) || isTemporary(e.name)) continue;
      const QByteArray path = dirPath + '/' + e.raw;
      const QString relName = relative + e.name;
      const QString absolute = base + QLatin1Char('/') + relName;
      if (absolute == state.target ||
          (state.targetExists && e.st.st_dev == state.targetDev && e.st.st_ino == state.targetIno))
        continue;  // never the archive itself
      PendingFile file{storePath_ == StorePath::RelativePath ? relName : absolute, path, e.st.st_mtim,
                       quint64(e.st.st_size), e.st.st_mode & 07777};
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
    if (!recurse_) return;
    for (const Entry& e : folders)
      if (!matchesAny(e.name, exclusions)) walk(dirPath + '/' + e.raw, relative + e.name + QLatin1Char('/'));
  };
  walk(QFile::encodeName(base), QString());
  return taken;
}

void ZipArchive::open() {
  state_.reset();
  if (fileName_.isEmpty()) fail(QStringLiteral("Filnavnet for arkivet er ikke angitt."));
  const QString path = fileName_;
  const QFileInfo info(path);
  if (!info.exists()) fail(QStringLiteral("Finner ikke arkivet \"%1\".").arg(path));
  if (info.isDir()) fail(QStringLiteral("\"%1\" er en mappe, ikke et arkiv.").arg(path));

  int code = 0;
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (za == nullptr) {
    const QString detail = zipErrorText(code);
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
    m.isFolder = name.endsWith(QLatin1Char('/'));
    while (name.endsWith(QLatin1Char('/')) && name.size() > 1) name.chop(1);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      m.isSymlink = S_ISLNK(attributes >> 16);
      m.executeBits = mode_t(attributes >> 16) & 0111;
      m.member.executable = m.executeBits != 0;
    }
    m.member.name = name;
    m.member.fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    m.member.storedFolder = storedFolderOf(name);
    m.member.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    m.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    m.member.modified = QDateTime::fromSecsSinceEpoch(m.mtime);
    state->members.push_back(std::move(m));
  }
  state_ = std::move(state);
}

void ZipArchive::addFileAs(const QString& file, const QString& storedName) {
  if (!state_ || !state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for skriving."));
  const QByteArray path = QFile::encodeName(file);
  struct stat st {};
  if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
    fail(QStringLiteral("Kan ikke lese filen \"%1\": %2.").arg(file, systemText(errno)));
  PendingFile pending{storedName, path, st.st_mtim, quint64(st.st_size), st.st_mode & 07777};
  State& state = *state_;
  const auto found = state.pendingIndex.constFind(storedName);
  if (found == state.pendingIndex.cend()) {
    state.pendingIndex.insert(storedName, state.pending.size());
    state.pending.push_back(std::move(pending));
  } else {
    state.pending[*found] = std::move(pending);
  }
}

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

int ZipArchive::extractFiles(const QString& mask, const QString& exclusionMask) {
  return extractFiles(QStringList{mask}, exclusionMask.isEmpty() ? QStringList() : QStringList{exclusionMask});
}

int ZipArchive::extractFiles(const QStringList& masks, const QStringList& exclusions) {
  return extract(masks, exclusions, false);
}

int ZipArchive::stageFiles(const QStringList& masks, const QStringList& exclusions) {
  try {
    return extract(masks, exclusions, true);
  } catch (...) {
    if (state_) state_->discardStaged();
    throw;
  }
}

QStringList ZipArchive::commitStaged() {
  QStringList failed;
  if (!state_) return failed;
  State& state = *state_;
  for (const State::Staged& s : state.staged) {
    // A link put on the way since the files were staged is not followed either.
    const bool placed = linkOnTheWay(state.stagedBase, QFile::decodeName(s.target)).isEmpty() &&
                        ::rename(s.temp.constData(), s.target.constData()) == 0;
    if (!placed) {
      ::unlink(s.temp.constData());
      failed << s.member;
    }
  }
  state.staged.clear();
  state.madeFolders.clear();
  return failed;
}

void ZipArchive::discardStaged() {
  if (state_) state_->discardStaged();
}

int ZipArchive::extract(const QStringList& masks, const QStringList& exclusions, bool stage) {
  if (!state_ || state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for lesing."));
  if (stage) {
    state_->discardStaged();
    state_->stagedBase =
        baseDir_.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(QFileInfo(baseDir_).absoluteFilePath());
  }
  const QString base = baseDir_.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(baseDir_).absoluteFilePath());
  const QString linkRoot = base.isEmpty() ? QStringLiteral("/") : base;

  // The plan: every chosen name is checked before anything is written, so a crafted archive
  // writes nothing.
  std::vector<ExtractJob> jobs;
  std::vector<QString> folders;
  quint64 total = 0;
  for (const StoredMember& m : state_->members) {
    if (m.isSymlink) continue;
    if (!matchesAny(m.member.fileName, masks) || matchesAny(m.member.fileName, exclusions)) continue;
    if (memberFilter && !memberFilter(m.member)) continue;
    const names::Kind kind = names::classify(m.member.name);
    const bool allowed = kind == (base.isEmpty() ? names::Kind::Absolute : names::Kind::Relative);
    if (!allowed) {
      if (kind == names::Kind::Relative)
        fail(QStringLiteral("Mappen det skal pakkes ut til, er ikke angitt (\"%1\").").arg(m.member.name));
      fail(QStringLiteral("Arkivet \"%1\" inneholder et ulovlig filnavn: \"%2\".").arg(fileName_, m.member.name));
    }
    const QString target = QDir::cleanPath(base.isEmpty() ? (memberTarget ? memberTarget(m.member) : m.member.name)
                                                          : base + QLatin1Char('/') + m.member.name);
    if (!QDir::isAbsolutePath(target))
      fail(QStringLiteral("Arkivet \"%1\" inneholder et ulovlig filnavn: \"%2\".").arg(fileName_, m.member.name));
    const QString link = linkOnTheWay(linkRoot, target);
    if (!link.isEmpty()) fail(linkRefusal(m.member.name, link));
    if (m.isFolder) {
      folders.push_back(target);
    } else {
      jobs.push_back({&m, target});
      total += quint64(m.member.size);
    }
  }
  QStringList* made = stage ? &state_->madeFolders : nullptr;
  for (const QString& folder : folders)
    if (!makeFolder(folder, made)) fail(QStringLiteral("Kan ikke lage mappen \"%1\".").arg(folder));

  Progress progress{onOverallProgress, total};
  const mode_t umask = ::umask(0);
  ::umask(umask);
  const ExtractOptions options{linkRoot, overwriteMode_, made, umask};
  int written = 0;
  // Staged files are few (a product's documents) and recorded in order: written one by one.
  const int workers = total < kParallelExtractBytes || stage
                          ? 1
                          : int(std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size()));
  if (workers <= 1) {
    for (const ExtractJob& job : jobs) {
      const quint64 before = progress.done;
      const auto advance = [&](quint64 bytes) { progress.advance(bytes); };
      if (const auto temp =
              writeMemberAtomically(state_->reader, job, options, advance, stage ? Placing::Stage : Placing::Rename)) {
        if (stage) state_->staged.push_back({*temp, QFile::encodeName(job.target), job.member->member.name});
        ++written;
      }
      progress.advance(quint64(job.member->member.size) - (progress.done - before));
    }
  } else {
    // Members are written side by side, each worker through a reader of its own (a libzip archive
    // is not shared between threads); this thread reports progress meanwhile. The first failure
    // in archive order is the one reported; no new member is started after a failure.
    std::atomic<std::size_t> nextJob{0};
    std::atomic<quint64> bytesDone{0};
    std::atomic<int> writtenCount{0};
    std::atomic<bool> failed{false};
    std::vector<std::optional<QString>> errors(jobs.size());
    std::mutex mutex;
    std::condition_variable finished;
    int running = workers;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
      threads.emplace_back([&] {
        int code = 0;
        zip_t* reader = zip_open(QFile::encodeName(fileName_).constData(), ZIP_RDONLY, &code);
        for (std::size_t i; !failed && (i = nextJob++) < jobs.size();) {
          try {
            if (reader == nullptr || zip_get_num_entries(reader, 0) != zip_get_num_entries(state_->reader, 0))
              fail(QStringLiteral("Arkivet \"%1\" er ufullstendig eller skadet.").arg(fileName_));
            quint64 told = 0;
            const Advance advance = [&](quint64 bytes) {
              told += bytes;
              bytesDone += bytes;
            };
            if (writeMemberAtomically(reader, jobs[i], options, advance)) ++writtenCount;
            bytesDone += quint64(jobs[i].member->member.size) - told;
          } catch (const ArchiveError& e) {
            errors[i] = e.message();
            failed = true;
          }
        }
        if (reader != nullptr) zip_discard(reader);
        std::lock_guard lock(mutex);
        if (--running == 0) finished.notify_one();
      });
    {
      std::unique_lock lock(mutex);
      while (!finished.wait_for(lock, std::chrono::milliseconds(33), [&] { return running == 0; })) {
        lock.unlock();
        progress.advance(bytesDone - progress.done);
        lock.lock();
      }
    }
    for (std::thread& t : threads) t.join();
    for (const auto& error : errors)
      if (error) fail(*error);
    written = writtenCount;
    progress.advance(bytesDone - progress.done);
  }
  if (progress.total == 0) progress.advance(0);
  return written;
}

void ZipArchive::close() {
  if (!state_) return;
  std::unique_ptr<State> state = std::move(state_);
  if (!state->writing) return;  // the reader is released with the state

  const QString& target = state->target;
  // Written under a name that carries this process's id (libzip's own temporary beside it gets
  // that name plus a suffix) and renamed over the target when complete, so a killed run's
  // leftovers can be told from a running one's (sweepLeftovers).
  const QString part = machine::ownedFileName(target, QStringLiteral("part"));
  const QByteArray partPath = QFile::encodeName(part);
  struct RemovePart {
    const QByteArray& path;
    ~RemovePart() { ::unlink(path.constData()); }
  } removePart{partPath};
  auto putInPlace = [&] {
    if (::rename(partPath.constData(), QFile::encodeName(target).constData()) != 0)
      fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, systemText(errno)));
  };
  const QByteArray commentBytes = comment.toUtf8().left(0xFFFF);
  if (state->pending.empty()) {
    // libzip removes an archive without members instead of writing one.
    QByteArray empty(kEmptyArchive, sizeof kEmptyArchive);
    empty[20] = char(commentBytes.size() & 0xFF);
    empty[21] = char(commentBytes.size() >> 8);
    empty += commentBytes;
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(empty) != empty.size() || !file.flush())
      fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, file.errorString()));
    file.close();
    putInPlace();
    if (onOverallProgress) onOverallProgress(100.0);
    return;
  }

  int code = 0;
  // libzip writes to a temporary file beside its file and renames it only when complete.
  zip_t* za = zip_open(partPath.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (za == nullptr) {
    const QString detail = zipErrorText(code);
    fail(QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, detail));
  }
  std::vector<detail::ParallelDeflate::Input> inputs;
  for (const PendingFile& file : state->pending) inputs.push_back({file.path, file.size});
  detail::ParallelDeflate deflate(std::move(inputs));
  WriteContext context;
  context.deflate = &deflate;
  context.progress.callback = onOverallProgress;
  for (const PendingFile& file : state->pending) context.progress.total += file.size;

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
    const bool cp850 = names::fitsCp850(file.storedName);
    const QByteArray name = cp850 ? names::toCp850(file.storedName) : file.storedName.toUtf8();
    const zip_int64_t index = zip_file_add(za, name.constData(), source, cp850 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      abandon(
          QStringLiteral("Kan ikke legge \"%1\" i arkivet: %2.").arg(file.storedName, zipErrorText(zip_get_error(za))));
    }
    const auto i = zip_uint64_t(index);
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
  if (zip_close(za) != 0) {
    QString message;
    if (!context.failedPath.isEmpty())
      message = QStringLiteral("Kan ikke lese filen \"%1\": %2.")
                    .arg(nativeDisplay(context.failedPath), systemText(context.failedErrno));
    else
      message = QStringLiteral("Kan ikke skrive arkivet \"%1\": %2.").arg(target, zipErrorText(zip_get_error(za)));
    abandon(message);
  }
  std::vector<detail::BlockIndex> indexes;
  for (std::size_t f = 0; f < state->pending.size(); ++f)
    if (detail::BlockIndex::blocksOf(state->pending[f].size) > 1) indexes.push_back(deflate.blockIndex(f));
  // Without its index a member is still whole; it is only inflated as one stream.
  detail::writeBlockIndexes(partPath, indexes);
  putInPlace();
  if (context.progress.lastTenth < 1000 && onOverallProgress) onOverallProgress(100.0);
}

int sweepLeftovers(const QString& archivePath) {
  const QFileInfo target(QDir::cleanPath(QFileInfo(archivePath).absoluteFilePath()));
  return machine::sweepOwnedFiles(target.absolutePath(), QStringLiteral("part"), target.fileName());
}

bool matchesMask(const QString& name, const QString& mask) {
  // "name.*" also matches "name" without an extension, as on Windows; so "*.*" matches all.
  if (mask.endsWith(QLatin1String(".*")) && matchesMask(name, mask.chopped(2))) return true;
  // Iterative wildcard match with one backtrack point for the last "*".
  qsizetype n = 0, m = 0, starM = -1, starN = 0;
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
