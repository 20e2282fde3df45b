#pragma once
// "Kundehistorikk": every voucher of one customer and, for the voucher chosen, its lines with the
// total excluding VAT.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

class QLabel;
class QTableView;

namespace data {
class Connection;
class Dataset;
class DatasetTableModel;
}  // namespace data
namespace Ui {
class TfrmKundereskontro;
}

class TfrmKundereskontro : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  TfrmKundereskontro(QWidget* owner, data::Connection* db);
  ~TfrmKundereskontro() override;

  // The vouchers whose stored customer number and name both equal these (without regard to case).
  void VisKunde(const QString& kundeNr, const QString& kunde);

  data::Dataset* qryFakturaer() const { return qryFakturaer_; }
  data::Dataset* qryVarelinjer() const { return qryVarelinjer_; }

 private:
  // The lines follow the voucher grid's current row; this writes the footer's total.
  void grdFakturaerSelectionChanged();
  // The number columns as wide as their longest text (the sum also as its total); the
  // description takes the rest.
  void tilpassTallkolonner();
  void plasserTotal();

  std::unique_ptr<Ui::TfrmKundereskontro> ui;
  data::Connection* db_;
  data::Dataset* qryFakturaer_;
  data::Dataset* qryVarelinjer_;
  data::DatasetTableModel* fakturaer_;
  data::DatasetTableModel* varelinjer_;
};

// The customer register's "Historikk": the ledger of the customer in hand, modal, freed when it
// closes. A failure to read the vouchers reaches the caller and nothing is shown.
void VisKundehistorikk(QWidget* owner, data::Connection* db, const QString& kundeNr, const QString& kunde);
