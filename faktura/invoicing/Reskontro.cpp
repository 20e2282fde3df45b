/*
 * Links a ledger's voucher lines to its vouchers and sums them. KobleLinjer is called once
 * beforehand and ties the lines to the current voucher row, adding two calculated fields. VisKunde
 * reopens both datasets on one customer, and Total reads the loaded lines without moving the
 * cursor.
 */
#include "faktura/invoicing/Reskontro.h"

#include "faktura/invoicing/Linjebelop.h"
#include "platform/data/dataset.h"

namespace reskontro {

void KobleLinjer(data::Dataset& bilag, data::Dataset& linjer) {
  linjer.setSql(QStringLiteral("SELECT * FROM Post WHERE FakturaID = :FakturaID ORDER BY PostID"));
  // As a detail of bilag keyed on FakturaID, the lines follow whichever voucher is current there.
  linjer.setMaster(&bilag, QStringLiteral("FakturaID"));
  linjer.addCalculatedField(QStringLiteral("RabattTekst"));
  // A text line's sum cell stays empty, whatever amount the row holds.
  linjer.addCalculatedField(QStringLiteral("LinjeSum"), data::FieldType::Float);
  linjer.onCalcFields = [](data::Dataset& d) {
    // This is plain concatenation with no separator: Rabatt "10" and RabattType "%" give "10%".
    d.fieldByName(QStringLiteral("RabattTekst"))
        .setValue(d.fieldByName(QStringLiteral("Rabatt")).asString() +
                  d.fieldByName(QStringLiteral("RabattType")).asString());
    const bool tekstlinje = linje::ErTekstlinje(linje::Merke::VareNr, d.fieldByName(QStringLiteral("VareNr")).value());
    d.fieldByName(QStringLiteral("LinjeSum"))
        .setValue(tekstlinje ? QVariant() : d.fieldByName(QStringLiteral("SumUMva")).value());
  };
}

void VisKunde(data::Dataset& bilag, data::Dataset& linjer, const QString& kundeNr, const QString& kunde) {
  // The lines close first because bilag is their master; bilag opens again before them so they
  // have a current voucher to follow.
  linjer.close();
  bilag.close();
  bilag.setSql(QStringLiteral(
      "SELECT *, (Betalt = 'Ja') AS BetaltMerke FROM Devared WHERE KundeNr = :KundeNr AND Kunde = :Kunde"));
  bilag.setParam(QStringLiteral("KundeNr"), kundeNr);
  bilag.setParam(QStringLiteral("Kunde"), kunde);
  bilag.open();
  linjer.open();
}

double Total(const data::Dataset& linjer) {
  // Also called as the rows are read, before the dataset counts as open.
  double total = 0;
  const data::Field* vareNr = linjer.findField(QStringLiteral("VareNr"));
  const data::Field* sum = linjer.findField(QStringLiteral("SumUMva"));
  // A missing VareNr or SumUMva field ends the loop at once and gives 0. valueAt reads each row by
  // index, so the current row stays put; lines of 100, a text line and 50 give 150.
  for (int rad = 0; vareNr && sum && rad < linjer.recordCount(); ++rad)
    if (!linje::ErTekstlinje(linje::Merke::VareNr, linjer.valueAt(rad, *vareNr)))
      total += linjer.valueAt(rad, *sum).toDouble();
  return total;
}

}  // namespace reskontro
