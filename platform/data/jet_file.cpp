#include "platform/data/jet_file.h"

#include <mdbtools.h>
#include <QFile>

#include <memory>
#include <vector>

namespace data {
namespace {

constexpr qsizetype kBindSize = 1 << 18;

struct MdbCloser {
  void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFreer {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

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

[[noreturn]] void fail(const QString& path, const QString& what) {
  throw DbError(QStringLiteral("%1: %2").arg(path, what).toStdString());
}

}  // namespace

bool isJetFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(20);
  return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

ResultSet readJetTable(const QString& path, const QString& table) {
  if (!isJetFile(path)) fail(path, QStringLiteral("Filen er ikke en Access-database."));
  std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
  if (!mdb) fail(path, QStringLiteral("Kan ikke åpne databasen."));
  mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
  // Room for a whole memo, which the library would otherwise cut at 16 KiB.
  mdb_set_bind_size(mdb.get(), kBindSize);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) fail(path, QStringLiteral("Kan ikke lese databasens tabelliste."));
  QByteArray name = table.toUtf8();
  std::unique_ptr<MdbTableDef, TableFreer> def(mdb_read_table_by_name(mdb.get(), name.data(), MDB_TABLE));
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

}  // namespace data
