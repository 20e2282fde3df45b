#pragma once
// The contact database module: Devared's one connection to Tavlund Total's database, whose
// contact register can stand in for Devared's own customers, and the queries shared on it.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "platform/data/connection.h"

namespace data {
class Dataset;
}

// The connection `Tilkobling`: opened with its connection string, and opened again by the next
// statement after someone closed it (the contact register closes it whenever it closes).
class KontaktTilkobling : public data::Connection {
 public:
  ~KontaktTilkobling() override;

  QString ConnectionString;
  // The stand-in answers at once; the values are kept as the module sets them.
  int ConnectionTimeout = 15;
  bool LoginPrompt = true;

  // Throws data::DbError when the server, login or database refuses.
  void open();

  bool isOpen() const override { return session_ && session_->isOpen(); }
  void close() override;
  data::ResultSet query(const QString& sql, const data::Params& params = {}) override;
  qint64 exec(const QString& sql, const data::Params& params = {}) override;
  qint64 lastInsertId() override;
  void beginTransaction() override;
  void commit() override;
  void rollback() override;

 private:
  data::Connection& session();
  std::unique_ptr<data::Connection> session_;
};

class TDBModule : public QObject {
  Q_OBJECT
 public:
  // Created once, after the main window; connects at once when Tavlund Total is installed and
  // writes the outcome into the main window's `KontaktDbTilkoblet` (kontaktDbTilkoblet).
  explicit TDBModule(bool& kontaktDbTilkoblet, QObject* owner = nullptr);
  ~TDBModule() override;
  TDBModule(const TDBModule&) = delete;
  TDBModule& operator=(const TDBModule&) = delete;

  KontaktTilkobling Tilkobling;
  // Contacts joined with their category links: one row a link.
  data::Dataset* qryKontakter = nullptr;
  data::Dataset* qryKategorier = nullptr;

  void DataModuleCreate();
  void DataModuleDestroy();

 private:
  bool& kontaktDbTilkoblet_;
};

// The one module of the running program; null before it is created and after it is gone.
extern TDBModule* DBModule;

// What the invoice takes from a contact found by its customer number.
struct KontaktKunde {
  QString navn;
  QString adresse;
  QString postnr;
  QString poststed;
};

// The invoice window's customer-number lookup in the contact register: the first contact with a
// category link whose `kundenr` is kundenr as typed. Failures of the database are thrown
// (data::DbError) for the caller's handler to report.
std::optional<KontaktKunde> FinnKontaktKunde(data::Connection& tilkobling, const QString& kundenr);
// The same on DBModule's connection; data::DbError when there is no module.
std::optional<KontaktKunde> FinnKontaktKunde(const QString& kundenr);
