// Lines imported into the voucher the invoice window shows, by the main window's menu commands:
// a material list of the calculation program (a text file) and a price quote of Tavlund Prisverk 2
// (its database on the SQL Server stand-in), each at 1,600 and 6,400 lines, beside the same rows
// read and stored through plain C over SQLite (stdio, one transaction, one prepared INSERT).
// The aims: within twice plain C, and four times the lines within 4.5 times the time.
//
// Ours is timed from the command to the window painted again: the list from the menu command (the
// file dialog answers at once), the quote from the click on "Ok" in its project window (its opening
// and the connection to the stand-in come before, and are reported apart as `menu_ms`).
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/registry.h"
#include "platform/machine/roots.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "tools/bench/devared_fixture.h"
#include "tools/bench/paired_runs.h"

#include <sqlite3.h>

namespace {

// ---- Realistic lines: a plumber's and electrician's goods, their units, quantities and prices ----

struct Linje {
  QString tekst, enhet;
  double antall, pris;
};

const char* const kVarer[] = {
    "Kobberrør",
    "Pressfitting bend 90°",
    "Muffe",
    "T-stykke",
    "Kuleventil",
    "Gulvsluk",
    "Klemring",
    "Varmekabel",
    "Rørisolasjon",
    "Stoppekran",
    "Servantbatteri",
    "Dusjarmatur",
    "Avløpsrør PP",
    "Overgang",
    "Fordelerskap",
    "PEX-rør i rør",
    "Veggboks",
    "Kabelkanal",
    "Stikkontakt",
    "Koblingsboks",
    "Jordfeilbryter",
    "Installasjonskabel",
    "Sikring",
    "LED-downlight",
    "Varmtvannsbereder",
    "Membran våtrom",
    "Smøremembran",
    "Flislim",
    "Fugemasse",
    "Silikon sanitær",
    "Sluttmontering",
    "Arbeid rørlegger",
    "Arbeid elektriker",
    "Kjøring",
    "Avfallshåndtering",
};
const char* const kDetaljer[] = {
    "15 mm",
    "22 mm",
    "28 mm, forsinket",
    "110 mm m/ klemring",
    "1/2\" innv. gjenge",
    "3/4\"",
    "hvit",
    "krom, m/ bunnventil",
    "10 W/m, 120 m",
    "PN 10",
    "2x1,5 mm² PFSP",
    "3G2,5 mm²",
    "30 mA 2-polet",
    "16 A C-kar.",
    "200 l, 3 kW",
    "grå, 15 kg",
    "5 l spann",
    "innfelt, IP44",
    "selvklebende 2 m lengde",
    "for betongdekke",
};
const char* const kEnheter[] = {"stk", "m", "m2", "pk", "rull", "sett", "t", "kg", "l", "km"};

// The i-th line of a list of n: a few texts long enough to wrap in the grid's description column.
Linje linje(int i) {
  const unsigned h = unsigned(i) * 2654435761u;
  Linje l;
  l.tekst = QString::fromUtf8(kVarer[h % std::size(kVarer)]) + u' ' +
            QString::fromUtf8(kDetaljer[(h >> 8) % std::size(kDetaljer)]);
  if ((h >> 16) % 11 == 0)
    l.tekst +=
        QStringLiteral(", levert og montert etter avtale, inkl. tilpasning på stedet og bortkjøring av emballasje");
  l.enhet = QString::fromLatin1(kEnheter[(h >> 4) % std::size(kEnheter)]);
  const int a = int((h >> 12) % 400);
  l.antall = a < 300 ? 1 + a % 24 : (a % 97) * 0.25 + 0.5;  // mostly whole, some metres and hours
  l.pris = double((h >> 6) % 250000 + 350) / 100;           // kr 3,50 to 2 503,49
  return l;
}

QString komma(double v) { return QString::number(v, 'f', 2).replace(u'.', u','); }

// The calculation program's list: two heading lines, the items, a closing line, Windows-1252.
QString skrivMaterialliste(const QString& dir, int n) {
  const QString file = dir + QStringLiteral("/liste-%1.tlm").arg(n);
  QString text = QStringLiteral("TL Kalk materialliste\r\nProsjekt 2291 Bad og vaskerom, Storgata 12\r\n");
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const Linje l = linje(i);
    text += l.tekst + u';' + komma(l.antall) + u';' + l.enhet + QStringLiteral("      ;") + komma(l.pris) +
            QStringLiteral(";\r\n");
    sum += l.antall * l.pris;
  }
  text += QStringLiteral("Sum;") + komma(sum) + QStringLiteral(";\r\n");
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(text.toLatin1()) < 0) qFatal("cannot write %s", qPrintable(file));
  return file;
}

