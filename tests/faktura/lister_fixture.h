#pragma once
// Vouchers for the list tests: an invoice database in a throw-away computer (the lists remember
// their state in its registry), scripted dialogs, a recording printer, and a main window's side
// of the lists that records what was handed over.
#include <QDate>
#include <QTemporaryDir>
#include <memory>

#include "faktura/invoicing/Bilagslister.h"
#include "platform/data/sqlite_connection.h"
#include "platform/report/printers.h"
#include "platform/report/sinks.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/temp_machine.h"

namespace lister_test {

struct Lister {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  std::shared_ptr<report::RecordingSink> skriver = std::make_shared<report::RecordingSink>(QStringLiteral("Skriver 1"));
  report::ScopedPrinters printers{{std::make_shared<report::RecordingSink>(QStringLiteral("Skriver 0")), skriver}};
  std::unique_ptr<data::SqliteConnection> db;
  QList<int> vist;  // the vouchers handed to the invoice window
  int oppfrisket = 0;

  explicit Lister(const QString& sql = {}) {
    db = data::SqliteConnection::open(devared_test::templateCopy(machine.path("data/Data2000.mdb"), sql));
  }

  bilagslister::Hoved hoved() {
    bilagslister::Hoved h;
    h.db = db.get();
    h.aktivBedriftID = 1;
    h.visBilag = [this](int id) {
      vist << id;
      return true;
    };
    h.oppfriskFaktura = [this] { ++oppfrisket; };
    return h;
  }

  // One voucher; its lines' VareSum add up to `sum` (excluding VAT 0.8 of it). Gives its id.
  qint64 bilag(const QVariantMap& felter, int linjer = 1, double sum = 100) {
    QStringList navn, verdier;
    data::Params p;
    for (auto it = felter.begin(); it != felter.end(); ++it) {
      navn << it.key();
      verdier << ":" + it.key();
      p.insert(it.key(), it.value());
    }
    if (!felter.contains("BedriftID")) navn << "BedriftID", verdier << "1";
    db->exec("INSERT INTO Devared (" + navn.join(", ") + ") VALUES (" + verdier.join(", ") + ")", p);
    const qint64 id = db->lastInsertId();
    for (int l = 0; l < linjer; ++l)
      db->exec("INSERT INTO Post (FakturaID, Beskrivelse, SumUMva, MvaSum, VareSum) VALUES (:id, 'x', :u, :m, :s)",
               {{"id", id}, {"u", sum * 0.8 / linjer}, {"m", sum * 0.2 / linjer}, {"s", sum / linjer}});
    return id;
  }
};

}  // namespace lister_test
