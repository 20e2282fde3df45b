/*
 * Generates the benchmark data from seeded draws, so the same calls give the same bytes.
 * NorwegianText draws skewed words, numbers and dates from a Mersenne Twister. The builders feed
 * those draws into three things: a SQLite quote table, an invoice database copied from a template
 * and then rewritten row by row through a custom SQL function, and a tree of letters, PDF-like,
 * office-like and JPEG files. quoteDatabase and devaredTree wrap the builders in madeOnce, which
 * builds into a side path and then renames it, so a finished result is reused and an interrupted
 * one is rebuilt.
 */
#include "tools/bench/backup_bench_data.h"

#include <sqlite3.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "platform/data/sqlite_connection.h"
#include "platform/data/transaction.h"
#include "tools/bench/devared_fixture.h"

namespace bench {
namespace {

// Each list must hold exactly N entries; with fewer, std::array fills the rest with null pointers
// that pick could return.
template <std::size_t N>
using Words = std::array<const char*, N>;

// Order matters in every list: pick favours low indexes, so the first entries here come up far
// more often than the last.
constexpr Words<64> kProducts = {
    "Kobberrør",  "Rør",         "Bøy",       "Muffe",          "Overgang",     "Stoppekran",     "Blandebatteri",
    "Servant",    "Toalett",     "Sluk",      "Membran",        "Flis",         "Fliselim",       "Fugemasse",
    "Gipsplate",  "Sponplate",   "Lekt",      "Bjelke",         "Stender",      "Isolasjon",      "Dampsperre",
    "Vindsperre", "Takstein",    "Takrenne",  "Nedløp",         "Beslag",       "Skrue",          "Spiker",
    "Vinkel",     "Hengsel",     "Dør",       "Vindu",          "Karm",         "List",           "Gerikt",
    "Terskel",    "Parkett",     "Laminat",   "Maling",         "Sparkel",      "Grunning",       "Beis",
    "Kabel",      "Stikkontakt", "Bryter",    "Sikring",        "Koblingsboks", "Varmekabel",     "Termostat",
    "Varmepumpe", "Radiator",    "Ventil",    "Rørisolasjon",   "Pakning",      "Silikon",        "Avløpsrør",
    "Grenrør",    "Stakeluke",   "Vannmåler", "Trykkreduksjon", "Bereder",      "Ekspansjonskar", "Brannmur",
    "Arbeid"};
constexpr Words<32> kQualities = {
    "forsinket",     "rustfri",       "hvit",      "grå",      "sort",     "galvanisert", "impregnert",
    "høvlet",        "ubehandlet",    "lakkert",   "kobber",   "PEX",      "PP",          "PVC",
    "messing",       "eik",           "furu",      "gran",     "matt",     "blank",       "brannhemmende",
    "fuktbestandig", "lydisolerende", "innvendig", "utvendig", "standard", "forsterket",  "fleksibel",
    "kompakt",       "dobbel",        "enkel",     "justerbar"};
constexpr Words<24> kWork = {"inkl. montering",
                             "levert byggeplass",
                             "etter regning",
                             "demontering av gammel",
                             "tilpasning på stedet",
                             "inkl. frakt",
                             "uten montering",
                             "ferdig tilkoblet",
                             "jfr. tegning",
                             "kjøring og rigg",
                             "etter avtale",
                             "med tetting",
                             "inkl. bortkjøring",
                             "bad 1. etasje",
                             "kjøkken",
                             "vaskerom",
                             "kjeller",
                             "loft",
                             "garasje",
                             "yttervegg",
                             "innervegg",
                             "tak",
                             "gulv på grunn",
                             "trapperom"};
constexpr Words<12> kUnits = {"stk", "m", "m2", "t", "pk", "rull", "l", "kg", "sett", "lm", "boks", "pall"};
constexpr Words<40> kFirstNames = {"Ole",    "Kari",  "Per",    "Anne",     "Lars",   "Ingrid",  "Jon",   "Marit",
                                   "Knut",   "Liv",   "Arne",   "Randi",    "Bjørn",  "Hilde",   "Svein", "Tone",
                                   "Geir",   "Grete", "Terje",  "Nina",     "Odd",    "Eva",     "Trond", "Berit",
                                   "Rune",   "Silje", "Stein",  "Ida",      "Håkon",  "Solveig", "Even",  "Åse",
                                   "Magnus", "Nora",  "Sindre", "Ragnhild", "Øyvind", "Mari",    "Eirik", "Kristin"};
constexpr Words<40> kLastNames = {
    "Hansen",      "Johansen",   "Olsen",    "Larsen",    "Andersen",  "Pedersen",      "Nilsen",    "Kristiansen",
    "Jensen",      "Karlsen",    "Johnsen",  "Pettersen", "Eriksen",   "Berg",          "Haugen",    "Hagen",
    "Johannessen", "Andreassen", "Jacobsen", "Dahl",      "Jørgensen", "Lund",          "Halvorsen", "Sørensen",
    "Moen",        "Iversen",    "Strand",   "Solberg",   "Bakken",    "Kristoffersen", "Nygård",    "Lie",
    "Nordby",      "Holm",       "Aas",      "Fjeld",     "Sæther",    "Brekke",        "Bø",        "Ødegård"};
constexpr Words<16> kTrades = {"Rør",  "Bygg",        "Elektro", "Maler", "VVS",   "Tak",     "Snekkeri", "Entreprenør",
                               "Flis", "Ventilasjon", "Eiendom", "Blikk", "Murer", "Service", "Montasje", "Håndverk"};
constexpr Words<32> kStreets = {"Storgata",          "Kirkegata",  "Skolegata",  "Parkveien",  "Strandveien",
                                "Industriveien",     "Fjordveien", "Bakkeveien", "Granveien",  "Bjørkeveien",
                                "Furuveien",         "Elveveien",  "Sjøgata",    "Torggata",   "Nygata",
                                "Jernbanegata",      "Havnegata",  "Løkkeveien", "Åsveien",    "Solbakken",
                                "Tunveien",          "Myrveien",   "Lindeveien", "Eikeveien",  "Kongens gate",
                                "Dronningens gate",  "Rådhusgata", "Brugata",    "Vestre vei", "Østre vei",
                                "Gamle Drammensvei", "Ringveien"};
constexpr Words<32> kPlaces = {
    "OSLO",      "BERGEN",    "TRONDHEIM", "STAVANGER", "DRAMMEN",    "FREDRIKSTAD", "KRISTIANSAND", "SANDNES",
    "TROMSØ",    "SARPSBORG", "SKIEN",     "ÅLESUND",   "SANDEFJORD", "HAUGESUND",   "TØNSBERG",     "MOSS",
    "PORSGRUNN", "BODØ",      "ARENDAL",   "HAMAR",     "LARVIK",     "HALDEN",      "LILLEHAMMER",  "MOLDE",
    "HORTEN",    "GJØVIK",    "KONGSBERG", "HARSTAD",   "STEINKJER",  "NARVIK",      "ELVERUM",      "ASKER"};
constexpr Words<48> kLetterWords = {
    "vi",        "viser",   "til",       "avtale",    "om",       "arbeidet", "på",        "eiendommen",
    "og",        "sender",  "herved",    "tilbud",    "for",      "levering", "montering", "materialer",
    "prisene",   "gjelder", "i",         "30",        "dager",    "fra",      "dato",      "med",
    "forbehold", "om",      "endringer", "tillegg",   "etter",    "regning",  "betaling",  "skjer",
    "innen",     "forfall", "ved",       "forsinket", "beregnes", "rente",    "kunden",    "sørger",
    "for",       "tilgang", "strøm",     "vann",      "befaring", "utført",   "uke",       "fakturaen"};

}  // namespace

int NorwegianText::pick(int n) {
  // The square of an even draw: the first entries come up several times as often as the last.
  const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  // With n = 64, u = 0.5 gives int(0.25 * 64) = 16, so half of all draws land in indexes 0 to 15;
  // min keeps the result at most n - 1.
  return std::min(n - 1, int(u * u * n));
}

// Inclusive at both ends: number(0, 3) yields 0, 1, 2 or 3, which the callers below use as
// one-in-four chances.
int NorwegianText::number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

double NorwegianText::amount(double low, double high) {
  // Rounds to two decimals: a draw of 12.345 becomes 1234.5, rounds to 1235 and returns 12.35.
  return std::round(std::uniform_real_distribution<double>(low, high)(random_) * 100.0) / 100.0;
}

// Adds 0 to 4745 days to 1 January 2012; the span counts no leap days, so it ends a few days
// before the close of 2024.
QDate NorwegianText::date() { return QDate(2012, 1, 1).addDays(number(0, 13 * 365)); }

QString NorwegianText::unit() { return QString::fromUtf8(kUnits[std::size_t(pick(int(kUnits.size())))]); }

QString NorwegianText::quoteLine() {
  QString line = QString::fromUtf8(kProducts[std::size_t(pick(int(kProducts.size())))]);
  // One case in four each: a size in even millimetres from 2 to 80, a cross-section from 36x50 to
  // 360x600 in steps of 12 and 25, a count with a unit, or no measure.
  switch (number(0, 3)) {
    case 0: line += QStringLiteral(" %1 mm").arg(number(1, 40) * 2); break;
    case 1: line += QStringLiteral(" %1x%2").arg(number(3, 30) * 12).arg(number(2, 24) * 25); break;
    case 2: line += QStringLiteral(" %1 %2").arg(number(1, 999)).arg(unit()); break;
    default: break;
  }
  line += QStringLiteral(", ") + QString::fromUtf8(kQualities[std::size_t(pick(int(kQualities.size())))]);
  // The quality is always added; a work note follows when number(0, 2) is 1 or 2, on two lines in
  // three, and an order date on one line in five.
  if (number(0, 2) > 0) line += QStringLiteral(", ") + QString::fromUtf8(kWork[std::size_t(pick(int(kWork.size())))]);
  if (number(0, 4) == 0) line += QStringLiteral(" (bestilt %1)").arg(date().toString(QStringLiteral("dd.MM.yyyy")));
  return line;
}

QString NorwegianText::personName() {
  return QString::fromUtf8(kFirstNames[std::size_t(pick(int(kFirstNames.size())))]) + u' ' +
         QString::fromUtf8(kLastNames[std::size_t(pick(int(kLastNames.size())))]);
}

QString NorwegianText::companyName() {
  return QString::fromUtf8(kLastNames[std::size_t(pick(int(kLastNames.size())))]) + u' ' +
         QString::fromUtf8(kTrades[std::size_t(pick(int(kTrades.size())))]) + QStringLiteral(" AS");
}

QString NorwegianText::street() {
  QString s =
      QString::fromUtf8(kStreets[std::size_t(pick(int(kStreets.size())))]) + u' ' + QString::number(number(1, 140));
  // One address in six gets a letter from A to D after the house number.
  if (number(0, 5) == 0) s += u' ' + QChar(u'A' + number(0, 3));
  return s;
}

QString NorwegianText::place() { return QString::fromUtf8(kPlaces[std::size_t(pick(int(kPlaces.size())))]); }

// Zero-padded to four digits, so 7 becomes "0007" and 9990 stays "9990".
QString NorwegianText::postalCode() { return QStringLiteral("%1").arg(number(1, 9990), 4, 10, QLatin1Char('0')); }

QString NorwegianText::sentence() {
  QStringList words;
  const int n = number(6, 18);
  for (int i = 0; i < n; ++i) words << QString::fromUtf8(kLetterWords[std::size_t(pick(int(kLetterWords.size())))]);
  // One sentence in three gets an amount with a decimal comma: 1234.5 is formatted as 1234.50 and
  // written as "kr 1234,50".
  if (number(0, 2) == 0) words << QStringLiteral("kr %1").arg(amount(100, 90000), 0, 'f', 2).replace(u'.', u',');
  if (number(0, 3) == 0) words << date().toString(QStringLiteral("dd.MM.yyyy"));
  QString s = words.join(u' ');
  // Only the first character is capitalised; a sentence always has at least six words, so s is
  // never empty here.
  s[0] = s[0].toUpper();
  return s + u'.';
}

void fillQuoteDatabase(const QString& file, int megabytes) {
  // An existing file is reopened so the table is added to it, and a new one is created otherwise;
  // CREATE TABLE IF NOT EXISTS lets both cases share one path.
  auto db = QFileInfo::exists(file) ? data::SqliteConnection::open(file) : data::SqliteConnection::create(file);
  db->exec(
      "CREATE TABLE IF NOT EXISTS pristilbud_detaljer (id INTEGER PRIMARY KEY, tilbudnr INTEGER, linjenr INTEGER, "
      "varenr TEXT, ean TEXT, tekst TEXT, antall REAL, enhet TEXT, pris REAL, rabatt REAL, kunde TEXT, dato TEXT)");
  // Seed 1 keeps the rows the same from run to run, and one transaction around all inserts keeps
  // the fill from committing row by row.
  NorwegianText text(1);
  data::Transaction t(*db);
  auto insert = db->prepare(
      "INSERT INTO pristilbud_detaljer (tilbudnr, linjenr, varenr, ean, tekst, antall, enhet, pris, rabatt, kunde, "
      "dato) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // For example, 10 MB gives 10485760 / 125 = 83886 rows.
  const qint64 rows = qint64(megabytes) * 1024 * 1024 / 125;  // about 125 bytes a row on disk
  QString customer;
  QDate date;
  for (qint64 i = 0; i < rows; ++i) {
    const int line = int(i % 12);
    if (line == 0) {
      customer = text.number(0, 3) == 0 ? text.companyName() : text.personName();
      date = text.date();
    }
    // The EAN is 70 followed by five and then six digits, thirteen in all. A discount of 1 to 30
    // appears on one line in five, and a customer is a company in one quote in four.
    insert->run({10000 + i / 12, line + 1, QString::number(text.number(100000, 999999)),
                 QStringLiteral("70%1%2").arg(text.number(10000, 99999)).arg(text.number(100000, 999999)),
                 text.quoteLine(), text.amount(1, 60), text.unit(), text.amount(5, 25000),
                 text.number(0, 4) == 0 ? text.number(1, 30) : 0, customer, date.toString(Qt::ISODate)});
  }
  t.commit();
}

namespace {

// varier(column, row): a varied text or amount for the fixture's uniform rows.
void varyFunction(sqlite3_context* context, int, sqlite3_value** args) {
  // Static, so one seed-2 sequence continues across all rows and all calls in the process; the
  // values therefore follow the order in which SQLite evaluates the calls.
  static NorwegianText text(2);
  const std::string column = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  QString value;
  // antall and pris return numbers at once; any other column name falls through with value still
  // empty and gets a zero-length text.
  if (column == "beskrivelse")
    value = text.quoteLine();
  else if (column == "kunde")
    value = text.number(0, 2) == 0 ? text.companyName() : text.personName();
  else if (column == "adresse")
    value = text.street();
  else if (column == "sted")
    value = text.place();
  else if (column == "postnr")
    value = text.postalCode();
  else if (column == "enhet")
    value = text.unit();
  else if (column == "dato")
    value = text.date().toString(Qt::ISODate);
  else if (column == "antall")
    return sqlite3_result_double(context, text.amount(1, 40));
  else if (column == "pris")
    return sqlite3_result_double(context, text.amount(10, 12000));
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
  // the function returns.
  sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace

void makeVariedInvoiceDatabase(const QString& file, int megabytes) {
  // About 800 bytes a voucher of five lines (with the indexes) once its texts are varied.
  const int vouchers = int(qint64(megabytes) * 1024 * 1024 / 800);
  // 94 MB gives 98566144 / 800 = 123207 vouchers of five lines each, built from the template
  // before any text is varied.
  makeInvoiceDatabase(TAVLUND_BIN_DIR "/Data2000.mdb", file, vouchers, 5);
  auto db = data::SqliteConnection::open(file);
  // Registered on this connection only, with two arguments and UTF-8 text; the UPDATEs below must
  // run on this same connection to see varier.
  sqlite3_create_function(db->handle(), "varier", 2, SQLITE_UTF8, nullptr, varyFunction, nullptr, nullptr);
  data::Transaction t(*db);
  db->exec(
      "UPDATE Devared SET Kunde = varier('kunde', FakturaID), Adresse1 = varier('adresse', FakturaID), "
      "PostNr = varier('postnr', FakturaID), Sted = varier('sted', FakturaID), Dato = varier('dato', FakturaID), "
      "Forfall = date(Dato, '+14 days')");
  db->exec(
      "UPDATE Post SET Beskrivelse = varier('beskrivelse', PostID), Enhet = varier('enhet', PostID), "
      "Antall = varier('antall', PostID), Pris = varier('pris', PostID)");
  // A separate UPDATE, so the sums read the Antall and Pris just written, since SET expressions in
  // one UPDATE see the row as it was; Antall 2 and Pris 100.5 give 201, 50.25 and 251.25.
  db->exec(
      "UPDATE Post SET SumUMva = round(Antall * Pris, 2), MvaSum = round(Antall * Pris * 0.25, 2), "
      "VareSum = round(Antall * Pris * 1.25, 2)");
  t.commit();
  // Runs after the commit, since SQLite refuses VACUUM inside a transaction; rebuilding the file
  // drops the space left by the rewritten rows.
  db->exec("VACUUM");
}

namespace {

QByteArray deflated(const QByteArray& plain) {
  // compressBound gives the largest output compression can need, so the buffer is big enough;
  // after compress2, length holds the real size, and out is shrunk to it.
  uLongf length = compressBound(uLong(plain.size()));
  QByteArray out(qsizetype(length), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(plain.constData()),
            uLong(plain.size()), 6);
  out.resize(qsizetype(length));
  return out;
}

QByteArray letter(NorwegianText& text, qsizetype size) {
  // A letterhead of company, street, and postcode with place, then a blank line before the body.
  QByteArray out = (text.companyName() + u'\n' + text.street() + u'\n' + text.postalCode() + u' ' + text.place() +
                    QStringLiteral("\n\n"))
                       .toUtf8();
  while (out.size() < size) {
    out += text.sentence().toUtf8();
    // One sentence in six ends a paragraph, and one in nine is followed by a tab-separated quote
    // line and amount.
    out += text.number(0, 5) == 0 ? "\n\n" : " ";
    if (text.number(0, 8) == 0)
      out += (text.quoteLine() + QStringLiteral("\t%1\n").arg(text.amount(10, 9000))).toUtf8();
  }
  // The loop overshoots by up to a sentence and a quote line; truncation makes the result exactly
  // size bytes.
  out.truncate(size);
  return out;
}

// Text objects in the open, and page contents and fonts as deflated streams, as PDF writers make them.
QByteArray pdf(NorwegianText& text, qsizetype size) {
  QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  // Object numbers start at 1; every third object is a deflated letter of 4000 to 30000 bytes and
  // the others are plain annotation text, until the target size is passed.
  for (int object = 1; out.size() < size; ++object) {
    if (object % 3 == 0) {
      const QByteArray stream = deflated(letter(text, text.number(4000, 30000)));
      out += QByteArray::number(object) + " 0 obj\n<< /Length " + QByteArray::number(stream.size()) +
             " /Filter /FlateDecode >>\nstream\n" + stream + "\nendstream\nendobj\n";
    } else {
      out += QByteArray::number(object) + " 0 obj\n<< /Type /Annot /Contents (" + text.sentence().toUtf8() +
             ") /Rect [" + QByteArray::number(text.number(0, 600)) + " " + QByteArray::number(text.number(0, 800)) +
             " 595 842] >>\nendobj\n";
    }
  }
  // Cut to size first with the seven-byte trailer appended after, so the result is size + 7 bytes.
  out.truncate(size);
  return out + "\n%%EOF\n";
}

// An office file: a zip of deflated XML parts, with a small uncompressed manifest.
QByteArray officeFile(NorwegianText& text, qsizetype size) {
  QByteArray out = "PK\x03\x04mimetypeapplication/vnd.oasis.opendocument.text";
  // Each pass appends another part name and a fresh deflated XML document of 20 to 120 paragraphs
  // until the size is passed; the result is then cut to size.
  while (out.size() < size) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:body>";
    for (int p = text.number(20, 120); p > 0; --p)
      xml += "<text:p text:style-name=\"P1\">" + text.sentence().toUtf8() + "</text:p>";
    xml += "</office:body></office:document-content>";
    out += "PK\x03\x04content.xml" + deflated(xml);
  }
  out.truncate(size);
  return out;
}

QByteArray photo(NorwegianText& text) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  // One hue per photo; it also shifts the x waves below and moves by one degree every 40 pixels,
  // wrapping at 360.
  const int hue = text.number(0, 359);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Shade stays within about 0.15 to 0.85, and at 0.5 the value is 110 before grain. Grain of
      // up to 12 either way adds per-pixel noise for the JPEG to encode, and clamp keeps the value
      // within 0 to 255.
      const double shade = 0.5 + 0.25 * std::sin(x / 97.0 + hue) * std::cos(y / 61.0) + 0.1 * std::sin((x + y) / 13.0);
      const int grain = text.number(-12, 12);
      line[x] = QColor::fromHsv((hue + x / 40) % 360, 120, std::clamp(int(shade * 220) + grain, 0, 255)).rgb();
    }
  }
  QPainter painter(&image);
  // Thirty random ellipses add hard edges on top of the smooth background.
  for (int i = 0; i < 30; ++i) {
    painter.setBrush(QColor::fromHsv(text.number(0, 359), text.number(40, 200), text.number(60, 240)));
    painter.drawEllipse(text.number(0, 1500), text.number(0, 1100), text.number(20, 300), text.number(20, 300));
  }
  painter.end();
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  // Throws when saving as JPEG fails, rather than returning empty bytes.
  if (!image.save(&buffer, "JPG", 85)) throw std::runtime_error("cannot make a JPEG");
  return jpeg;
}

void write(const QString& file, const QByteArray& content) {
  // Creates the parent folders first; a failed open or a short write throws with the file name.
  QDir().mkpath(QFileInfo(file).path());
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
    throw std::runtime_error("cannot write " + file.toStdString());
}

}  // namespace

