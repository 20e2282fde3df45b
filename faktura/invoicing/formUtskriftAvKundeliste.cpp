/*
 * Prints the customer register. The sort order comes from registerliste::Sortering over
 * kKundeKolonner, using the radio group and the descending choice. OK passes that order, with a
 * TrepKundeliste factory, to registerliste::SkrivUt.
 */
#include "faktura/invoicing/formUtskriftAvKundeliste.h"

#include <QPushButton>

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
  return registerliste::Sortering(registerliste::kKundeKolonner, *ui->grpSorterPaa, ui->rdbSynkende->isChecked());
}

void TfrmUtskriftAvKundeliste::btnOKClick() {
  // The dialog closes only when SkrivUt returns true; otherwise it stays open for another choice.
  if (registerliste::SkrivUt([this] { return std::make_unique<TrepKundeliste>(db_); }, Sortering())) accept();
}
