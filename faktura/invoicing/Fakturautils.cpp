/*
 * Finds and prepares the invoice database and its settings file, and reads and writes keys of the
 * system table. LocateInvoiceDatabase either takes the database beside the program or makes the
 * per-user data folder and seeds it once, from a VirtualStore copy or the installed template, for
 * both the database and the INI file. Each copy goes to a side file that is renamed into place, so
 * a target exists only when whole. Both system-table functions treat the key's lowest-id row as
 * its value.
 */
#include "faktura/invoicing/Fakturautils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/data/transaction.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/ui/dialogs.h"
#include "shared/Tavlundcommon.h"
#include "shared/Windowsapi.h"

namespace {

const QString kDatabaseName = QStringLiteral("Data2000.mdb");
const QString kIniName = QStringLiteral("Devared.INI");
// The most characters a system key or value may hold; longer text is refused before any write.
constexpr int kSystemTextWidth = 100;

// The user's copies of an old installation's program folder, in the order they are tried.
QStringList virtualStoreFolders() {
  const QString local = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
  return {machine::joinPath(local, "VirtualStore/Program Files/Tavlund/Tavlund Devared"),
          machine::joinPath(local, "VirtualStore/Program Files (x86)/Tavlund/Tavlund Devared")};
}

QString sourceFor(const QString& name, const QString& templateFile) {
  for (const QString& folder : virtualStoreFolders()) {
    const QString candidate = machine::joinPath(folder, name);
    if (QFileInfo(candidate).isFile()) return candidate;
  }
  // Without a VirtualStore copy, the installed template is the source.
  return templateFile;
}

// The contents only: the copy is a new file of the user's, with the mode the umask gives (the
// templates may be installed read-only or open to all).
bool copyContents(const QString& source, const QString& target) {
  QFile in(source);
  QFile out(target);
  // NewOnly refuses a side file that already exists, so a copy never writes into another file.
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    // A read error fails the whole copy; a read of 0 bytes means end of file.
    if (n < 0) return false;
    if (n == 0) break;
    if (out.write(buffer.constData(), n) != n) return false;
  }
  out.close();
  // Errors raised while flushing on close count as failure too.
  return out.error() == QFileDevice::NoError;
}

// A copy that is either whole or absent: a half-copied database would never be copied again.
void copyWhenMissing(const QString& source, const QString& target) {
  // An existing target is never overwritten, and a missing source copies nothing.
  if (QFileInfo::exists(target) || !QFileInfo(source).isFile()) return;
  const QString partial = target + ".kopi";
  // A side file left behind by an earlier failed run is removed first, since NewOnly would refuse
  // it.
  QFile::remove(partial);
  if (!copyContents(source, partial)) {
    QFile::remove(partial);
    return;
  }
  // A failed rename leaves no target, so the next start tries the copy again.
  if (!QFile::rename(partial, target)) QFile::remove(partial);
}

void checkWidth(const QString& what, const QString& text) {
  // Text of 101 characters or more throws, quoting only its first 30.
  if (text.size() > kSystemTextWidth)
    throw data::DbError(QStringLiteral("%1 kan ha høyst %2 tegn: «%3»")
                            .arg(what)
                            .arg(kSystemTextWidth)
                            .arg(text.left(30) + "...")
                            .toStdString());
}

}  // namespace

QString GetDataFolder(bool* ok) {
  const QString folder = GetFakturaDataDir();
  const bool there = QFileInfo(folder).isDir() || QDir().mkpath(folder);
  if (!there) {
    ui::dialogs().message(QStringLiteral("Feil ved oppretting av datamappe. Kan ikke fortsette"));
    // The application terminates: a running message loop ends (a later caller, such as the
    // settings dialog); at start-up there is none yet, and the start-up ends on *ok instead.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(1);
  }
  if (ok) *ok = there;
  return folder;
}

QString LocateInvoiceDatabase(bool useLocalDbPath, bool* ok) {
  if (ok) *ok = true;
  // With the local path nothing is created or copied, and ok stays true.
  if (useLocalDbPath) return machine::childCaseInsensitive(machine::programFolder(), kDatabaseName);

  const QString folder = GetDataFolder(ok);
  const QString database = machine::joinPath(folder, kDatabaseName);
  copyWhenMissing(sourceFor(kDatabaseName, machine::childCaseInsensitive(machine::programFolder(), kDatabaseName)),
                  database);
  // The INI template is named after the program file with extension .INI, found in the program
  // folder without regard to case.
  const QString iniTemplate = machine::childCaseInsensitive(
      machine::programFolder(), machine::extractFileName(machine::changeFileExt(machine::programFile(), ".INI")));
  copyWhenMissing(sourceFor(kIniName, iniTemplate), machine::joinPath(folder, kIniName));
  return database;
}

std::unique_ptr<data::SqliteConnection> OpenInvoiceDatabase(const QString& fileName) {
  return data::SqliteConnection::open(fileName);
}

void SetSystemValue(data::Connection& db, const QString& key, const QString& value) {
  checkWidth(QStringLiteral("Nøkkelen"), key);
  checkWidth(QStringLiteral("Verdien"), value);
  // The lookup and the write run in one transaction, committed at the end.
  data::Transaction t(db);
  const data::ResultSet rs = db.query("SELECT id FROM [system] WHERE [key] = :key ORDER BY id LIMIT 1", {{"key", key}});
  // Only the lowest-id row of a key is updated; any later rows with that key stay as they are.
  if (rs.rows.isEmpty())
    db.exec("INSERT INTO [system] ([key], [value]) VALUES (:key, :value)", {{"key", key}, {"value", value}});
  else
    db.exec("UPDATE [system] SET [key] = :key, [value] = :value WHERE id = :id",
            {{"key", key}, {"value", value}, {"id", rs.rows[0][0]}});
  t.commit();
}

QString GetSystemValue(data::Connection& db, const QString& key) {
  const data::ResultSet rs =
      db.query("SELECT [value] FROM [system] WHERE [key] = :key ORDER BY id LIMIT 1", {{"key", key}});
  // A missing key reads as a null QString.
  return rs.rows.isEmpty() ? QString() : rs.rows[0][0].toString();
}
