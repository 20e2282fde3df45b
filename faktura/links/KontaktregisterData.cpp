/*
 * Queries and updates behind the contact register on Tavlund Total's contact, category and link
 * tables. KontakterForNode turns rows of the KontakterSql query into list items. Sorter orders
 * them by the shared Sortering, which header clicks update through klikk. The rest are single
 * reads or writes on the given connection, with deletions and category changes grouped in
 * transactions.
 */
#include "faktura/links/KontaktregisterData.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/data/transaction.h"

namespace kontaktregister {

QVector<Kategori> LesKategorier(data::Connection& db) {
  const data::ResultSet rs = db.query(QStringLiteral("SELECT kategori_id, navn FROM kategori"));
  QVector<Kategori> kategorier;
  for (const auto& rad : rs.rows) kategorier.append({rad.value(0).toInt(), rad.value(1).toString()});
  return kategorier;
}

const QStringList& Underfelter() {
  // Twelve fields; item column n reads entry n - 1.
  static const QStringList felter = {"besoksadresse", "adresse", "postnr", "poststed", "land",  "telefon",
                                     "fax",           "mobil",   "epost",  "url",      "orgnr", "kundenr"};
  return felter;
}

QString KontakterSql() {
  return QStringLiteral(
      "SELECT * FROM kontakt INNER JOIN kontakt_kategori ON kontakt.kontakt_id = kontakt_kategori.kontakt_id "
      "ORDER BY navn");
}

QVector<KontaktRad> KontakterForNode(data::Dataset& kontakter, int nodeVerdi, bool alle) {
  QVector<KontaktRad> rader;
  QList<int> sett;
  // Walks the dataset from its first row and leaves the cursor at the end.
  for (kontakter.first(); !kontakter.eof(); kontakter.next()) {
    if (!alle && kontakter.fieldByName(QStringLiteral("kategori_id")).asInteger() != nodeVerdi) continue;
    const int id = kontakter.fieldByName(QStringLiteral("kontakt_id")).asInteger();
    // For a category node, a contact linked twice to it appears twice; only "Alle" drops repeats.
    if (alle) {
      if (sett.contains(id)) continue;
      sett << id;
    }
    KontaktRad rad;
    rad.kontaktId = id;
    rad.navn = kontakter.fieldByName(QStringLiteral("navn")).asString();
    for (const QString& felt : Underfelter()) rad.underpunkter << kontakter.fieldByName(felt).asString();
    rader << rad;
  }
  return rader;
}

void Sortering::klikk(int kolonne) {
  SortKolonne = kolonne;
  // Trace: a new column resets to 0 and the toggle makes it 1, descending; a second click on it
  // gives 0, ascending, and a third gives 1 again. The first click on column 0 also gives 1, since
  // SistSortertKolonne starts at 0.
  if (kolonne != SistSortertKolonne) SortSynkende = 0;
  SortSynkende = SortSynkende == 1 ? 0 : 1;
  SistSortertKolonne = kolonne;
}

Sortering& DelteSortering() {
  // A function-local static, created on the first call.
  static Sortering sortering;
  return sortering;
}

namespace {

// Only ASCII a to z change; letters such as æ, ø and å keep their codes.
char16_t foldAZ(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

int sammenlignTekst(const QString& a, const QString& b, bool fold) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
    if (fold) x = foldAZ(x), y = foldAZ(y);
    if (x != y) return x < y ? -1 : 1;
  }
  // When the common part is equal, the shorter text comes first: "Ann" before "Anna".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int Sammenlign(const KontaktRad& a, const KontaktRad& b, int kolonne) {
  // Example: "berg" and "Berg" are equal in column 0, while in any other column "B" (66) sorts
  // before "b" (98).
  return sammenlignTekst(a.kolonne(kolonne), b.kolonne(kolonne), kolonne == 0);
}

void Sorter(QVector<KontaktRad>& rader, const Sortering& sortering) {
  const int k = sortering.SortKolonne;
  const bool synkende = sortering.SortSynkende == 1;
  std::stable_sort(rader.begin(), rader.end(), [&](const KontaktRad& a, const KontaktRad& b) {
    // Descending swaps the arguments instead of negating the result, so the stable sort keeps
    // equal rows in their original order either way.
    return (synkende ? Sammenlign(b, a, k) : Sammenlign(a, b, k)) < 0;
  });
}

int FinnForste(const QStringList& navn, const QString& tekst) {
  for (int i = 0; i < navn.size(); ++i)
    if (navn[i].startsWith(tekst, Qt::CaseInsensitive)) return i;
  return -1;
}

void SlettKontakt(data::Connection& db, int kontaktId) {
  const data::Params p{{QStringLiteral("id"), kontaktId}};
  data::Transaction t(db);
  // Links and persons go before the contact row they refer to; all three deletes are committed
  // together.
  db.exec(QStringLiteral("DELETE FROM kontakt_kategori WHERE (kontakt_id = :id)"), p);
  db.exec(QStringLiteral("DELETE FROM kontakt_person WHERE (kontakt_id = :id)"), p);
  db.exec(QStringLiteral("DELETE FROM kontakt WHERE (kontakt_id = :id)"), p);
  t.commit();
}

void SlettKontaktperson(data::Connection& db, int kontaktId, int kontaktPersonId) {
  db.exec(QStringLiteral("DELETE FROM kontakt_person WHERE kontakt_id = :k AND kontakt_person_id = :p"),
          {{QStringLiteral("k"), kontaktId}, {QStringLiteral("p"), kontaktPersonId}});
}

bool FlyttKontakt(data::Connection& db, int kontaktId, int kategoriId) {
  if (kategoriId == 0 || kontaktId == 0) return false;
  // Every link row of the contact gets the category, so a contact in several categories ends up in
  // one.
  db.exec(QStringLiteral("UPDATE kontakt_kategori SET kategori_id = :kategori WHERE (kontakt_id = :id)"),
          {{QStringLiteral("kategori"), kategoriId}, {QStringLiteral("id"), kontaktId}});
  return true;
}

std::optional<QString> FinnPoststed(data::Connection& db, const QString& postnr) {
  // An empty code gives no place without querying; an unknown code gives none as well.
  if (postnr.isEmpty()) return std::nullopt;
  const data::ResultSet rs = db.query(QStringLiteral("SELECT poststed FROM postnr WHERE (postnr = :postnr)"),
                                      {{QStringLiteral("postnr"), postnr}});
  if (rs.rows.isEmpty()) return std::nullopt;
  return rs.rows.front().value(0).toString();
}

int KategoriVedLagring(int valgt, const QVector<Kategori>& kategorier) {
  if (valgt != 0) return valgt;
  // Example: none chosen (0), with categories 3 and 7, gives 7.
  return kategorier.isEmpty() ? 0 : kategorier.back().id;
}

int ForsteKategori(data::Connection& db, int kontaktId) {
  const data::ResultSet rs =
      db.query(QStringLiteral("SELECT kategori_id FROM kontakt_kategori WHERE (kontakt_id = :id)"),
               {{QStringLiteral("id"), kontaktId}});
  // With several links, this is the first row the server returns, as the query has no ORDER BY.
  return rs.rows.isEmpty() ? 0 : rs.rows.front().value(0).toInt();
}

void LagreKategori(data::Connection& db, int kontaktId, int kategoriId) {
  const data::Params id{{QStringLiteral("id"), kontaktId}};
  data::Transaction t(db);
  const data::ResultSet rs =
      db.query(QStringLiteral("SELECT kategori_id FROM kontakt_kategori WHERE (kontakt_id = :id)"), id);
  const auto settInn = [&](int kategori) {
    db.exec(QStringLiteral("INSERT INTO kontakt_kategori (kontakt_id, kategori_id) VALUES (:id, :kategori)"),
            {{QStringLiteral("id"), kontaktId}, {QStringLiteral("kategori"), kategori}});
  };
  if (rs.rows.isEmpty()) {
    settInn(kategoriId);
  } else {
    const int gammel = rs.rows.front().value(0).toInt();
    // Already in that category: nothing is written.
    if (gammel == kategoriId) return;
    // The link rows have no key of their own: the rows equal to the first are taken out and all
    // but one put back, so exactly one link changes.
    const auto like = std::count_if(rs.rows.begin(), rs.rows.end(),
                                    [&](const QVector<QVariant>& r) { return r.value(0).toInt() == gammel; });
    db.exec(QStringLiteral("DELETE FROM kontakt_kategori WHERE (kontakt_id = :id) AND (kategori_id = :kategori)"),
            {{QStringLiteral("id"), kontaktId}, {QStringLiteral("kategori"), gammel}});
    settInn(kategoriId);
    // Trace: rows 5, 5, 8 and new category 9 give like = 2; both 5s are deleted, 9 is inserted and
    // one 5 is put back, leaving 8, 9 and 5.
    for (qsizetype i = 1; i < like; ++i) settInn(gammel);
  }
  t.commit();
}

QString WebAdresse(const QString& tekst) {
  static const QRegularExpression medSkjema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  return medSkjema.match(tekst).hasMatch() ? tekst : QStringLiteral("http://") + tekst;
}

QString EpostAdresse(const QString& tekst) { return QStringLiteral("mailto:") + tekst; }

}  // namespace kontaktregister
