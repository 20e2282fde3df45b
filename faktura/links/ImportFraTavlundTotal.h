#pragma once
// The project browser: the companies of Tavlund Total's database and the projects of the chosen
// one, with number, name and status. Takes nothing into Devared.
#include <QDialog>
#include <memory>

#include "faktura/links/DataBaseModul.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmImportFraTLT;
}

class TfrmImportFraTLT : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  explicit TfrmImportFraTLT(QWidget* owner);
  ~TfrmImportFraTLT() override;

  KontaktTilkobling ADOConnection1;
  bool TilkoblingSatt = false;

  void LoadCompanies();
  void LoadProjects(int bedriftId);
  void cboBedriftChange();

 protected:
  void firstShown() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FormShow();
  void FormPaint();

  std::unique_ptr<Ui::TfrmImportFraTLT> ui;
};