void makeDocuments(const QString& folder, int files, int megabytes) {
  // Seed 3 and a fixed order of draws for each file make the tree the same each time.
  NorwegianText text(3);
  // One file in 40 is a photo of about 330 KB.
  const qsizetype average = (qsizetype(megabytes) * 1024 * 1024 - files / 40 * 330 * 1024) / files;
  for (int i = 0; i < files; ++i) {
    // Files spread over twelve year folders, 2012 to 2023, each with a subfolder per drawn person
    // name; since pick favours early names, the same subfolders recur.
    const QString sub = QStringLiteral("%1/Dokumenter/%2/%3").arg(folder).arg(2012 + i % 12).arg(text.personName());
    // From a tenth of the average to nearly twice it.
    const qsizetype size = text.number(int(average / 10), int(average * 19 / 10));
    QByteArray content;
    QString name;
    // Out of each 40 files: index 0 is a photo, 1 to 15 are letters, 16 to 31 are PDFs and 32 to
    // 39 are office files.
    const int kind = i % 40;
    if (kind == 0) {
      content = photo(text);
      name = QStringLiteral("bilde%1.jpg").arg(i);
    } else if (kind < 16) {
      content = letter(text, size);
      // Letters take their extension from kind modulo 3, so the same kind of text appears as csv,
      // txt and rtf.
      name = QStringLiteral("brev%1.%2").arg(i).arg(kind % 3 == 0 ? "csv" : kind % 3 == 1 ? "txt" : "rtf");
    } else if (kind < 32) {
      content = pdf(text, size);
      name = QStringLiteral("faktura%1.pdf").arg(i);
    } else {
      content = officeFile(text, size);
      name = QStringLiteral("tilbud%1.odt").arg(i);
    }
    write(sub + u'/' + name, content);
  }
}

