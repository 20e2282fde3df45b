#include "platform/zip/extraction.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/machine/run_record.h"
#include "platform/machine/system.h"
#include "platform/zip/inflate_member.h"
#include "platform/zip/names.h"
#include "platform/zip/zip_internal.h"

namespace archive {

using detail::fail;

namespace {

// From this many bytes on, members are extracted side by side.
constexpr quint64 kParallelExtractBytes = 16u << 20;

const QString kCommitNote = QStringLiteral("commit-");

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

// Makes folder and those missing above it, each recorded as this run's before it is made, so that
// a killed run's are swept once empty; adds them to made, outermost first. False when one cannot be
// made.
bool makeFolders(const QString& folder, QStringList& made) {
  QStringList missing;
  for (QString p = folder; !QFileInfo::exists(p) && p != QFileInfo(p).path(); p = QFileInfo(p).path())
    missing.prepend(p);
  for (const QString& path : missing) {
    machine::RunRecord::addTemporary(path, machine::RunRecord::Kind::MadeFolder);
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
      made << path;
      continue;
    }
    const int error = errno;
    machine::RunRecord::forgetTemporary(path);
    if (error != EEXIST) return false;
  }
  return QFileInfo(folder).isDir();
}

// The inode flags of a file or folder (chattr's), 0 where the file system keeps none.
unsigned inodeFlags(const QByteArray& path, bool folder) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return 0;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  ::close(fd);
  return unsigned(flags);
}

// Throws when the staged file could not be renamed over what is at target.
void requireReplaceable(const QString& member, const QString& target) {
  const QByteArray path = QFile::encodeName(target);
  const QByteArray folderPath = QFile::encodeName(QFileInfo(target).path());
  struct stat file {
  }, folder{};
  if (::lstat(folderPath.constData(), &folder) != 0) return;  // made for the member
  const bool exists = ::lstat(path.constData(), &file) == 0;
  if (exists && S_ISDIR(file.st_mode))
    fail(QStringLiteral("Kan ikke skrive filen \"%1\": det er en mappe.").arg(target));
  if (!exists) file = {};
  const QString why = replaceRefusal(file, exists && S_ISREG(file.st_mode) ? inodeFlags(path, false) : 0, folder,
                                     inodeFlags(folderPath, true), ::geteuid());
  if (!why.isEmpty())
    fail(QStringLiteral("Kan ikke pakke ut \"%1\": kan ikke erstatte \"%2\": %3.").arg(member, target, why));
}

