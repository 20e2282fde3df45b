/*
 * A non-modal picker over the Kunde table. The constructor builds a dataset with a grid model over
 * it and wires the buttons, header clicks and row double-clicks to the handlers. Each show filters
 * the dataset to the active company and opens it, and each hide closes it. OK copies the current
 * customer into the voucher held by the Kundemottak, runs the optional due-date callback and
 * closes the window. Search and title-click sort go to the vareliste helpers, which work on the
 * same dataset and the Sortering member.
 */
#include "faktura/invoicing/Kundeliste.h"

#include <QHeaderView>
#include <QPushButton>

#include "faktura/invoicing/ui_Kundeliste.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"

TfrmKundeliste::TfrmKundeliste(QWidget* owner, data::Connection* db, int aktivBedriftID, Kundemottak mottak)
    : Window(owner),
      ui(std::make_unique<Ui::TfrmKundeliste>()),
      aktivBedriftID_(aktivBedriftID),
      mottak_(std::move(mottak)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmKundeliste"));
  setProperty("helpContext", 14);
  setModal(false);

  adoqKunder_ = new data::Dataset(db, this);
  adoqKunder_->setObjectName(QStringLiteral("adoqKunder"));
  adoqKunder_->setSql(kundeliste::kKundelisteSql);

  dsKunder_ = new data::DatasetTableModel(adoqKunder_, this);
  dsKunder_->setObjectName(QStringLiteral("dsKunder"));
  dsKunder_->setColumns(
      {{"KundeNr", "Kundenr."}, {"Kunde", "Kunde"}, {"Adresse1", "Adresse"}, {"PostNr", "Postnr."}, {"Sted", "Sted"}});
  data::GridOptions options;
  // A double-click on a row does exactly what OK does, under the same guarded name.
  options.onDoubleClick = [this] { guarded("btnOKClick", [this] { btnOKClick(); }); };
  data::setUpGrid(ui->DBAdvStringGrid1, dsKunder_, options);
  QHeaderView* header = ui->DBAdvStringGrid1->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  // Only column 1, the customer name, stretches with the window; the other columns keep widths the
  // user can drag.
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionsClickable(true);

  handle(ui->btnOK, &QPushButton::clicked, "btnOKClick", [this] { btnOKClick(); });
  handle(
      ui->BitBtn2, &QPushButton::clicked, "BitBtn2Click", [this] { close(); }, ui::Standard);
  handle(
      ui->btnSok, &QPushButton::clicked, "btnSokClick", [this] { btnSokClick(); }, ui::Standard);
  handle(
      header, &QHeaderView::sectionClicked, "DBAdvStringGrid1ClickCell",
      [this](int column) { DBAdvStringGrid1ClickCell(column); }, ui::Standard);
  // edtFinnEnter and edtFinnExit: Enter in the search edit searches.
  ui::defaultWhileFocused(ui->edtFinn, ui->btnSok, ui->btnOK);
}

TfrmKundeliste::~TfrmKundeliste() = default;

void TfrmKundeliste::showEvent(QShowEvent* event) {
  // Centred before the base showEvent, so the window appears at its final place.
  ui::centreOnMainWindow(this);
  Window::showEvent(event);
  guarded("FormShow", [this] { FormShow(); });
}

void TfrmKundeliste::hideEvent(QHideEvent* event) {
  Window::hideEvent(event);
  guarded("FormClose", [this] { FormClose(); });
}

void TfrmKundeliste::FormShow() {
  // Only the open company's customers; the filter stays through every re-sort.
  adoqKunder_->setFilter(QStringLiteral("BedriftID = %1").arg(aktivBedriftID_));
  adoqKunder_->setFiltered(true);
  if (!adoqKunder_->isActive()) adoqKunder_->open();
}

void TfrmKundeliste::FormClose() { adoqKunder_->close(); }

void TfrmKundeliste::btnOKClick() {
  // With an empty list, or when KanHenteKunde refuses the receiver, nothing is copied and the
  // window stays open.
  if (adoqKunder_->isEmpty() || !KanHenteKunde(mottak_)) return;
  kundeliste::FyllBilag(*mottak_.bilag, *adoqKunder_);
  // The callback is optional and runs only after the customer's fields are in the voucher.
  if (mottak_.forfallEtterBetingelser) mottak_.forfallEtterBetingelser();
  close();
}

void TfrmKundeliste::btnSokClick() { vareliste::SokNeste(*adoqKunder_, ui->edtFinn->text(), kundeliste::kSokefelter); }

void TfrmKundeliste::DBAdvStringGrid1ClickCell(int column) {
  // The clicked column's index is mapped to the model's field name. QList::value gives a default
  // column for an index out of range.
  vareliste::Sorter(*adoqKunder_, sortering_, dsKunder_->columns().value(column).field);
}
