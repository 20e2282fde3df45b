/*
 * Shows the product table in a grid for picking one product. The list opens when the window is
 * shown and closes when the dialog finishes. A title click reorders it through a
 * vareliste::Sortering that lives as long as the window. The search button moves to the next
 * matching row. OK, a grid double click or a double click on the window copies the current row
 * into the receiver's line through vareliste::FyllLinje, moves the focus to the receiver's
 * quantity edit and accepts. Nothing resets the statement that a sort sets, so a later showing
 * reopens with the last sort statement, not kVarelisteSql.
 */
#include "faktura/invoicing/Vareliste.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>

#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"
#include "ui_Vareliste.h"

TfrmVareliste::TfrmVareliste(QWidget* owner, data::Connection* db, Varemottaker* mottaker)
    : Window(owner), ui(std::make_unique<Ui::TfrmVareliste>()), mottaker_(mottaker) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmVareliste"));
  setProperty("helpContext", 15);

  adoqVareliste_ = new data::Dataset(db, this);
  adoqVareliste_->setObjectName(QStringLiteral("adoqVareliste"));
  adoqVareliste_->setSql(vareliste::kVarelisteSql);

  model_ = new data::DatasetTableModel(adoqVareliste_, this);
  model_->setObjectName(QStringLiteral("dsVareliste"));
  model_->setColumns(
      {{"VareNr", "Varenr"}, {"Beskrivelse", "Beskrivelse"}, {"Pris", "Pris"}, {"Mva", "Mva"}, {"Enhet", "Enhet"}});
  data::GridOptions options;
  options.onDoubleClick = [this] { guarded("btnOKClick", [this] { btnOKClick(); }); };
  data::setUpGrid(ui->DBAdvStringGrid1, model_, options);
  ui->DBAdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Column 1 is Beskrivelse in the column list above; it takes the spare width while the other
  // columns stay user-resizable.
  ui->DBAdvStringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  ui->DBAdvStringGrid1->horizontalHeader()->setSectionsClickable(true);

  handle(ui->btnOK, &QPushButton::clicked, "btnOKClick", [this] { btnOKClick(); });
  handle(ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { reject(); });
  handle(
      ui->btnSok, &QPushButton::clicked, "btnSokClick", [this] { btnSokClick(); }, ui::Standard);
  handle(
      ui->DBAdvStringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, "DBAdvStringGrid1ClickCell",
      [this](int column) { DBAdvStringGrid1ClickCell(column); }, ui::Standard);
  handle(this, &QDialog::finished, "FormClose", [this] { FormClose(); });
  // edtFinnEnter and edtFinnExit: Enter in the search edit searches.
  ui::defaultWhileFocused(ui->edtFinn, ui->btnSok, ui->btnOK);
}

TfrmVareliste::~TfrmVareliste() = default;

void TfrmVareliste::showEvent(QShowEvent* event) {
  ui::centreOnMainWindow(this);
  Window::showEvent(event);
  guarded("FormShow", [this] { FormShow(); });
}

void TfrmVareliste::FormShow() {
  // The dataset opens only when it is closed, so a show while it is still open keeps the current
  // row.
  if (!adoqVareliste_->isActive()) adoqVareliste_->open();
}

void TfrmVareliste::FormClose() { adoqVareliste_->close(); }

void TfrmVareliste::btnOKClick() {
  // Without a receiver the button does nothing and the dialog stays open.
  if (!mottaker_) return;
  vareliste::FyllLinje(mottaker_->VareLinje(), *adoqVareliste_);
  mottaker_->FokuserAntall();
  accept();
}

void TfrmVareliste::btnSokClick() {
  vareliste::SokNeste(*adoqVareliste_, ui->edtFinn->text(), {QStringLiteral("Beskrivelse"), QStringLiteral("VareNr")});
}

void TfrmVareliste::DBAdvStringGrid1ClickCell(int column) {
  // The grid's columns are exactly the fields that Sortering's default constructor accepts, so a
  // click on any shown title gives a known field. The direction starts at ASC and turns before it
  // is used, so the first click on any column sorts descending.
  vareliste::Sorter(*adoqVareliste_, sortering_, model_->columns().value(column).field);
}

void TfrmVareliste::mouseDoubleClickEvent(QMouseEvent* event) {
  Window::mouseDoubleClickEvent(event);
  guarded("btnOKClick", [this] { btnOKClick(); });
}