namespace {

// Makes what make writes into a partial path once, under path.
QString madeOnce(const QString& path, const std::function<void(const QString&)>& make) {
  // An existing path is returned untouched, so a finished result is reused; its contents are not
  // checked.
  if (QFileInfo::exists(path)) return path;
  QDir().mkpath(QFileInfo(path).path());
  const QString partial = path + QStringLiteral(".part");
  // Clears a partial file or folder left by a run that stopped inside make, since make may build
  // either.
  QFile::remove(partial);
  QDir(partial).removeRecursively();
  make(partial);
  // The rename puts the result in place only after make has returned; if make throws, the partial
  // path stays until the next call clears it.
  if (!QDir().rename(partial, path)) throw std::runtime_error("cannot store " + path.toStdString());
  return path;
}

}  // namespace

QString quoteDatabase(int megabytes) {
  // One cached file per size, named by megabytes, so different sizes do not replace each other.
  return madeOnce(QStringLiteral(TAVLUND_BENCH_DATA "/tilbud-%1.sqlite").arg(megabytes),
                  [&](const QString& file) { fillQuoteDatabase(file, megabytes); });
}

QString devaredTree() {
  // The documents and the database both go into the same partial folder, so the tree appears only
  // once both are made.
  return madeOnce(QStringLiteral(TAVLUND_BENCH_DATA "/devared-tre"), [](const QString& folder) {
    makeDocuments(folder, 2000, 96);
    makeVariedInvoiceDatabase(folder + QStringLiteral("/Data2000.mdb"), 94);
  });
}

}  // namespace bench
