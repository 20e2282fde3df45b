#pragma once
// Customers and products of the invoicing program Yrkesbua Devared, copied from its database
// "data.mdb" (tables `Kunderegister` and `vareregister`) into `Kunde` and `Vare`.
#include <QString>
#include <memory>

#include "platform/data/connection.h"

namespace yrkesbua {

inline const QString kIkkeFunnet = QStringLiteral("Kan ikke importere.\nFinner ikke Yrkesbua Devared på maskinen.");
inline const QString kFerdig = QStringLiteral("Importen er ferdig.");

// "<program files>/Yrkesbua Devared/data.mdb" as it is on disk; "" when the folder is unknown.
QString Kildefil(const QString& programFilesFolder);

// The source database, read-only: an Access file through the Jet reader, otherwise a SQLite file
// with the same tables. DbError when it is neither, or when its list of tables cannot be read.
class Kilde {
 public:
  explicit Kilde(const QString& path);
  ~Kilde();
  Kilde(const Kilde&) = delete;
  Kilde& operator=(const Kilde&) = delete;

  // Every row of a table.
  data::ResultSet tabell(const QString& navn);

 private:
  QString path_;
  std::unique_ptr<data::Connection> sqlite_;
};

// One new row per source row, each stored on its own, every value bound: the rows stored before a
// failure stay. Nothing already in the table is looked for.
void ImporterKunder(Kilde& kilde, data::Connection& db);
// An empty price or VAT rate is stored as NULL; DbError for one that is no number.
void ImporterVarer(Kilde& kilde, data::Connection& db);

}  // namespace yrkesbua
