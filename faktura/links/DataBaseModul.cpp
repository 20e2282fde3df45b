/*
 * Holds the single connection to the contact database and two queries on it, owned by one module
 * whose pointer is kept in the global DBModule. The connection opens a session on demand for each
 * statement, so statements still work after the contact register has closed it. The module
 * connects when it is made and reports the outcome through the caller's flag. FinnKontaktKunde
 * looks up one customer on that connection.
 */
#include "faktura/links/DataBaseModul.h"

#include "platform/data/dataset.h"
#include "platform/sqlserver/client.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"

TDBModule* DBModule = nullptr;

namespace {

const char kKontakterSql[] =
    "SELECT * FROM kontakt INNER JOIN kontakt_kategori ON kontakt.kontakt_id = kontakt_kategori.kontakt_id";

}  // namespace

KontaktTilkobling::~KontaktTilkobling() { close(); }

void KontaktTilkobling::open() {
  if (isOpen()) return;
  // The old session, closed or not, is released before the new one is opened.
  session_.reset();
  session_ = mssql::openConnection(ConnectionString);
}

void KontaktTilkobling::close() {
  if (session_) session_->close();
  session_.reset();
}

data::Connection& KontaktTilkobling::session() {
  open();
  return *session_;
}

data::ResultSet KontaktTilkobling::query(const QString& sql, const data::Params& params) {
  return session().query(sql, params);
}

qint64 KontaktTilkobling::exec(const QString& sql, const data::Params& params) { return session().exec(sql, params); }

// Gives 0 when no session is open, rather than opening one.
qint64 KontaktTilkobling::lastInsertId() { return isOpen() ? session_->lastInsertId() : 0; }

void KontaktTilkobling::beginTransaction() { session().beginTransaction(); }
void KontaktTilkobling::commit() { session().commit(); }
void KontaktTilkobling::rollback() { session().rollback(); }

TDBModule::TDBModule(bool& kontaktDbTilkoblet, QObject* owner)
    : QObject(owner), kontaktDbTilkoblet_(kontaktDbTilkoblet) {
  setObjectName(QStringLiteral("DBModule"));
  qryKontakter = new data::Dataset(&Tilkobling, this);
  qryKontakter->setObjectName(QStringLiteral("qryKontakter"));
  qryKontakter->setSql(QString::fromLatin1(kKontakterSql));
  qryKategorier = new data::Dataset(&Tilkobling, this);
  qryKategorier->setObjectName(QStringLiteral("qryKategorier"));
  qryKategorier->setSql(QStringLiteral("SELECT * FROM kategori"));
  // The global is set before connecting, so DBModule is set even when the connection fails.
  DBModule = this;
  DataModuleCreate();
}

TDBModule::~TDBModule() {
  DataModuleDestroy();
  if (DBModule == this) DBModule = nullptr;
}

void TDBModule::DataModuleCreate() {
  // With no install directory nothing is opened and the flag keeps the value the caller gave it.
  if (GetTotalInstallDir().isEmpty()) return;
  try {
    const QString connectionString = GetTotalConnectionString();
    // Set before opening, so any exception below turns it back to false.
    kontaktDbTilkoblet_ = true;
    Tilkobling.ConnectionTimeout = 10;
    Tilkobling.LoginPrompt = false;
    Tilkobling.ConnectionString = connectionString;
    Tilkobling.open();
    qryKategorier->close();
    qryKategorier->open();
  } catch (...) {
    kontaktDbTilkoblet_ = false;
    // No session is held on a database the program will not use.
    qryKategorier->close();
    Tilkobling.close();
  }
}

void TDBModule::DataModuleDestroy() {
  qryKategorier->close();
  qryKontakter->close();
  Tilkobling.close();
}

std::optional<KontaktKunde> FinnKontaktKunde(data::Connection& tilkobling, const QString& kundenr) {
  // The customer number is bound, never pasted into the statement.
  const data::ResultSet rs = tilkobling.query(
      "SELECT kontakt.navn, kontakt.adresse, kontakt.postnr, kontakt.poststed FROM kontakt "
      "INNER JOIN kontakt_kategori ON kontakt.kontakt_id = kontakt_kategori.kontakt_id "
      "WHERE kontakt.kundenr = @kundenr",
      {{QStringLiteral("kundenr"), kundenr}});
  // Only the first matching row is used, and its columns are read by position in the SELECT order.
  if (rs.rows.isEmpty()) return std::nullopt;
  const auto& row = rs.rows.front();
  return KontaktKunde{row[0].toString(), row[1].toString(), row[2].toString(), row[3].toString()};
}

std::optional<KontaktKunde> FinnKontaktKunde(const QString& kundenr) {
  if (!DBModule) throw data::DbError("Kontaktdatabasen er ikke tilgjengelig.");
  return FinnKontaktKunde(DBModule->Tilkobling, kundenr);
}