// ---- The main window on a copy of the 50,000-voucher database, Prisverk 2 installed ----

constexpr const char* kInstans = "TAVLUND";
constexpr const char* kPrisverkDb = "TLKalk2";

struct Program {
  QString dataFile, prisverkFile, dir;
  std::unique_ptr<TfrmHoved> hoved;
  QHash<int, QString> lister;  // lines -> material list
  QHash<int, int> prosjekter;  // lines -> project whose quote has them
  int nesteFaktura = 900000;

  Program() {
    machine::setProgramFileForTesting(TAVLUND_BIN_DIR "/devared");
    dir = qEnvironmentVariable("HOME");
    QDir().mkpath(dir);
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/Grenvik_Tavlund_AS/Tavlund Devared";
    QDir().mkpath(folder);
    dataFile = folder + "/Data2000.mdb";
    QFile::copy(bench::invoiceDatabaseWith(50000), dataFile);
    QFile::setPermissions(dataFile, QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(TAVLUND_BIN_DIR "/Devared.INI", folder + "/Devared.INI");
    installerPrisverk();
    for (const int n : {1600, 6400}) {
      lister.insert(n, skrivMaterialliste(dir, n));
      prosjekter.insert(n, leggInnTilbud(n));
    }
    hoved = std::make_unique<TfrmHoved>();
    if (!hoved->FormCreate()) qFatal("the main window did not start");
    hoved->show();
    QCoreApplication::processEvents();
    if (!hoved->fakturaVindu()) qFatal("no invoice window");
  }

  void installerPrisverk() {
    const QString root = qEnvironmentVariable("TAVLUND_MACHINE_ROOT");
    mssql::createInstance(kInstans, "Lur4pis!");
    mssql::createDatabase(kInstans, kPrisverkDb);
    mssql::execScript(kInstans, kPrisverkDb, QStringLiteral(R"(
      CREATE TABLE Prosjekter (id_prosjekt int IDENTITY(1,1) NOT NULL PRIMARY KEY, prosjektnummer varchar(20) NULL,
        prosjektnavn varchar(100) NULL, Firmanavn varchar(100) NULL)
      GO
      CREATE TABLE pristilbud (id_pristilbud int IDENTITY(1,1) NOT NULL PRIMARY KEY, id_prosjekt int NULL,
        Kundenavn varchar(100) NULL, KundeAdresse varchar(100) NULL, KundePostNr varchar(10) NULL,
        KundePoststed varchar(50) NULL, VarRef varchar(50) NULL, DeresRef varchar(50) NULL, MvaSats float NULL)
      GO
      CREATE TABLE pristilbud_detaljer (id_detalj int IDENTITY(1,1) NOT NULL PRIMARY KEY, id_pristilbud int NULL,
        varetekst varchar(255) NULL, pris float NULL)
    )"));
    prisverkFile = mssql::databaseFile(kInstans, kPrisverkDb);
    const QString installDir = root + "/Tavlund Prisverk 2";
    QDir().mkpath(installDir);
    QFile ini(installDir + "/tlkalk.ini");
    if (!ini.open(QIODevice::WriteOnly)) qFatal("cannot write tlkalk.ini");
    ini.write("[db]\ndatasrc=(local)\\TAVLUND\ndatabase=TLKalk2\nuid=sa\npwd=Lur4pis!\nwinlogon=0\n");
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    reg.openKey(QStringLiteral("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"), true);
    reg.writeString(QStringLiteral("TLPrisverk2_InstallDir"), installDir);
  }

  int leggInnTilbud(int n) {
    auto db = mssql::openAdminConnection(kInstans, kPrisverkDb);
    db->beginTransaction();
    db->exec("INSERT INTO Prosjekter (prosjektnummer, prosjektnavn, Firmanavn) VALUES (@n, @a, @f)",
             {{"n", QStringLiteral("P-%1").arg(n)}, {"a", "Rehabilitering bad og kjøkken"}, {"f", "Grenvik Rør AS"}});
    const qint64 prosjekt = db->lastInsertId();
    db->exec(
        "INSERT INTO pristilbud (id_prosjekt, Kundenavn, KundeAdresse, KundePostNr, KundePoststed, VarRef, DeresRef,"
        " MvaSats) VALUES (@p, 'Borettslaget Solsiden', 'Solveien 14', '5003', 'Bergen', 'Ole Grenvik',"
        " 'Kari Nordmann', 25)",
        {{"p", prosjekt}});
    const qint64 tilbud = db->lastInsertId();
    for (int i = 0; i < n; ++i) {
      const Linje l = linje(i);
      db->exec("INSERT INTO pristilbud_detaljer (id_pristilbud, varetekst, pris) VALUES (@t, @v, @p)",
               {{"t", tilbud}, {"v", l.tekst}, {"p", std::round(l.antall * l.pris * 100) / 100}});
    }
    db->commit();
    return int(prosjekt);
  }

  // A new empty voucher of the company, shown in the invoice window.
  int nyttBilag() {
    const int id = ++nesteFaktura;
    hoved->connection()->exec(
        "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, Betalt, Kunde)"
        " VALUES (:id, 1, 'Devared', 1, :id, '2026-12-01', '2026-12-15', 'Nei', 'Borettslaget Solsiden')",
        {{"id", id}});
    hoved->fakturaVindu()->VisBilag(id);
    QCoreApplication::processEvents();
    return id;
  }

  QAction* action(const char* name) const { return hoved->findChild<QAction*>(name); }

  void sjekk(int fakturaId, int n) const {
    const auto rs = hoved->connection()->query("SELECT count(*) FROM Post WHERE FakturaID = :f", {{"f", fakturaId}});
    if (rs.rows.value(0).value(0).toInt() != n) qFatal("voucher %d: not %d lines stored", fakturaId, n);
    if (hoved->fakturaVindu()->linjer()->rowCount() != n) qFatal("voucher %d: not %d lines shown", fakturaId, n);
  }

  // The material-list command on a new voucher; seconds.
  double materialliste(int n) {
    const int id = nyttBilag();
    static_cast<ui::ScriptedDialogService&>(ui::dialogs()).queueFile(lister.value(n));
    QElapsedTimer t;
    t.start();
    action("mnuMateriallistempriser")->trigger();
    QCoreApplication::processEvents();
    const double s = double(t.nsecsElapsed()) / 1e9;
    sjekk(id, n);
    return s;
  }

  // The Prisverk 2 command on a new voucher, the project chosen and "Ok" clicked; seconds from the
  // click, and of the whole command in `menu`.
  double pristilbud(int n, double* menu) {
    const int id = nyttBilag();
    const int prosjekt = prosjekter.value(n);
    QElapsedTimer hele, fraOk;
    struct Velger : QObject {
      int prosjekt;
      QElapsedTimer* fraOk;
      bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->inherits("TfrmImportFraPrisverk2"))
          QTimer::singleShot(0, dialog, [this, dialog] {
            auto* view = dialog->findChild<QTableView*>("grdProsjekter");
            auto* model = view->model();
            for (int r = 0; r < model->rowCount(); ++r)
              if (model->index(r, 0).data().toInt() == prosjekt) view->setCurrentIndex(model->index(r, 1));
            fraOk->start();
            dialog->findChild<QPushButton*>("btOk")->click();
          });
        return false;
      }
    } velger;
    velger.prosjekt = prosjekt;
    velger.fraOk = &fraOk;
    qApp->installEventFilter(&velger);
    hele.start();
    action("mnuPristilbudFraPrisverk2")->trigger();
    QCoreApplication::processEvents();
    const double s = double(fraOk.nsecsElapsed()) / 1e9;
    *menu = double(hele.nsecsElapsed()) / 1e9;
    qApp->removeEventFilter(&velger);
    sjekk(id, n);
    return s;
  }
};

