#include "faktura/invoicing/formUtskriftAvKundeliste.h"

#include <QButtonGroup>
#include <QPushButton>

#include "faktura/invoicing/Listeutskrift.h"
#include "faktura/invoicing/reportKundeliste.h"
#include "faktura/invoicing/ui_formUtskriftAvKundeliste.h"

TfrmUtskriftAvKundeliste::TfrmUtskriftAvKundeliste(QWidget* owner, data::Connection* db)
    : Window(owner), ui(std::make_unique<Ui::TfrmUtskriftAvKundeliste>()), db_(db) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmUtskriftAvKundeliste"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(sizeHint());
  handle(
      ui->btnOK, &QPushButton::clicked, "btnOKClick", [this] { btnOKClick(); }, ui::Standard);
  handle(
      ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { reject(); }, ui::Standard);
}

TfrmUtskriftAvKundeliste::~TfrmUtskriftAvKundeliste() = default;

QString TfrmUtskriftAvKundeliste::Sortering() const {
  const QButtonGroup* valg = ui->grpSorterPaa;
  return registerliste::Sortering(registerliste::kKundeKolonner, int(valg->buttons().indexOf(valg->checkedButton())),
                                  ui->rdbSynkende->isChecked());
}

void TfrmUtskriftAvKundeliste::btnOKClick() {
  const QString sortering = Sortering();
  const bool skrevet = listeutskrift::SkrivUtMedRapport(
      [&] {
        auto rapport = std::make_unique<TrepKundeliste>(db_);
        rapport->Sortering = sortering;
        return rapport;
      },
      false);
  if (skrevet) accept();
}
