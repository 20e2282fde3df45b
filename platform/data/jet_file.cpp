#include "platform/data/jet_file.h"

#include <mdbtools.h>
#include <unistd.h>
#include <QDataStream>
#include <QFile>

#include <memory>
#include <new>
#include <vector>

#include "platform/machine/child_process.h"
#include "platform/machine/roots.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLUND_CLANG_ASAN
#endif
#endif

namespace data {
namespace {

constexpr qsizetype kBindSize = 1 << 18;

const QString kReaderName = QStringLiteral("tljetreader");
constexpr int kTimeLimitMs = 10000;
constexpr qint64 kMemoryLimit = qint64(512) << 20;

// The reader's answer: a mark, then a status and either a message or the rows. Each value is
// a kind (null, number, text) and its content.
const QByteArray kMark = "TLJET1";
enum Status : quint8 { kSucceeded = 0, kFailed = 1 };
enum Kind : quint8 { kNull = 0, kNumber = 1, kText = 2 };

[[noreturn]] void fail(const QString& path, const QString& what) {
  throw DbError(QStringLiteral("%1: %2").arg(path, what).toStdString());
}

void checkJetFile(const QString& path) {
  if (!isJetFile(path)) fail(path, QStringLiteral("Filen er ikke en Access-database."));
}

// --- The reader's side, in the child ---

struct MdbCloser {
  void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFreer {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using Mdb = std::unique_ptr<MdbHandle, MdbCloser>;

bool isNumber(int type) {
  switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: return true;
    default: return false;
  }
}

Mdb openHere(const QString& path) {
  checkJetFile(path);
  Mdb mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
  if (!mdb) fail(path, QStringLiteral("Kan ikke åpne databasen."));
  mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
  // Room for a whole memo, which the library would otherwise cut at 16 KiB.
  mdb_set_bind_size(mdb.get(), kBindSize);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) fail(path, QStringLiteral("Kan ikke lese databasens tabelliste."));
  return mdb;
}

ResultSet readHere(MdbHandle* mdb, const QString& path, const QString& table) {
  QByteArray name = table.toUtf8();
  std::unique_ptr<MdbTableDef, TableFreer> def(mdb_read_table_by_name(mdb, name.data(), MDB_TABLE));
  if (!def) fail(path, QStringLiteral("Finner ikke tabellen %1.").arg(table));
  mdb_read_columns(def.get());
  mdb_rewind_table(def.get());

  const unsigned count = def->num_cols;
  ResultSet rs;
  std::vector<QByteArray> buffers(count, QByteArray(kBindSize, '\0'));
  std::vector<int> lengths(count, 0);
  std::vector<int> types(count, 0);
  for (unsigned i = 0; i < count; ++i) {
    const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
    types[i] = col->col_type;
    rs.columns.append({QString::fromUtf8(col->name), table, QString()});
    mdb_bind_column(def.get(), int(i) + 1, buffers[i].data(), &lengths[i]);
  }
  while (mdb_fetch_row(def.get())) {
    QVector<QVariant> row;
    row.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      if (lengths[i] <= 0) {
        row.append(QVariant());
        continue;
      }
      QByteArray text(buffers[i].constData(), lengths[i]);
      if (isNumber(types[i])) {
        // The library prints with the C library's decimal point, which follows the locale.
        bool ok = false;
        const double v = QString::fromLatin1(text.replace(',', '.')).toDouble(&ok);
        row.append(ok ? QVariant(v) : QVariant());
      } else {
        row.append(QString::fromUtf8(text));
      }
    }
    rs.rows.append(row);
  }
  return rs;
}

void writeRows(QDataStream& out, const ResultSet& rs) {
  out << qint32(rs.columns.size());
  for (const Column& c : rs.columns) out << c.name;
  out << qint32(rs.rows.size());
  for (const auto& row : rs.rows)
    for (const QVariant& v : row) {
      if (v.isNull())
        out << quint8(kNull);
      else if (v.typeId() == QMetaType::Double)
        out << quint8(kNumber) << v.toDouble();
      else
        out << quint8(kText) << v.toString();
    }
}

// --- The caller's side ---

[[noreturn]] void garbage(const QString& path) {
  fail(path, QStringLiteral("Leseren av Access-filer ga et svar som ikke kan leses."));
}

ResultSet readAnswer(const QByteArray& answer, const QString& path, const QString& table) {
  QDataStream in(answer);
  in.setVersion(QDataStream::Qt_6_0);
  QByteArray mark;
  quint8 status = 0;
  in >> mark >> status;
  if (in.status() != QDataStream::Ok || mark != kMark) garbage(path);
  if (status == kFailed) {
    QString message;
    in >> message;
    if (in.status() != QDataStream::Ok || message.isEmpty()) garbage(path);
    throw DbError(message.toStdString());
  }
  if (status != kSucceeded) garbage(path);
  ResultSet rs;
  qint32 columns = 0, rows = 0;
  in >> columns;
  // No count can be larger than the answer that holds it.
  if (in.status() != QDataStream::Ok || columns < 0 || columns > answer.size()) garbage(path);
  for (qint32 c = 0; c < columns; ++c) {
    QString name;
    in >> name;
    rs.columns.append({name, table, QString()});
  }
  in >> rows;
  if (in.status() != QDataStream::Ok || rows < 0 || rows > answer.size()) garbage(path);
  for (qint32 r = 0; r < rows && in.status() == QDataStream::Ok; ++r) {
    QVector<QVariant> row;
    row.reserve(columns);
    for (qint32 c = 0; c < columns; ++c) {
      quint8 kind = kNull;
      in >> kind;
      if (kind == kNumber) {
        double number = 0;
        in >> number;
        row.append(number);
      } else if (kind == kText) {
        QString text;
        in >> text;
        row.append(text);
      } else if (kind == kNull) {
        row.append(QVariant());
      } else {
        garbage(path);
      }
    }
    rs.rows.append(row);
  }
  if (in.status() != QDataStream::Ok || !in.atEnd()) garbage(path);
  return rs;
}

// Runs the reader on the file (and the table, when one is named) and reads its answer.
ResultSet runReader(const QString& path, const QString& table) {
  checkJetFile(path);
  const QString reader = machine::programFolder() + u'/' + kReaderName;
  QStringList arguments{path};
  if (!table.isEmpty()) arguments << table;
  machine::ChildLimits limits;
  limits.timeoutMs = kTimeLimitMs;
  // The answer holds the rows the reader held, within its memory.
  limits.maxOutput = kMemoryLimit;
#if defined(__SANITIZE_ADDRESS__) || defined(TAVLUND_CLANG_ASAN)
  // A sanitized reader reserves terabytes of address space for its shadow memory: the limit is
  // on what it really uses instead, and the sanitizer's own end (that limit, a report) gets an
  // exit code of its own, not the reader's 1 for a failure it answered.
  const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
  limits.environment << QStringLiteral("ASAN_OPTIONS=%1%2hard_rss_limit_mb=%3:exitcode=99")
                            .arg(sanitizer, sanitizer.isEmpty() ? QString() : QStringLiteral(":"))
                            .arg(2 * (kMemoryLimit >> 20));
#else
  limits.memoryBytes = kMemoryLimit;
#endif

  const machine::ChildResult result = machine::runChild(reader, arguments, limits);
  // What the reader said on its standard error (the library's warnings) helps to tell why.
  QStringList lines = QString::fromUtf8(result.errorOutput).split(u'\n', Qt::SkipEmptyParts);
  lines.removeDuplicates();
  QString said = lines.mid(0, 3).join(u'\n').left(300);
  if (!said.isEmpty()) said.prepend(u'\n');
  using End = machine::ChildResult::End;
  switch (result.end) {
    case End::NotStarted:
      fail(path, QStringLiteral("Kan ikke starte leseren av Access-filer %1: %2").arg(reader, result.startError));
    case End::TimedOut:
      fail(path, QStringLiteral("Lesingen ble stoppet etter %1 sekunder.").arg(kTimeLimitMs / 1000) + said);
    case End::OutputTooLarge:
      fail(path, QStringLiteral("Svaret fra leseren av Access-filer er større enn %1 MB.").arg(kMemoryLimit >> 20));
    case End::Crashed:
      fail(path, QStringLiteral("Leseren av Access-filer stoppet uventet (filen kan være skadet).") + said);
    case End::Exited: break;
  }
  if (result.exitCode != 0 && result.exitCode != 1)
    fail(path, QStringLiteral("Leseren av Access-filer stoppet uventet med kode %1 (filen kan være skadet).")
                       .arg(result.exitCode) +
                   said);
  return readAnswer(result.output, path, table);
}

}  // namespace

