#pragma once
// "Valg for fakturajournal": the period whose invoices and credit notes the journal prints.
#include <QDialog>
#include <functional>
#include <memory>

#include "platform/ui/window.h"

class QDateEdit;

namespace data {
class Connection;
}
namespace Ui {
class TfrmJournal;
}

class TfrmJournal : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // `firmanavn`: the company name the invoice window shows.
  TfrmJournal(QWidget* owner, data::Connection* db, std::function<QString()> firmanavn);
  ~TfrmJournal() override;

  void btnJournalClick();

  QDateEdit* dtpFraDato() const;
  QDateEdit* dtpTilDato() const;

 protected:
  void firstShown() override { FormShow(); }

 private:
  void FormShow();

  std::unique_ptr<Ui::TfrmJournal> ui;
  data::Connection* db_;
  std::function<QString()> firmanavn_;
};
