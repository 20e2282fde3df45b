#pragma once
// An invoice database with a company, customers, postal codes and a few vouchers with lines,
// for the invoice window's tests.
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "faktura/invoicing/okFaktura.h"

#include "platform/data/sqlite_connection.h"
#include "tests/faktura/devared_fixture.h"

namespace devared_test {

// Vouchers of company 1: 1 an invoice with three lines (one a text line), 2 a credit note of
// it, 3 a reminder, 4 an invoice without lines; 5 belongs to company 2.
inline const char* kBilag =
    "UPDATE Bedrift SET Navn = 'Grenvik Rør AS', PostAdresse = 'Postboks 12', PostNr = '0150', Sted = 'Oslo',"
    " Foretaksnummer = '987 654 321', Telefon = '22 11 00 00', Faks = '22 11 00 01', Epost = 'post@grenvik.no',"
    " Internett = 'grenvik.no', Kontonummer = '1234.56.78903', KredittPrDager = 14, MvaProsent = 25 WHERE BedriftID = "
    "1;"
    "INSERT INTO Bedrift (BedriftID, Navn) VALUES (2, 'Annen AS');"
    "INSERT INTO Poststed (Postnr, Poststed) VALUES (150, 'OSLO'), (5003, 'BERGEN');"
    "INSERT INTO Kunde (BedriftID, KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted) VALUES"
    " (1, '100', 'Ola Nordmann', 'Storgata 1', 'Bakgården', '0150', 'OSLO'),"
    " (1, 'O''B', 'O''Brien AS', 'Kaia 2', '', '5003', 'BERGEN'),"
    " (2, '200', 'Kari i annet firma', 'Vei 3', '', '5003', 'BERGEN');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, BetalingsBet, Betalt,"
    " KundeNr, Kunde, Adresse1, Adresse2, PostNr, Sted, KID, LevDato) VALUES"
    " (1, 1, 'Devared', 1, 1001, '2024-03-01', '2024-03-15', 'Netto pr. 14 dg', 'Nei', '100', 'Ola Nordmann',"
    "  'Storgata 1', 'Bakgården', '0150', 'OSLO', '0010010', '2024-03-01');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Kreditnota, FakturaNr, KreditnotaNr, Dato, Forfall, Betalt, "
    "Kunde)"
    " VALUES (2, 1, 'Kreditnota', 1, 1001, 7, '2024-03-01', '2024-03-20', 'Nei', 'Ola Nordmann');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Purring, FakturaNr, PurreNummer, Dato, Forfall, Purredato, "
    "Betalt, Kunde)"
    " VALUES (3, 1, '1. purring', 1, 1001, 3, '2024-03-01', '2024-04-14', '2024-03-31', 'Nei', 'Ola Nordmann');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Forfall, BetalingsBet, Betalt)"
    " VALUES (4, 1, 'Devared', 1, 1002, '2024-04-02', '2024-04-02', 'Omgående', 'Nei');"
    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Dato, Kunde)"
    " VALUES (5, 2, 'Devared', 1, 1, '2024-04-03', 'Annet firma');"
    "INSERT INTO Post (PostID, FakturaID, VareNr, Beskrivelse, Pris, Antall, Enhet, Rabatt, RabattType, Mva,"
    " MvaProsent, SumUMva, MvaSum, VareSum) VALUES"
    " (10, 1, 'R-100', 'Rørkobling', 199.9, 3, 'stk', 10, '%', 25, 25, 539.73, 134.93, 674.66),"
    " (11, 1, 'A-1', 'Arbeid', 650, 2, 't', 50, 'kr', 25, 25, 1250, 312.5, 1562.5);"
    "INSERT INTO Post (PostID, FakturaID, FakturaNr, VareNr, Beskrivelse, Pris, Antall, Mva, MvaProsent, SumUMva,"
    " MvaSum, VareSum) VALUES (12, 1, -9999, '-1', 'Arbeidet er utført etter avtale.', 0, 0, 0, 0, 0, 0, 0);"
    "INSERT INTO Post (PostID, FakturaID, VareNr, Beskrivelse, Pris, Antall, MvaProsent, SumUMva, MvaSum, VareSum)"
    " VALUES (13, 2, 'R-100', 'Rørkobling', -199.9, 1, 25, -199.9, -49.98, -249.88),"
    "  (14, 5, 'X', 'Annet', 1, 1, 25, 1, 0.25, 1.25);";

struct FakturaDb {
  QTemporaryDir dir;
  QString file;
  std::unique_ptr<data::SqliteConnection> db;
  explicit FakturaDb(const QString& sql = QString::fromUtf8(kBilag)) {
    file = templateCopy(dir.path() + "/Data2000.mdb", sql);
    db = data::SqliteConnection::open(file);
  }
};

// The invoice window's lines as its grid shows them, each row once scrolled into sight: a character
// a row, '=' as high as the first row, '+' higher, '-' lower; and the sums below (without VAT, the
// VAT, the total).
struct VisteLinjer {
  QString hoyder;
  QStringList summer;
};
inline VisteLinjer visteLinjer(const TfrmFaktura& f) {
  VisteLinjer v;
  auto* grid = f.findChild<QTableView*>("DBAdvStringGrid1");
  int shown = 0;
  while (shown < grid->model()->columnCount() - 1 && grid->isColumnHidden(shown)) ++shown;
  for (int r = 0; r < grid->model()->rowCount(); ++r) {
    grid->scrollTo(grid->model()->index(r, shown));
    const int d = grid->rowHeight(r) - grid->rowHeight(0);
    v.hoyder += d == 0 ? u'=' : d > 0 ? u'+' : u'-';
  }
  for (const char* label : {"DBText8", "DBText9", "DBText10"}) v.summer << f.findChild<QLabel*>(label)->text();
  return v;
}

}  // namespace devared_test