bool isJetFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(20);
  return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

void openJetFile(const QString& path) { runReader(path, QString()); }

ResultSet readJetTable(const QString& path, const QString& table) { return runReader(path, table); }

int jetReaderMain(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  // The answer keeps standard output to itself: what the library prints goes to standard error.
  const int answerFd = dup(STDOUT_FILENO);
  QFile stdoutFile;
  if (answerFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0 ||
      !stdoutFile.open(answerFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
    return 2;
  QDataStream out(&stdoutFile);
  out.setVersion(QDataStream::Qt_6_0);
  out << kMark;
  const QString path = QFile::decodeName(argv[1]);
  try {
    const Mdb mdb = openHere(path);
    const ResultSet rs = argc == 3 ? readHere(mdb.get(), path, QString::fromUtf8(argv[2])) : ResultSet();
    out << quint8(kSucceeded);
    writeRows(out, rs);
    return stdoutFile.flush() ? 0 : 2;
  } catch (const DbError& e) {
    out << quint8(kFailed) << QString::fromUtf8(e.what());
  } catch (const std::bad_alloc&) {
    out << quint8(kFailed)
        << QStringLiteral("%1: Lesingen trengte mer minne enn %2 MB.").arg(path).arg(kMemoryLimit >> 20);
  }
  return stdoutFile.flush() ? 1 : 2;
}

}  // namespace data