// Never destroyed: its windows would outlive the application, which ends before static objects do.
Program& program() {
  static Program* p = new Program;
  return *p;
}

// ---- Plain C over SQLite: the same rows read and stored, no Qt, no project code ----

struct Cdb {
  sqlite3* db = nullptr;
  explicit Cdb(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(db, 5000);
  }
  ~Cdb() { sqlite3_close(db); }
  void exec(const char* sql) const {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
      std::abort();
    }
  }
  sqlite3_stmt* prepare(const char* sql) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
      std::abort();
    }
    return st;
  }
};

const char* const kInsertC =
    "INSERT INTO Post (FakturaID, Beskrivelse, Antall, Enhet, Pris, MvaType, Mva, MvaProsent, SumUMva, MvaSum,"
    " VareSum) VALUES (?, ?, ?, ?, ?, '3', ?, ?, ?, ?, ?)";

double toDesimaler(double x) { return std::nearbyint(x / 0.01) * 0.01; }

// Latin-1 to UTF-8 (the list's letters are all below 0x100).
void tilUtf8(const char* s, std::size_t n, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out->push_back(char(c));
    } else {
      out->push_back(char(0xC0 | (c >> 6)));
      out->push_back(char(0x80 | (c & 0x3F)));
    }
  }
}

// Leading and trailing blanks off [*b, *e).
void trim(const char** b, const char** e) {
  while (*b < *e && static_cast<unsigned char>(**b) <= ' ') ++*b;
  while (*e > *b && static_cast<unsigned char>((*e)[-1]) <= ' ') --*e;
}

