#pragma once
// The import from Yrkesbua Devared: its customers and/or products into the invoice database.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/ui/window.h"

class QCheckBox;

namespace data {
class Connection;
}
namespace Ui {
class TfrmImportFraYrkFakt;
}

class TfrmImportFraYrkFakt : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // `db`: the invoice database the rows go into.
  TfrmImportFraYrkFakt(QWidget* owner, data::Connection* db);
  ~TfrmImportFraYrkFakt() override;

  // The machine's program-files folder ("ProgramFilesDir"); "" when unknown.
  static QString GetProgramFilesFolder();

  QCheckBox* chkKunder() const;
  QCheckBox* chkVarer() const;

 private:
  void btnOkClick();

  std::unique_ptr<Ui::TfrmImportFraYrkFakt> ui;
  data::Connection* db_;
};
