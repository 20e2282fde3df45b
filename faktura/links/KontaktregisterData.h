#pragma once
// What the contact register and the contact editor do to Tavlund Total's contact tables, without
// their windows: the categories, the contacts of a tree node, the list's sort, the search, the
// deletion and the move of a contact, and the editor's category link and postal place.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "platform/data/connection.h"

namespace data {
class Dataset;
}

namespace kontaktregister {

struct Kategori {
  int id = 0;
  QString navn;
};

// Every category, in the server's order.
QVector<Kategori> LesKategorier(data::Connection& db);

// One item of the contact list: the caption `navn`, the twelve sub-items of the columns after
// "Navn", and the contact's id as its data value.
struct KontaktRad {
  int kontaktId = 0;
  QString navn;
  QStringList underpunkter;
  // The text of column n (0 = "Navn").
  QString kolonne(int n) const { return n == 0 ? navn : underpunkter.value(n - 1); }
};

// The fields behind the sub-items, in column order.
const QStringList& Underfelter();

// The contact query of the register: one row a category link, in name order.
QString KontakterSql();

// The items of a node from the register's contact query: for "Alle" each contact with a link
// once, at its first link; otherwise every link row whose category is the node's value (the root
// carries 0).
QVector<KontaktRad> KontakterForNode(data::Dataset& kontakter, int nodeVerdi, bool alle);

// The list's sort: three numbers for the whole run, shared by every register window.
struct Sortering {
  int SortKolonne = 0;
  int SortSynkende = 0;
  int SistSortertKolonne = 0;
  // A click on a column header: the first click on a column sorts it descending, the next ascending.
  void klikk(int kolonne);
};
Sortering& DelteSortering();

// The compare rule: column 0 with the letters A to Z folded to one case, the other columns by
// character codes. Negative, 0 or positive.
int Sammenlign(const KontaktRad& a, const KontaktRad& b, int kolonne);
// Sorts the rows by the sort state (stable, so equal rows keep their order).
void Sorter(QVector<KontaktRad>& rader, const Sortering& sortering);

// The first caption that begins with text, ignoring case; -1 when none.
int FinnForste(const QStringList& navn, const QString& tekst);

// Removes a contact whole: its category links, its persons and the contact, in one transaction.
void SlettKontakt(data::Connection& db, int kontaktId);

// Removes one contact person, named by its contact and its own id together: the person of
// another contact is left alone.
void SlettKontaktperson(data::Connection& db, int kontaktId, int kontaktPersonId);

// Moves every link of the contact into the category. Refused (false, nothing changed) for a
// target without a category (the root, "Alle", no node), which would leave the contact in none.
bool FlyttKontakt(data::Connection& db, int kontaktId, int kategoriId);

// The editor's postal place for a code, the code bound as text ("0150" stays "0150").
std::optional<QString> FinnPoststed(data::Connection& db, const QString& postnr);

// The category a contact is saved with: the chosen one, or the last category of the list when
// none is chosen (0). 0 when there is no category at all.
int KategoriVedLagring(int valgt, const QVector<Kategori>& kategorier);

// Stores the contact's first link row with the category: the first row changes, or a link is
// inserted when the contact has none; further link rows stay. One transaction.
void LagreKategori(data::Connection& db, int kontaktId, int kategoriId);

// The first link row's category of a contact; 0 without a link.
int ForsteKategori(data::Connection& db, int kontaktId);

// What the web field opens: an address with a scheme as it is, a bare host name after "http://".
QString WebAdresse(const QString& tekst);
// What the e-mail field opens.
QString EpostAdresse(const QString& tekst);

}  // namespace kontaktregister