double tallC(const char* b, const char* e) {
  char buf[64];
  std::size_t n = std::size_t(e - b) < sizeof buf - 1 ? std::size_t(e - b) : sizeof buf - 1;
  std::memcpy(buf, b, n);
  buf[n] = 0;
  for (char* p = buf; *p; ++p)
    if (*p == ',') *p = '.';
  return toDesimaler(std::strtod(buf, nullptr));
}

// The list read with stdio, the middle lines parsed and stored.
void materiallisteC(const Cdb& c, const std::string& file, int fakturaId) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) std::abort();
  std::vector<std::string> lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) {
    std::size_t n = std::strlen(buf);
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) --n;
    lines.emplace_back(buf, n);
  }
  std::fclose(f);
  c.exec("BEGIN");
  sqlite3_stmt* st = c.prepare(kInsertC);
  std::string tekst, enhet;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const char* p = lines[i].data();
    const char* end = p + lines[i].size();
    const char *fb[4], *fe[4];
    for (int k = 0; k < 4; ++k) {
      const char* semi = static_cast<const char*>(std::memchr(p, ';', std::size_t(end - p)));
      if (!semi) std::abort();
      fb[k] = p;
      fe[k] = semi;
      p = semi + 1;
    }
    for (int k = 0; k < 4; ++k) trim(&fb[k], &fe[k]);
    fe[2] = fe[2] - fb[2] > 6 ? fe[2] - 6 : fb[2];
    trim(&fb[2], &fe[2]);
    const double antall = tallC(fb[1], fe[1]), pris = tallC(fb[3], fe[3]);
    const double sum = toDesimaler(antall * pris), mva = toDesimaler(sum * 24 * 0.01);
    tilUtf8(fb[0], std::size_t(fe[0] - fb[0]), &tekst);
    tilUtf8(fb[2], std::size_t(fe[2] - fb[2]), &enhet);
    sqlite3_bind_int(st, 1, fakturaId);
    sqlite3_bind_text(st, 2, tekst.data(), int(tekst.size()), SQLITE_STATIC);
    sqlite3_bind_double(st, 3, antall);
    sqlite3_bind_text(st, 4, enhet.data(), int(enhet.size()), SQLITE_STATIC);
    sqlite3_bind_double(st, 5, pris);
    sqlite3_bind_double(st, 6, 24);
    sqlite3_bind_double(st, 7, 24);
    sqlite3_bind_double(st, 8, sum);
    sqlite3_bind_double(st, 9, mva);
    sqlite3_bind_double(st, 10, sum + mva);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  c.exec("COMMIT");
}

