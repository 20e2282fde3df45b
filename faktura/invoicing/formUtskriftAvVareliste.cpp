#include "faktura/invoicing/formUtskriftAvVareliste.h"

#include <QButtonGroup>
#include <QPushButton>

#include "faktura/invoicing/Listeutskrift.h"
#include "faktura/invoicing/reportVareliste.h"
#include "faktura/invoicing/ui_formUtskriftAvVareliste.h"

TfrmUtskriftAvVareliste::TfrmUtskriftAvVareliste(QWidget* owner, data::Connection* db)
    : Window(owner), ui(std::make_unique<Ui::TfrmUtskriftAvVareliste>()), db_(db) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmUtskriftAvVareliste"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(sizeHint());
  handle(
      ui->btnOK, &QPushButton::clicked, "btnOKClick", [this] { btnOKClick(); }, ui::Standard);
  handle(
      ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { reject(); }, ui::Standard);
}

TfrmUtskriftAvVareliste::~TfrmUtskriftAvVareliste() = default;

QString TfrmUtskriftAvVareliste::Sortering() const {
  const QButtonGroup* valg = ui->grpSorterPaa;
  return registerliste::Sortering(registerliste::kVareKolonner, int(valg->buttons().indexOf(valg->checkedButton())),
                                  ui->rdbSynkende->isChecked());
}

void TfrmUtskriftAvVareliste::btnOKClick() {
  const QString sortering = Sortering();
  const bool skrevet = listeutskrift::SkrivUtMedRapport(
      [&] {
        auto rapport = std::make_unique<TrapVareliste>(db_);
        rapport->Sortering = sortering;
        return rapport;
      },
      false);
  if (skrevet) accept();
}
