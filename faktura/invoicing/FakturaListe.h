#pragma once
// The invoice list "Fakturaliste": the vouchers of one year (reminders left out) with their
// totals, sorted by a title click; shows the chosen one in the invoice window, sets it paid or
// unpaid, prints the grid, and remembers sort, year and line between openings.
#include <QDialog>
#include <memory>

#include "faktura/invoicing/Bilagslister.h"
#include "faktura/invoicing/FakturaListeTilstand.h"
#include "platform/ui/window.h"

class QTableView;

namespace data {
class Dataset;
class DatasetTableModel;
}  // namespace data
namespace Ui {
class TfrmFakturaListe;
}

class TfrmFakturaListe : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // Fills the year list and the grid at the remembered year (FormCreate).
  TfrmFakturaListe(QWidget* owner, bilagslister::Hoved hoved);
  ~TfrmFakturaListe() override;

  void cboAarChange();
  void btnOKClick();
  void btnAvbrytClick();
  void btnSetBetaltClick();
  void BitBtn1Click();

  data::Dataset* adoqFakturaListe() const { return adoqFakturaListe_; }
  // The grid row that is current, -1 when none is.
  int gjeldendeRad() const;

  // The grid's columns; column 9 holds the voucher's id.
  enum Kolonne { KolNr, KolKundeNr, KolKunde, KolDato, KolType, KolBetalt, KolFakturert, KolForfall, KolSum, KolId };

 public slots:
  void done(int result) override;

 protected:
  void firstShown() override { FormShow(); }

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void OppdaterGrid(const QString& aar);

  std::unique_ptr<Ui::TfrmFakturaListe> ui;
  bilagslister::Hoved hoved_;
  data::Dataset* adoqFakturaListe_;
  data::DatasetTableModel* model_;
  int husketLinje_ = 1;
};
