#pragma once
// The project browser: the companies of Tavlund Total's database and the projects of the chosen
// one, with number, name and status. Takes nothing into Devared.
#include <QDialog>
#include <QString>
#include <QVector>
#include <memory>

#include "faktura/links/DataBaseModul.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmImportFraTLT;
}

struct TotalBedrift {
  int bedriftId = 0;
  QString navn;
};
struct TotalProsjekt {
  int entitetId = 0;
  QString nummer, navn, status;
};

// The companies with their contact's name, in the server's order.
QVector<TotalBedrift> LesBedrifter(data::Connection& db);
// The entities that are projects of the company, in the server's order.
QVector<int> ProsjekterForBedrift(data::Connection& db, int bedriftId);
// A project's number, name and status from its fields ("" for a field it lacks).
TotalProsjekt LesProsjekt(data::Connection& db, int entitetId);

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
