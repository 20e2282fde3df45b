#pragma once
// The contact editor: one contact of Tavlund Total's register with its category, contact persons
// and note. Modeless: several can be open beside the register; closing only hides it.
#include <QDialog>
#include <memory>

#include "platform/ui/window.h"

namespace Ui {
class TfrmKontaktperson;
}
namespace data {
class Connection;
class Dataset;
class DataSource;
class DatasetTableModel;
}  // namespace data
class QLineEdit;

class TfrmKontaktperson : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  explicit TfrmKontaktperson(QWidget* owner);
  ~TfrmKontaktperson() override;

  data::Dataset* qryKontakt = nullptr;
  data::Dataset* qryKontaktSF = nullptr;  // the contact persons, detail of the contact
  data::Dataset* qryKategori = nullptr;   // the contact's category links, detail of the contact
  // The contact was made by the register for this editor; closing without OK removes it.
  bool NyKontakt = false;

  // The register's part: a new contact row (stored at once, so it has its id), or an existing one;
  // then the details are opened.
  void ApneNy();
  void ApneKontakt(int kontaktId);
  int kontaktId() const;

  void btnOkClick();
  void btnAvbrytClick();
  void BitBtnNewClick();
  void BitBtnDeleteClick();
  void PageControl1Change();
  void edtPostnrExit();
  void edtEpostClick();
  void edtWebClick();
  void FormResize();

 signals:
  // The editor closed (the register lists its contacts again).
  void lukket();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FormClose();
  void fyllKategorier();
  void visKategori();
  // The hand over the text of an address field, the plain cursor elsewhere.
  void markerLenke(QLineEdit* felt, bool lenke);
  data::Connection& tilkobling() const;

  std::unique_ptr<Ui::TfrmKontaktperson> ui;
  data::DataSource* dsrcKontakt = nullptr;
  data::DatasetTableModel* personer_ = nullptr;
  bool kategoriEndret_ = false;
  bool lagret_ = false;
  bool lukket_ = false;
};
