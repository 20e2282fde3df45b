/*
 * Prints the product register. The sort order comes from registerliste::Sortering over
 * kVareKolonner, using the radio group and the descending choice. OK passes that order, with a
 * TrapVareliste factory, to registerliste::SkrivUt.
 */
#include "faktura/invoicing/formUtskriftAvVareliste.h"

#include <QPushButton>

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
  return registerliste::Sortering(registerliste::kVareKolonner, *ui->grpSorterPaa, ui->rdbSynkende->isChecked());
}

void TfrmUtskriftAvVareliste::btnOKClick() {
  // The dialog closes only when SkrivUt returns true; otherwise it stays open for another choice.
  if (registerliste::SkrivUt([this] { return std::make_unique<TrapVareliste>(db_); }, Sortering())) accept();
}
