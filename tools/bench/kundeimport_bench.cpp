// Import of a customer file of 10,000 customers: by the menu command of the main window (from the
// chosen file to the message that says how many), and the import function alone, each alternately
// with plain C storing the same rows (stdio, iconv, SQLite's C API) on its own copy of the
// template. The aim: within twice plain C (`x_plainC`).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/links/KundeImport.h"
#include "platform/data/dataset.h"
#include "platform/machine/textcodec.h"
#include "platform/ui/scripted_dialogs.h"
#include "tools/bench/devared_fixture.h"
#include "tools/bench/paired_runs.h"
#include "tools/bench/plain_imports.h"

namespace {

// Count of rows written to the generated file, the count each import must return for a round to
// count, and the items reported per run.
constexpr int kKunder = 10000;

template <std::size_t N>
QString pick(std::mt19937& rng, const char* const (&from)[N]) {
  // The distribution is inclusive at both ends, so indices 0 to N-1 are equally likely, and N
  // comes from the array's type. A word listed more than once is weighted: `form` holds "AS" three
  // times of six, so half the company names drawn from it end in AS.
  return QString::fromUtf8(from[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)]);
}

// Inclusive at both ends, so for example `number(rng, 0, 9) < 6` holds in 6 of 10 draws.
int number(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// "Ås" for "ÅS": the places as a customer register writes them.
QString titleCase(const QString& upper) {
  // Everything is lowercased first, then the first letter and every letter after a space or hyphen
  // is raised, so "MO I RANA" gives "Mo I Rana" and "ÅS" gives "Ås".
  QString out = upper.toLower();
  for (qsizetype i = 0; i < out.size(); ++i)
    if (i == 0 || out[i - 1] == u' ' || out[i - 1] == u'-') out[i] = out[i].toUpper();
  return out;
}

QString emailPart(const QString& name) {
  // Lowercasing first means capital Æ, Ø, Å and É are caught by the replacements too, so "Ødegård"
  // gives "odegard" and "Sæther" gives "saether"; other letters pass through unchanged.
  QString out = name.toLower();
  out.replace(u'æ', QStringLiteral("ae")).replace(u'ø', u'o').replace(u'å', u'a').replace(u'é', u'e');
  out.replace(u' ', u'.');
  return out;
}

QString phone(std::mt19937& rng, int first) {
  // The digits of `first` are followed by seven random digits from 1000000 to 9999999, so that
  // part never starts with a zero; with first 4 and 1234567, d is "41234567".
  const QString d = QString::number(first) + QString::number(number(rng, 1000000, 9999999));
  // One of three layouts is chosen evenly: for "41234567", case 0 keeps "41234567", case 1 gives
  // "41 23 45 67" and the default gives "412 34 567".
  switch (number(rng, 0, 2)) {
    case 0: return d;
    case 1: return d.left(2) + u' ' + d.mid(2, 2) + u' ' + d.mid(4, 2) + u' ' + d.mid(6);
    default: return d.left(3) + u' ' + d.mid(3, 2) + u' ' + d.mid(5);
  }
}

// A field as a spreadsheet writes it: quoted when it holds a ";" or a quote, now and then anyway.
QString field(const QString& text, bool quote) {
  // Inner quotes are doubled inside the added outer quotes, so `Maler "Dahl" AS` is written as
  // `"Maler ""Dahl"" AS"`.
  if (!quote && !text.contains(u';') && !text.contains(u'"')) return text;
  return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// 10,000 customers as a customer's old program exports them (Windows-1252, CRLF): people and
// businesses with varied names, streets, the real postal codes and places, telephone numbers,
// e-mail, organisation numbers; empty fields and quoted ones among them.
QString kundefil(const QString& dir) {
  static const char* const fornavn[] = {
      "Ola",    "Kari", "Per",     "Anne",   "Lars",     "Ingrid",   "Knut",   "Marit", "Bjørn",     "Solveig",
      "Håkon",  "Åse",  "Øystein", "Sigrid", "Torbjørn", "Ragnhild", "Eirik",  "Liv",   "Magnus",    "Hanne",
      "Jørgen", "Tone", "Espen",   "Berit",  "Geir",     "Randi",    "Trond",  "Gro",   "Svein",     "Astrid",
      "Nora",   "Emil", "Sofie",   "Jakob",  "Thea",     "Mohammed", "Fatima", "Piotr", "Agnieszka", "René"};
  static const char* const etternavn[] = {
      "Hansen",      "Johansen", "Olsen",     "Larsen",    "Andersen", "Pedersen", "Nilsen",   "Kristiansen",
      "Jensen",      "Karlsen",  "Johnsen",   "Pettersen", "Eriksen",  "Berg",     "Haugen",   "Hagen",
      "Johannessen", "Dahl",     "Jørgensen", "Halvorsen", "Lund",     "Sørensen", "Moen",     "Gundersen",
      "Strand",      "Solberg",  "Eide",      "Bakken",    "Lie",      "Nygård",   "Sæther",   "Aas",
      "Myhre",       "Haugland", "Rønning",   "Næss",      "Vik",      "Ødegård",  "Strøm",    "Myklebust",
      "Bøe",         "Aune",     "Tveit",     "Brekke",    "Nguyen",   "Ali",      "Kowalski", "Birkeland",
      "Gulbrandsen", "Ruud"};
  static const char* const fag[] = {"Rørlegger",   "Elektro",   "Bygg",         "Maler",         "Snekkerverksted",
                                    "Transport",   "Regnskap",  "Eiendom",      "Tak og Fasade", "Blikkenslager",
                                    "Ventilasjon", "Murmester", "Gartneri",     "Bilverksted",   "Frisør",
                                    "Byggservice", "Graving",   "Kjøleteknikk", "Flis og Bad",   "Låsesmed"};
  static const char* const form[] = {"AS", "AS", "AS", "ANS", "DA", "Enk."};
  static const char* const gate[] = {"Storgata",
                                     "Kirkegata",
                                     "Skolegata",
                                     "Parkveien",
                                     "Fjordveien",
                                     "Industriveien",
                                     "Bjørkeveien",
                                     "Granveien",
                                     "Sjøgata",
                                     "Strandgata",
                                     "Kongens gate",
                                     "Dronningens gate",
                                     "Øvre Slottsgate",
                                     "Nedre Storgate",
                                     "Solbakken",
                                     "Åsveien",
                                     "Furuveien",
                                     "Løkkeveien",
                                     "Stasjonsveien",
                                     "Bekkeveien",
                                     "Markveien",
                                     "Trondheimsveien",
                                     "Thorvald Meyers gate",
                                     "Ringveien"};
  // Entries that end in a space get a number from 1 to 999 appended below; the others stand alone.
  static const char* const adresse2[] = {"Postboks ", "c/o ", "2. etasje", "Inngang fra gården", "Bygg "};
  static const char* const domene[] = {"online.no",   "gmail.com", "hotmail.com",
                                       "outlook.com", "live.no",   "broadpark.no"};

  // The delivered postal codes and places.
  QStringList steder;
  // Only lines with at least two tab-separated columns that do not start with '#' are kept. Each
  // entry already holds "PostNr;Sted", so one list element fills two fields of a row. That is how
  // the ten entries of `felt` make the eleven fields the plain importer expects.
  for (const QString& line : machine::readTextLines(TAVLUND_BIN_DIR "/Postnummer.txt")) {
    const QStringList parts = line.split(u'\t');
    if (parts.size() >= 2 && !line.startsWith(u'#')) steder << parts[0] + u';' + titleCase(parts[1]);
  }

  // A fixed seed gives the same customers on every run, so both sides import identical input.
  std::mt19937 rng(2007);
  QString text;
  // Numbers start above 10000 and rise by 1 to 3 per customer, so they are unique and ascending:
  // the first is 10001 to 10003, and the last is at most 40000.
  int kundeNr = 10000;
  for (int i = 0; i < kKunder; ++i) {
    kundeNr += number(rng, 1, 3);
    const QString fornavn1 = pick(rng, fornavn), etternavn1 = pick(rng, etternavn);
    const bool bedrift = number(rng, 0, 9) < 6;
    QString navn, epost;
    if (bedrift) {
      // Case 2 puts "; " inside the name and the default case puts quotes in it, so field() has to
      // quote both. For example, `Dahl & Sønn; Maler` is written as `"Dahl & Sønn; Maler"`.
      switch (number(rng, 0, 3)) {
        case 0: navn = etternavn1 + u' ' + pick(rng, fag) + u' ' + pick(rng, form); break;
        case 1: navn = pick(rng, fag) + u' ' + etternavn1 + u' ' + pick(rng, form); break;
        case 2: navn = etternavn1 + QStringLiteral(" & Sønn; ") + pick(rng, fag); break;
        default: navn = pick(rng, fag) + QStringLiteral(" \"") + etternavn1 + QStringLiteral("\" ") + pick(rng, form);
      }
      epost = QStringLiteral("post@") + emailPart(etternavn1) + QStringLiteral(".no");
    } else {
      // People are written as "First Last" or "Last, First" evenly, and one in four (a draw of 0
      // out of 0 to 3) has no e-mail.
      navn = number(rng, 0, 1) ? fornavn1 + u' ' + etternavn1 : etternavn1 + QStringLiteral(", ") + fornavn1;
      epost =
          number(rng, 0, 3) ? emailPart(fornavn1) + u'.' + emailPart(etternavn1) + u'@' + pick(rng, domene) : QString();
    }
    QString adr2;
    // One customer in ten gets a second address line.
    if (number(rng, 0, 9) == 0) {
      adr2 = pick(rng, adresse2);
      if (adr2.endsWith(u' ')) adr2 += QString::number(number(rng, 1, 999));
    }
    // The order must match the Kunde columns of the plain INSERT. Names are quoted anyway one time
    // in 20, "B" follows the house number one time in 6, fax goes to one company in 4, a
    // nine-digit organisation number to every company, and a mobile number starting with 4 or 9 to
    // four customers in 5.
    const QStringList felt = {
        QString::number(kundeNr),
        field(navn, number(rng, 0, 19) == 0),
        pick(rng, gate) + u' ' + QString::number(number(rng, 1, 160)) +
            (number(rng, 0, 5) ? QString() : QStringLiteral("B")),
        adr2,
        steder[number(rng, 0, int(steder.size()) - 1)],  // PostNr;Sted
        phone(rng, number(rng, 2, 7) * 10 + number(rng, 1, 9)),
        bedrift && number(rng, 0, 3) == 0 ? phone(rng, number(rng, 2, 7) * 10 + number(rng, 1, 9)) : QString(),
        epost,
        bedrift ? QString::number(number(rng, 810000000, 999999999)) : QString(),
        number(rng, 0, 4) ? phone(rng, number(rng, 0, 1) ? 4 : 9) : QString()};
    // CRLF ends each line, as a Windows export does; the plain reader accepts CR, LF or CRLF.
    text += felt.join(u';') + QStringLiteral("\r\n");
  }
  const QString file = dir + "/kunder.txt";
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  // The Latin-1 bytes of these letters match Windows-1252, the encoding the plain reader converts
  // from.
  f.write(text.toLatin1());
  return file;
}

// A copy of the template in `dir` for the yardstick, opened through SQLite's C API.
struct PlainDatabase {
  // Owned by this object and closed in the destructor.
  sqlite3* db = nullptr;
  explicit PlainDatabase(const QString& dir) {
    const QString file = dir + "/plain.mdb";
    // Each PlainDatabase starts from a fresh copy of the template, kept apart from the database
    // our import writes to.
    QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // Opened without SQLITE_OPEN_CREATE, so the file must be the copy made above.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  }
  ~PlainDatabase() { sqlite3_close(db); }
  // Results and errors are ignored.
  void exec(const char* sql) const { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// The stored customers as one text (null apart from empty), to see that both stored the same.
constexpr const char* kKunderSomTekst =
    "SELECT group_concat(r, char(10)) FROM (SELECT BedriftID || '|' || quote(KundeNr) || quote(Kunde) || "
    "quote(Adresse1) || quote(Adresse2) || quote(PostNr) || quote(Sted) || quote(Telefon) || quote(Faks) || "
    "quote(Email) || quote(OrgNummer) || quote(Mobil) AS r FROM Kunde ORDER BY KundeID)";

void pairedWithPlainC(benchmark::State& state, const QString& dir, const QString& fil, const std::function<int()>& ours,
                      data::Connection& oursDb) {
  PlainDatabase plain(dir);
  const QByteArray path = fil.toLocal8Bit();
  // Once a round returns anything but kKunder, this stays false, because `&& allStored` keeps the
  // earlier failure.
  bool allStored = true;
  bench::runPaired(
      state, [&] { allStored = ours() == kKunder && allStored; },
      {{"plainC", [&] { allStored = plain_kundeimport(plain.db, path.constData(), 1) == kKunder && allStored; },
        [&] { plain.exec("DELETE FROM Kunde"); }}},
      [&] { oursDb.exec(QStringLiteral("DELETE FROM Kunde")); });
  // Rows are compared only when every round of both sides stored every customer.
  if (!allStored) return state.SkipWithError("not every customer was stored");
  // Within a round runPaired runs ours before the yardstick, so after the last round both tables
  // hold the rows of one import each, and these can be compared.
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(plain.db, kKunderSomTekst, -1, &st, nullptr);
  const QString theirs = sqlite3_step(st) == SQLITE_ROW
                             ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                             : QString();
  sqlite3_finalize(st);
  // An empty result gives an empty text, which matches only if the plain side also returned no
  // row.
  if (oursDb.query(QString::fromLatin1(kKunderSomTekst)).rows.value(0).value(0).toString() != theirs)
    state.SkipWithError("plain C stored other rows");
  // Throughput is counted per round, as kKunder customers.
  state.SetItemsProcessed(kKunder);
}

}  // namespace

// The menu command, from the chosen file to its message.
static void BM_KundeImportMenu(benchmark::State& state) {
  // The directory and everything generated in it are removed when the benchmark returns; the file
  // is built before any timing starts.
  QTemporaryDir dir;
  const QString fil = kundefil(dir.path());
  TfrmHoved hoved;
  if (!bench::startMainWindow(hoved)) return state.SkipWithError("start-up failed");
  // A reference dynamic_cast throws std::bad_cast when the dialog service is not the scripted one.
  auto& dialogs = dynamic_cast<ui::ScriptedDialogService&>(ui::dialogs());
  QAction* import = hoved.findChild<QAction*>("mnuKundeImport");
  // The expected closing message for kKunder customers; the menu round counts only when the last
  // dialog text equals it.
  const QString ferdig = kundeimport::Oppsummering(kKunder);
  pairedWithPlainC(
      state, dir.path(), fil,
      [&] {
        // The generated file is queued for the scripted dialogs before the command runs.
        dialogs.queueFile(fil);
        import->trigger();
        // A different message, such as another count or an error, gives 0 and clears allStored.
        return dialogs.lastText() == ferdig ? kKunder : 0;
      },
      *hoved.connection());
}
// runPaired needs these settings: one iteration with manual time, which is set to the median of
// our rounds.
BENCHMARK(BM_KundeImportMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The file read and the customers appended to the open table.
static void BM_KundeImport(benchmark::State& state) {
  QTemporaryDir dir;
  const QString fil = kundefil(dir.path());
  // Our side has its own copy, next to the plain.mdb that pairedWithPlainC creates in the same
  // directory.
  const QString db = dir.path() + "/Data2000.mdb";
  QFile::copy(TAVLUND_BIN_DIR "/Data2000.mdb", db);
  QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
  auto connection = OpenInvoiceDatabase(db);
  // The dataset is opened on Kunde once and reused in every round, while the DELETE run before
  // each round empties the table under it.
  data::Dataset tblKunder(connection.get());
  tblKunder.setTableName(QStringLiteral("Kunde"));
  tblKunder.open();
  pairedWithPlainC(
      state, dir.path(), fil,
      [&] { return kundeimport::ImporterKunder(tblKunder, machine::readTextLines(fil), 1).value_or(0); }, *connection);
}
BENCHMARK(BM_KundeImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run(argc, argv, true); }
