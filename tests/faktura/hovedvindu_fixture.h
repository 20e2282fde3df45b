#pragma once
// Devared's main window started on a data file of the test's own: vouchers with lines, and the
// helpers the voucher and line commands' tests share.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <optional>

#include "faktura/invoicing/FakturaListe.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "tests/faktura/devared_fixture.h"

namespace devared_test {

inline const char* kSerier =
    "UPDATE Bedrift SET FakturaStart = 1000, KreditnotaStart = 500, PurringStart = 200,"
    " KredittPrDager = 14, MvaProsent = 25;";

// A voucher of company 1 with a number (or NULL), a customer name (or NULL) and lines.
inline QString bilagRad(int id, const char* nr, const char* kunde, int linjer = 1, const char* dato = "2026-01-05") {
  QString sql = QString(
                    "INSERT INTO Devared (FakturaID, BedriftID, Type, Devared, FakturaNr, Kunde, Dato, Forfall, "
                    "LevDato, Betalt) VALUES (%1, 1, 'Devared', 1, %2, %3, '%4', '%4', '%4', 'Nei');")
                    .arg(id)
                    .arg(nr)
                    .arg(kunde ? QString("'%1'").arg(kunde) : "NULL")
                    .arg(dato);
  for (int i = 0; i < linjer; ++i)
    sql += QString(
               "INSERT INTO Post (FakturaID, VareNr, Beskrivelse, SumUMva, MvaSum, VareSum) "
               "VALUES (%1, 'V%2', 'Linje %2', 100, 25, 125);")
               .arg(id)
               .arg(i + 1);
  return sql;
}

// Devared started on a data file made from the template and `sql`.
struct Hovedvindu : DevaredWindow {
  explicit Hovedvindu(const QString& sql) {
    templateCopy(dataFile(), sql);
    EXPECT_TRUE(start());
    dialogs.clear();
  }
  TfrmFaktura& f() const { return *frmHoved->fakturaVindu(); }
  data::Connection& db() const { return *frmHoved->connection(); }
  QString stored(const QString& sql) const {
    const QVariant v = scalar(db(), sql);
    return v.isNull() ? "NULL" : v.toString();
  }
  int antall() const { return scalar(db(), "SELECT count(*) FROM Devared").toInt(); }
  QString vist(const char* felt) const { return f().adotFaktura->fieldByName(felt).asString(); }
  bool redigerer() const {
    return frmHoved->actLagreFaktura->isEnabled() && f().findChild<QLineEdit*>("edtKunde")->isEnabled();
  }
  void skriv(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->textEdited(text);
  }
  // The user picks "Ja" or "Nei" in the payment field.
  void velgBetalt(const QString& verdi) {
    QComboBox* betalt = f().findChild<QComboBox*>("dbcboBetalt");
    betalt->setCurrentIndex(betalt->findText(verdi));
    emit betalt->activated(betalt->currentIndex());
  }
  // "Hent faktura" (the invoice list, modeless and on top), the voucher chosen, "Vis"; answers the list.
  TfrmFakturaListe* visFraFakturaliste(int fakturaId) {
    action("Fakturaliste1")->trigger();
    auto* liste = frmHoved->findChildren<TfrmFakturaListe*>().last();
    auto* grid = liste->findChild<QTableView*>("grdFakturaliste");
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, TfrmFakturaListe::KolId).data().toInt() == fakturaId)
        grid->setCurrentIndex(grid->model()->index(r, TfrmFakturaListe::KolKunde));
    liste->findChild<QPushButton*>("btnOK")->click();
    return liste;
  }
  // Betalt of every row, in id order: "1Nei 2Ja ...".
  QString betaltStatus() const {
    return stored("SELECT group_concat(FakturaID || Betalt, ' ') FROM (SELECT * FROM Devared ORDER BY FakturaID)");
  }
};

}  // namespace devared_test