// The project's first quote read from its database file, its lines stored.
void pristilbudC(const Cdb& c, const Cdb& prisverk, int prosjekt, int fakturaId) {
  sqlite3_stmt* q = prisverk.prepare("SELECT id_pristilbud, MvaSats FROM pristilbud WHERE id_prosjekt = ?");
  sqlite3_bind_int(q, 1, prosjekt);
  if (sqlite3_step(q) != SQLITE_ROW) std::abort();
  const int tilbud = sqlite3_column_int(q, 0);
  const double sats = sqlite3_column_double(q, 1);
  sqlite3_finalize(q);
  sqlite3_stmt* l = prisverk.prepare("SELECT varetekst, pris FROM pristilbud_detaljer WHERE id_pristilbud = ?");
  sqlite3_bind_int(l, 1, tilbud);
  c.exec("BEGIN");
  sqlite3_stmt* st = c.prepare(kInsertC);
  while (sqlite3_step(l) == SQLITE_ROW) {
    const double pris = sqlite3_column_double(l, 1), mva = pris * sats * 0.01;
    sqlite3_bind_int(st, 1, fakturaId);
    sqlite3_bind_text(st, 2, reinterpret_cast<const char*>(sqlite3_column_text(l, 0)), sqlite3_column_bytes(l, 0),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, 1);
    sqlite3_bind_null(st, 4);
    sqlite3_bind_double(st, 5, pris);
    sqlite3_bind_double(st, 6, sats);
    sqlite3_bind_double(st, 7, sats);
    sqlite3_bind_double(st, 8, pris);
    sqlite3_bind_double(st, 9, mva);
    sqlite3_bind_double(st, 10, pris + mva);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_finalize(l);
  c.exec("COMMIT");
}

// A B A B at both sizes: ours and plain C at 1,600, then at 6,400, one warm-up round and PAIRS.
// `ours(n, &extra)` and `c(n)` answer seconds; the new voucher each needs is made untimed.
template <class Ours, class C>
void paired(benchmark::State& state, Ours ours, C c) {
  for (auto _ : state) {
    std::vector<double> o1, c1, o4, c4, r1, r4, g, extra1, extra4;
    for (int round = 0; round <= bench::pairs(); ++round) {
      double e1 = 0, e4 = 0;
      const double a = ours(1600, &e1), b = c(1600), x = ours(6400, &e4), y = c(6400);
      if (round == 0) continue;
      o1.push_back(a), c1.push_back(b), o4.push_back(x), c4.push_back(y);
      r1.push_back(a / b), r4.push_back(x / y), g.push_back(x / a);
      extra1.push_back(e1), extra4.push_back(e4);
    }
    state.SetIterationTime(bench::median(o1));
    state.counters["ours_1600_ms"] = bench::median(o1) * 1e3;
    state.counters["plainC_1600_ms"] = bench::median(c1) * 1e3;
    state.counters["x_plainC_1600"] = bench::median(r1);
    state.counters["ours_6400_ms"] = bench::median(o4) * 1e3;
    state.counters["plainC_6400_ms"] = bench::median(c4) * 1e3;
    state.counters["x_plainC_6400"] = bench::median(r4);
    state.counters["growth_6400_1600"] = bench::median(g);
    if (bench::median(extra1) > 0) {
      state.counters["menu_1600_ms"] = bench::median(extra1) * 1e3;
      state.counters["menu_6400_ms"] = bench::median(extra4) * 1e3;
    }
  }
}

void BM_Materialliste(benchmark::State& state) {
  Program& p = program();
  const Cdb c(p.dataFile.toStdString());
  paired(
      state, [&](int n, double*) { return p.materialliste(n); },
      [&](int n) {
        const int id = p.nyttBilag();
        QElapsedTimer t;
        t.start();
        materiallisteC(c, p.lister.value(n).toStdString(), id);
        return double(t.nsecsElapsed()) / 1e9;
      });
}
BENCHMARK(BM_Materialliste)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PristilbudPrisverk2(benchmark::State& state) {
  Program& p = program();
  const Cdb c(p.dataFile.toStdString());
  const Cdb prisverk(p.prisverkFile.toStdString());
  paired(
      state, [&](int n, double* menu) { return p.pristilbud(n, menu); },
      [&](int n) {
        const int id = p.nyttBilag();
        QElapsedTimer t;
        t.start();
        pristilbudC(c, prisverk, p.prosjekter.value(n), id);
        return double(t.nsecsElapsed()) / 1e9;
      });
}
BENCHMARK(BM_PristilbudPrisverk2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