// Puts a staged file in its place, first removing what goes with the file there; 0 or errno.
int place(const QByteArray& temp, const QString& target, const QStringList& companions, const QString& linkRoot) {
  // A link put on the way since the file was staged is not followed either.
  if (!linkOnTheWay(linkRoot, target).isEmpty()) return ELOOP;
  for (const QString& suffix : companions) {
    const QByteArray companion = QFile::encodeName(target + suffix);
    struct stat st {};
    if (::lstat(companion.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(companion.constData());
  }
  return ::rename(temp.constData(), QFile::encodeName(target).constData()) == 0 ? 0 : errno;
}

QByteArray field(const QString& text) { return QFile::encodeName(text).toPercentEncoding(); }
QString unfield(const QByteArray& bytes) { return QFile::decodeName(QByteArray::fromPercentEncoding(bytes)); }

// A commit record as written down: the caller's details, where link checks start, and per staged
// file its temporary, its place, its member and the companions that go when it is placed.
struct CommitRecord {
  struct Entry {
    QString temp, target, member;
    QStringList companions;
  };
  QByteArray details;
  QString linkRoot;
  std::vector<Entry> entries;

  QByteArray text() const {
    QByteArray out = "details " + details.toPercentEncoding() + "\nroot " + field(linkRoot) + '\n';
    for (const Entry& e : entries) {
      out += "entry " + field(e.temp) + ' ' + field(e.target) + ' ' + field(e.member);
      for (const QString& c : e.companions) out += ' ' + field(c);
      out += '\n';
    }
    return out;
  }
  static CommitRecord parse(const QByteArray& text) {
    CommitRecord record;
    for (const QByteArray& line : text.split('\n')) {
      const QList<QByteArray> parts = line.split(' ');
      if (parts.size() == 2 && parts[0] == "details") record.details = QByteArray::fromPercentEncoding(parts[1]);
      if (parts.size() == 2 && parts[0] == "root") record.linkRoot = unfield(parts[1]);
      if (parts.size() >= 4 && parts[0] == "entry") {
        Entry e{unfield(parts[1]), unfield(parts[2]), unfield(parts[3]), {}};
        for (qsizetype i = 4; i < parts.size(); ++i) e.companions << unfield(parts[i]);
        record.entries.push_back(std::move(e));
      }
    }
    return record;
  }
};

}  // namespace

QString replaceRefusal(const struct stat& file, unsigned fileFlags, const struct stat& folder, unsigned folderFlags,
                       uid_t user) {
  if (folderFlags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) return QStringLiteral("mappen er beskyttet mot endringer");
  if (file.st_mode == 0) return {};  // nothing there to replace
  if ((folder.st_mode & S_ISVTX) && user != 0 && file.st_uid != user && folder.st_uid != user)
    return QStringLiteral("filen tilhører en annen bruker, og mappen er delt");
  if (fileFlags & FS_IMMUTABLE_FL) return QStringLiteral("filen er beskyttet mot endringer");
  if (fileFlags & FS_APPEND_FL) return QStringLiteral("filen kan bare skrives videre på, ikke erstattes");
  return {};
}

struct Staging::Data {
  struct Entry {
    machine::TemporaryFile temp;
    QString target;
    QString member;
    QStringList companions;
  };
  std::vector<Entry> entries;
  QStringList madeFolders;  // outermost first
  QString linkRoot;
  QString note;  // the commit record's name in the run's record, "" when there is none
  QByteArray details;

  void writeRecord() {
    CommitRecord record{details, linkRoot, {}};
    for (const Entry& e : entries) record.entries.push_back({e.temp.path(), e.target, e.member, e.companions});
    try {
      machine::RunRecord::writeNote(note, record.text());
    } catch (const machine::RecordError& e) {
      fail(e.message());
    }
  }
  void removeRecord() {
    if (note.isEmpty()) return;
    machine::RunRecord::removeNote(note);
    note.clear();
  }
  void discard() {
    entries.clear();  // each temporary removes itself
    for (auto f = madeFolders.crbegin(); f != madeFolders.crend(); ++f) {
      QDir().rmdir(*f);  // only if still empty
      machine::RunRecord::forgetTemporary(*f);
    }
    madeFolders.clear();
    removeRecord();
  }
};

Staging::Staging() : d_(std::make_unique<Data>()) {}
Staging::~Staging() {
  if (d_) d_->discard();
}
Staging::Staging(Staging&&) noexcept = default;
Staging& Staging::operator=(Staging&& other) noexcept {
  if (this != &other) {
    if (d_) d_->discard();
    d_ = std::move(other.d_);
  }
  return *this;
}

int Staging::size() const { return d_ ? int(d_->entries.size()) : 0; }

QString Staging::stagedFile(const QString& target) const {
  for (const Data::Entry& e : d_->entries)
    if (e.target == target) return e.temp.path();
  return {};
}

void Staging::removeBesideWhenPlaced(const QString& target, const QStringList& suffixes) {
  for (Data::Entry& e : d_->entries)
    if (e.target == target) e.companions = suffixes;
  if (!d_->note.isEmpty()) d_->writeRecord();
}

void Staging::recordCommit(const QByteArray& details) {
  static std::atomic<int> commits{0};
  if (d_->note.isEmpty()) d_->note = kCommitNote + QString::number(++commits);
  d_->details = details;
  d_->writeRecord();
}

void Staging::updateCommitDetails(const QByteArray& details) { recordCommit(details); }

std::vector<NotPlaced> Staging::commit() {
  std::vector<NotPlaced> failed;
  if (!d_) return failed;
  for (Data::Entry& e : d_->entries) {
    if (const int error = place(e.temp.nativePath(), e.target, e.companions, d_->linkRoot)) {
      failed.push_back({e.member, e.target, error});
      e.temp.remove();
    } else {
      e.temp.keep();
    }
  }
  d_->entries.clear();
  for (const QString& folder : d_->madeFolders) machine::RunRecord::forgetTemporary(folder);
  d_->madeFolders.clear();
  return failed;
}

void Staging::endCommit() {
  if (d_) d_->removeRecord();
}

void Staging::discard() {
  if (d_) d_->discard();
}

DeadCommit::DeadCommit(machine::DeadRun& run, const QString& note) : run_(run), note_(note), record_(run.note(note)) {
  details_ = CommitRecord::parse(record_).details;
}

std::vector<NotPlaced> DeadCommit::complete() {
  std::vector<NotPlaced> failed;
  const CommitRecord record = CommitRecord::parse(record_);
  for (const CommitRecord::Entry& e : record.entries) {
    const QByteArray temp = QFile::encodeName(e.temp);
    struct stat st {};
    // Gone: it was put in place before the run died.
    if (::lstat(temp.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (const int error = place(temp, e.target, e.companions, record.linkRoot)) {
      failed.push_back({e.member, e.target, error});
      ::unlink(temp.constData());
    }
  }
  return failed;
}

void DeadCommit::updateDetails(const QByteArray& details) {
  CommitRecord record = CommitRecord::parse(record_);
  record.details = details;
  try {
    run_.writeNote(note_, record.text());
  } catch (const machine::RecordError& e) {
    fail(e.message());
  }
  record_ = record.text();
  details_ = details;
}

void DeadCommit::end() { run_.removeNote(note_); }

void forEachDeadCommit(const std::function<void(DeadCommit&)>& visit) {
  machine::forEachDeadRun([&](machine::DeadRun& run) {
    for (const QString& note : run.notes()) {
      if (!note.startsWith(kCommitNote)) continue;
      DeadCommit commit(run, note);
      visit(commit);
    }
  });
}

Plan ZipArchive::plan(const QStringList& masks, const QStringList& exclusions) const {
  if (!state_ || state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for lesing."));
  const QString base = baseDir_.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(baseDir_).absoluteFilePath());
  const QString linkRoot = base.isEmpty() ? QStringLiteral("/") : base;
  QStringList links;
  for (const detail::StoredMember& m : state_->members)
    if (m.isSymlink) links << m.member.name + u'/';

  // Every chosen name is checked before anything is written, so a crafted archive writes nothing.
  Plan plan;
  for (std::size_t i = 0; i < state_->members.size(); ++i) {
    const detail::StoredMember& m = state_->members[i];
    if (!detail::matchesAny(m.member.fileName, masks) || detail::matchesAny(m.member.fileName, exclusions)) continue;
    if (memberFilter && !memberFilter(m.member)) continue;
    PlannedMember p{m.member, {}, PlannedMember::Outcome::Write, m.isFolder, int(i)};
    if (m.isSymlink) {
      p.outcome = PlannedMember::Outcome::Link;
    } else if (std::any_of(links.begin(), links.end(), [&](const QString& l) { return m.member.name.startsWith(l); })) {
      p.outcome = PlannedMember::Outcome::BelowLink;
    }
    if (p.outcome != PlannedMember::Outcome::Write) {
      plan.push_back(std::move(p));
      continue;
    }
    const names::Kind kind = names::classify(m.member.name);
    const bool allowed = kind == (base.isEmpty() ? names::Kind::Absolute : names::Kind::Relative);
    if (!allowed) {
      if (kind == names::Kind::Relative)
        fail(QStringLiteral("Mappen det skal pakkes ut til, er ikke angitt (\"%1\").").arg(m.member.name));
      fail(QStringLiteral("Arkivet \"%1\" inneholder et ulovlig filnavn: \"%2\".").arg(fileName_, m.member.name));
    }
    p.target = QDir::cleanPath(base.isEmpty() ? (memberTarget ? memberTarget(m.member) : m.member.name)
                                              : base + QLatin1Char('/') + m.member.name);
    if (!QDir::isAbsolutePath(p.target))
      fail(QStringLiteral("Arkivet \"%1\" inneholder et ulovlig filnavn: \"%2\".").arg(fileName_, m.member.name));
    const QString link = linkOnTheWay(linkRoot, p.target);
    if (!link.isEmpty()) fail(linkRefusal(m.member.name, link));
    struct stat existing {};
    if (!m.isFolder && overwriteMode_ == OverwriteMode::IfNewer &&
        ::lstat(QFile::encodeName(p.target).constData(), &existing) == 0 && !S_ISDIR(existing.st_mode) &&
        existing.st_mtim.tv_sec >= m.mtime)
      p.outcome = PlannedMember::Outcome::Kept;
    plan.push_back(std::move(p));
  }
  return plan;
}

Staging ZipArchive::stage(const Plan& plan) {
  if (!state_ || state_->writing) fail(QStringLiteral("Arkivet er ikke åpnet for lesing."));
  Staging staging;
  Staging::Data& d = *staging.d_;
  d.linkRoot = baseDir_.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(QFileInfo(baseDir_).absoluteFilePath());

  // The folders first, one after another, and every place checked before anything is written.
  std::vector<const PlannedMember*> files;
  quint64 total = 0;
  try {
    for (const PlannedMember& p : plan) {
      if (p.outcome != PlannedMember::Outcome::Write) continue;
      const QString folder = p.folder ? p.target : QFileInfo(p.target).path();
      if (!makeFolders(folder, d.madeFolders)) {
        if (p.folder) fail(QStringLiteral("Kan ikke lage mappen \"%1\".").arg(folder));
        fail(QStringLiteral("Kan ikke pakke ut \"%1\": kan ikke lage mappen \"%2\".").arg(p.member.name, folder));
      }
      if (p.folder) continue;
      requireReplaceable(p.member.name, p.target);
      files.push_back(&p);
      total += quint64(p.member.size);
    }
  } catch (const machine::RecordError& e) {
    fail(e.message());
  }

  detail::Progress progress{onOverallProgress, total};
  const mode_t umask = ::umask(0);
  ::umask(umask);
  detail::MemoryBudget budget(kExtractionMemoryBudget);
  // Each file into a temporary of this run beside its place; nothing is put in place here. Declared
  // after the staging, so that on a failure they go before the folders made for them.
  std::vector<std::optional<machine::TemporaryFile>> staged(files.size());
  const auto stageOne = [&](zip_t* reader, std::size_t i, const detail::Advance& advance) {
    const PlannedMember& p = *files[i];
    const detail::StoredMember& m = state_->members[std::size_t(p.position)];
    // Again just before writing: a link put in place since the plan is not followed either.
    const QString link = linkOnTheWay(d.linkRoot, p.target);
    if (!link.isEmpty()) fail(linkRefusal(p.member.name, link));
    machine::TemporaryFile temp;
    if (const int error = temp.create(QFileInfo(p.target).path(), QStringLiteral(".tlzip-"), 0600))
      fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(p.target, machine::systemErrorText(error)));
    detail::inflateMember(reader, state_->fd, m, temp.fd(), p.target, budget, advance);
    // A program stays runnable; set-id bits and the like never come back.
    ::fchmod(temp.fd(), (0666 | m.executeBits) & ~umask);
    const timespec times[2] = {{0, UTIME_NOW}, {m.mtime, 0}};
    ::futimens(temp.fd(), times);
    if (const int error = temp.close())
      fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.").arg(p.target, machine::systemErrorText(error)));
    staged[i] = std::move(temp);
  };

  const int workers = total < kParallelExtractBytes
                          ? 1
                          : int(std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), files.size()));
  if (workers <= 1) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const quint64 before = progress.done;
      try {
        stageOne(state_->reader, i, [&](quint64 bytes) { progress.advance(bytes); });
      } catch (const machine::RecordError& e) {
        fail(e.message());
      }
      progress.advance(quint64(files[i]->member.size) - (progress.done - before));
    }
  } else {
    // Members are written side by side, each worker through a reader of its own (a libzip archive
    // is not shared between threads); this thread reports progress meanwhile. The first failure
    // in archive order is the one reported; no new member is started after a failure.
    std::atomic<std::size_t> next{0};
    std::atomic<quint64> bytesDone{0};
    std::atomic<bool> failed{false};
    std::vector<std::optional<QString>> errors(files.size());
    std::mutex mutex;
    std::condition_variable finished;
    int running = workers;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
      threads.emplace_back([&] {
        int code = 0;
        zip_t* reader = zip_open(QFile::encodeName(fileName_).constData(), ZIP_RDONLY, &code);
        for (std::size_t i; !failed && (i = next++) < files.size();) {
          quint64 told = 0;
          try {
            if (reader == nullptr || zip_get_num_entries(reader, 0) != zip_get_num_entries(state_->reader, 0))
              fail(QStringLiteral("Arkivet \"%1\" er ufullstendig eller skadet.").arg(fileName_));
            stageOne(reader, i, [&](quint64 bytes) {
              told += bytes;
              bytesDone += bytes;
            });
            bytesDone += quint64(files[i]->member.size) - told;
          } catch (const std::exception& e) {
            errors[i] = QString::fromUtf8(e.what());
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
    progress.advance(bytesDone - progress.done);
  }
  if (progress.total == 0) progress.advance(0);
  for (std::size_t i = 0; i < files.size(); ++i)
    d.entries.push_back({std::move(*staged[i]), files[i]->target, files[i]->member.name, {}});
  return staging;
}

int ZipArchive::extractFiles(const QString& mask, const QString& exclusionMask) {
  return extractFiles(QStringList{mask}, exclusionMask.isEmpty() ? QStringList() : QStringList{exclusionMask});
}

int ZipArchive::extractFiles(const QStringList& masks, const QStringList& exclusions) {
  Staging staging = stage(plan(masks, exclusions));
  const int written = staging.size();
  const std::vector<NotPlaced> notPlaced = staging.commit();
  if (!notPlaced.empty())
    fail(QStringLiteral("Kan ikke skrive filen \"%1\": %2.")
             .arg(notPlaced.front().target, machine::systemErrorText(notPlaced.front().error)));
  return written;
}

}  // namespace archive
