/*
 * Builds and caches the SQLite invoice databases that the Devared benchmarks run on, and provides
 * their common main. makeInvoiceDatabase copies the template and fills it with generated vouchers
 * and lines. invoiceDatabaseWith and derivedDatabase keep each result under tools/bench/data and
 * rebuild it when its schema no longer matches the template's. Each rebuild is written under a
 * ".part" name and renamed only when complete, so a half-built file is never picked up as a kept
 * one. run prepares the environment and the dialog service before handing over to Google
 * Benchmark.
 */
#include "tools/bench/devared_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Hoved.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/machine/roots.h"
#include "platform/ui/scripted_dialogs.h"

namespace bench {

void makeInvoiceDatabase(const QString& templateFile, const QString& fileName, int vouchers, int linesPerVoucher) {
  // QFile::copy does not overwrite an existing file, so any old one is removed first.
  QFile::remove(fileName);
  if (!QFile::copy(templateFile, fileName)) throw data::DbError("cannot copy the template");
  // The template's permissions come along with the copy, so the owner is given write access here.
  QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
  auto db = data::SqliteConnection::open(fileName);
  // All inserts run in one transaction; committing row by row would make large counts far slower.
  data::Transaction t(*db);
  const QDate start(2010, 1, 1);
  for (int v = 0; v < vouchers; ++v) {
    // Dates wrap every 5,000 vouchers: voucher 5003 is dated 2010-01-04, the same as voucher 3.
    const QDate dato = start.addDays(v % 5000);
    db->exec(
        "INSERT INTO Devared (BedriftID, Type, Devared, FakturaNr, Betalt, Dato, Forfall, LevDato, KundeNr, Kunde, "
        "Adresse1, PostNr, Sted, BetalingsBet) VALUES (1, 'Faktura', 1, :nr, :betalt, :dato, :forfall, :dato, :knr, "
        ":kunde, 'Storgata 1', '0150', 'OSLO', 'Netto pr. 14 dg')",
        {{"nr", 1000 + v},
         {"betalt", v % 3 ? "Ja" : "Nei"},
         {"dato", dato},
         {"forfall", dato.addDays(14)},
         {"knr", QString::number(v % 700)},
         {"kunde", QString("Kunde %1").arg(v % 700)}});
    // Every line of this voucher is tied to the voucher's own FakturaID.
    const qint64 id = db->lastInsertId();
    for (int l = 0; l < linesPerVoucher; ++l)
      db->exec(
          "INSERT INTO Post (FakturaID, FakturaNr, VareNr, Beskrivelse, Antall, Enhet, Pris, Rabatt, RabattType, "
          "Mva, MvaProsent, SumUMva, MvaSum, VareSum) VALUES (:id, :nr, :vnr, 'Vare', 2, 'stk', 100, 0, '%', 25, 25, "
          "200, 50, 250)",
          {{"id", id}, {"nr", 1000 + v}, {"vnr", QString::number(l)}});
  }
  t.commit();
}

namespace {

QStringList schema(const QString& file) {
  QStringList out;
  // Lists the SQL of every schema object in name order, so two files compare equal only when their
  // schemas match.
  for (const auto& row : data::SqliteConnection::open(file)->query("SELECT sql FROM sqlite_master ORDER BY name").rows)
    out << row.value(0).toString();
  return out;
}

// The kept file, when it was made from the template's schema as it is now.
bool kept(const QString& file) {
  return QFileInfo::exists(file) && schema(file) == schema(QStringLiteral(TAVLUND_BIN_DIR "/Data2000.mdb"));
}

// Stores the file made under a temporary name as `file`, replacing an older one.
void keep(const QString& partial, const QString& file) {
  QFile::remove(file);
  // QFile::rename fails if the target exists, which is why the old file is removed first.
  if (!QFile::rename(partial, file)) throw data::DbError("cannot store the benchmark database");
}

}  // namespace

QString invoiceDatabaseWith(int vouchers) {
  const QString file = QStringLiteral(TAVLUND_BENCH_DATA "/Data2000-%1.mdb").arg(vouchers);
  if (kept(file)) return file;
  QDir().mkpath(QStringLiteral(TAVLUND_BENCH_DATA));
  const QString partial = file + QStringLiteral(".part");
  // A file that was interrupted mid-build would still have the full schema and pass kept, so it is
  // built under the ".part" name.
  makeInvoiceDatabase(TAVLUND_BIN_DIR "/Data2000.mdb", partial, vouchers, 5);
  // A company with a name: a start on it asks for none.
  data::SqliteConnection::open(partial)->exec("UPDATE Bedrift SET Navn = 'Benk AS' WHERE BedriftID = 1");
  keep(partial, file);
  return file;
}

// A database made once from the one of `vouchers` vouchers by `change`, kept as `name`.
QString derivedDatabase(int vouchers, const char* name, const std::function<void(data::Connection&)>& change) {
  const QString file = QStringLiteral(TAVLUND_BENCH_DATA "/Data2000-%1-%2.mdb").arg(vouchers).arg(name);
  // The base database is ensured, and rebuilt if stale, before the derived file is checked.
  const QString all = invoiceDatabaseWith(vouchers);
  if (kept(file)) return file;
  const QString partial = file + QStringLiteral(".part");
  // A leftover ".part" file would make the copy fail.
  QFile::remove(partial);
  if (!QFile::copy(all, partial)) throw data::DbError("cannot copy the benchmark database");
  change(*data::SqliteConnection::open(partial));
  keep(partial, file);
  return file;
}

QString paidInvoiceDatabaseWith(int vouchers) {
  return derivedDatabase(vouchers, "betalt", [](data::Connection& db) {
    db.exec("UPDATE Devared SET Betalt = 'Ja' WHERE Dato < date((SELECT max(Dato) FROM Devared), '-90 days')");
  });
}

QString variedLinesDatabaseWith(int vouchers) {
  return derivedDatabase(vouchers, "linjer", [](data::Connection& db) {
    data::Transaction t(db);
    db.exec("CREATE TEMP TABLE Katalog (Nr INTEGER PRIMARY KEY, VareNr TEXT, Beskrivelse TEXT, Enhet TEXT, Pris REAL)");
    const char* const slag[] = {"Rørkobling",    "Kobberrør 15 mm", "Blandebatteri", "Arbeid",     "Frakt",
                                "Sluttkontroll", "Pakning",         "Avløpsrør 110", "Varmekabel", "Termostat",
                                "Sikringsskap",  "Kabel 3x2,5",     "Stikkontakt",   "Lysbryter",  "Timepris svenn",
                                "Servicebil",    "Silikon",         "Fliselim",      "Membranduk", "Sluk"};
    const char* const enheter[] = {"stk", "m", "t", "pk", "sett"};
    for (int n = 0; n < 100; ++n)
      db.exec("INSERT INTO Katalog VALUES (:n, :varenr, :tekst, :enhet, :pris)",
              {{"n", n},
               {"varenr", QStringLiteral("%1-%2").arg(QChar(u'A' + n % 7)).arg(100 + n * 37 % 900)},
               {"tekst", n < 20 ? QString::fromUtf8(slag[n])
                                : QStringLiteral("%1, type %2").arg(QString::fromUtf8(slag[n % 20])).arg(n)},
               {"enhet", enheter[n * 3 % 5]},
               {"pris", (n * 7349 % 250000) / 100.0 + 9.9}});
    // Each voucher keeps 1 to 5 of its lines.
    db.exec("DELETE FROM Post WHERE (PostID - 1) % 5 > (FakturaID * 3) % 5");
    db.exec(
        "UPDATE Post SET (VareNr, Beskrivelse, Enhet, Pris) = (SELECT VareNr, Beskrivelse, Enhet, Pris FROM Katalog "
        "WHERE Nr = (Post.PostID * 7919) % 100), Antall = 1 + (PostID * 31) % 12, "
        "Rabatt = CASE WHEN PostID % 7 = 0 THEN 10 ELSE 0 END, MvaProsent = CASE WHEN PostID % 13 = 0 THEN 15 ELSE 25 "
        "END");
    // The statements must run in this order, because each total depends on the columns set before
    // it. For example, Pris 100, Antall 3 and Rabatt 10 give SumUMva 270, then MvaSum 67.5 at 25
    // %, then VareSum 337.5.
    db.exec("UPDATE Post SET SumUMva = round(Pris * Antall * (100 - Rabatt) / 100, 2)");
    db.exec("UPDATE Post SET Mva = MvaProsent, MvaSum = round(SumUMva * MvaProsent / 100, 2)");
    db.exec("UPDATE Post SET VareSum = SumUMva + MvaSum");
    // This runs last so that every eleventh line is left as a text line with all amounts set to
    // zero.
    db.exec(
        "UPDATE Post SET VareNr = '-1', Beskrivelse = 'Arbeidet er utført etter avtale, ordre ' || FakturaNr || '.', "
        "Antall = 0, Pris = 0, Enhet = NULL, Rabatt = 0, SumUMva = 0, MvaSum = 0, VareSum = 0 WHERE PostID % 11 = 0");
    t.commit();
  });
}

std::unique_ptr<data::SqliteConnection> makeTenYearDatabase(const QString& fileName) {
  makeInvoiceDatabase(TAVLUND_BIN_DIR "/Data2000.mdb", fileName, 50000, 5);
  auto db = OpenInvoiceDatabase(fileName);
  // Voucher dates are spread over 3,650 days starting in 2014. FakturaID 1 and FakturaID 3651 both
  // fall on 2014-01-01.
  db->exec("UPDATE Devared SET Dato = date('2014-01-01', '+' || ((FakturaID - 1) % 3650) || ' days')");
  // Due dates are recomputed here because the generated ones were based on the dates that were
  // just replaced.
  db->exec("UPDATE Devared SET Forfall = date(Dato, '+14 days')");
  return db;
}

void openCompany(data::Dataset& bedrift) {
  bedrift.setTableName("Bedrift", "BedriftID");
  bedrift.setFilter("BedriftID = 1");
  bedrift.setFiltered(true);
  bedrift.open();
}

bool startMainWindow(TfrmHoved& hoved) {
  machine::setProgramFileForTesting(TAVLUND_BIN_DIR "/devared");
  const QString folder = machine::xdgDataHome() + "/Grenvik_Tavlund_AS/Tavlund Devared";
  QDir().mkpath(folder);
  // The template replaces any earlier copy, but an existing Devared.INI is kept as it is.
  QFile::remove(folder + "/Data2000.mdb");
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", folder + "/Data2000.mdb");
  QFile::setPermissions(folder + "/Data2000.mdb", QFile::ReadOwner | QFile::WriteOwner);
  QFile::copy(TAVLUND_BIN_DIR "/Devared.INI", folder + "/Devared.INI");
  return hoved.FormCreate();
}

int run(int argc, char** argv, bool throwAwayUser) {
  // An offscreen platform is used only when the caller has not chosen a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (throwAwayUser)
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TAVLUND_MACHINE_ROOT"})
      qputenv(v, (home.path() + "/" + v).toUtf8());
  QApplication app(argc, argv);
  ui::ScriptedDialogService dialogs;
  std::optional<ui::ScopedDialogs> scope;
  if (throwAwayUser) scope.emplace(dialogs);
  // QApplication has already removed its own options from argc and argv, so Google Benchmark sees
  // only the remaining ones.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
