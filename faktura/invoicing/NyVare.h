#pragma once
// The line editor "Ny vare" / "Endre vare": one product line or text line of a voucher, its
// amounts computed and stored, and the invoice window shown again with the line selected.
#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

#include "faktura/invoicing/Vareliste.h"
#include "platform/ui/window.h"

class QLineEdit;
class QTabWidget;
class TfrmFaktura;

namespace data {
class Connection;
class Dataset;
class DataSource;
}  // namespace data
namespace Ui {
class TfrmNyVare;
}

class TfrmNyVare : public ui::Window<QDialog>, public Varemottaker {
  Q_OBJECT

 public:
  // Opens the (empty) line dataset; the opener prepares a line and shows the editor.
  TfrmNyVare(QWidget* owner, data::Connection* db, TfrmFaktura* faktura);
  ~TfrmNyVare() override;

  // A new line for the invoice window's current voucher, with the company's VAT rate.
  void NyLinje(double mva);
  // The stored line with this id, on the tab of its kind; the caption "Endre vare".
  void EndreLinje(qint64 postId);

  // The voucher the line is written on: the one shown when the editor was opened, for a changed
  // line its own; whatever the invoice window shows at OK.
  std::optional<qint64> fakturaId() const { return fakturaId_; }
  data::Dataset* adoqNyVare() const { return adoqNyVare_; }

  void BitBtn1Click();
  void DBEdit1Exit();
  void btnVarelisteClick();

  // What the product picker writes into.
  data::Dataset& VareLinje() override { return *adoqNyVare_; }
  void FokuserAntall() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormClose();
  // Shown above the window the user works in and the program's stay-on-top lists, with the keyboard.
  void vis();
  // The line stored on its voucher, in one transaction that finds the voucher unprinted first
  // (bilag::SkrevetUt otherwise, nothing stored); answers the line's id.
  qint64 lagreLinje(double sats);
  void tabVisning();
  void visFane(QWidget* fane);
  bool erTekstlinje() const;
  TfrmFaktura& faktura() const;

  std::unique_ptr<Ui::TfrmNyVare> ui;
  data::Connection* db_;
  QPointer<TfrmFaktura> faktura_;
  data::Dataset* adoqNyVare_;
  data::DataSource* dsNyFaktura_;
  data::Dataset* adoqVarer_;
  std::optional<qint64> fakturaId_;
};
