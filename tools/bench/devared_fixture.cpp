#include "tools/bench/devared_fixture.h"

#include <QDate>
#include <QFile>

#include "platform/data/sqlite_connection.h"
#include "platform/data/transaction.h"

namespace bench {

void makeInvoiceDatabase(const QString& templateFile, const QString& fileName, int vouchers, int linesPerVoucher) {
  QFile::remove(fileName);
  if (!QFile::copy(templateFile, fileName)) throw data::DbError("cannot copy the template");
  QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
  auto db = data::SqliteConnection::open(fileName);
  data::Transaction t(*db);
  const QDate start(2010, 1, 1);
  for (int v = 0; v < vouchers; ++v) {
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

}  // namespace bench
