/*
 * Customer history dialog. Two datasets, vouchers and their lines, are linked by
 * reskontro::KobleLinjer so that the lines follow the current voucher, and each is shown by its
 * own table model and grid. VisKunde loads one customer through reskontro::VisKunde. Every change
 * of the line rows rewrites the footer total and refits the number columns. Header resizes keep
 * the total label under the sum column. VisKundehistorikk builds the dialog on the stack, loads
 * the customer and runs it modal.
 */
#include "faktura/invoicing/Kundereskontro.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "faktura/invoicing/Linjebelop.h"
#include "faktura/invoicing/Reskontro.h"
#include "faktura/invoicing/ui_Kundereskontro.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/numberformat.h"

namespace {
// Columns of the line grid.
constexpr int kVaretekst = 1, kSum = 6;
// Indices into varelinjer_'s columns; VareNr (0), Varetekst (1) and Enhet (4) are sized by other
// means.
constexpr int kTallkolonner[] = {2, 3, 5, kSum};  // Pris, Antall, Rabatt, Sum
// The footer's total ends this far inside the sum column's right edge.
constexpr int kTotalInnrykk = 4;
}  // namespace

TfrmKundereskontro::TfrmKundereskontro(QWidget* owner, data::Connection* db)
    : Window(owner), ui(std::make_unique<Ui::TfrmKundereskontro>()), db_(db) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmKundereskontro"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  qryFakturaer_ = new data::Dataset(db_, this);
  qryFakturaer_->setObjectName(QStringLiteral("qryFakturaer"));
  qryVarelinjer_ = new data::Dataset(db_, this);
  qryVarelinjer_->setObjectName(QStringLiteral("qryVarelinjer"));
  // The link is made before any model or grid sees the datasets.
  reskontro::KobleLinjer(*qryFakturaer_, *qryVarelinjer_);

  constexpr Qt::Alignment venstre = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr Qt::Alignment hoyre = Qt::AlignRight | Qt::AlignVCenter;
  fakturaer_ = new data::DatasetTableModel(qryFakturaer_, this);
  fakturaer_->setColumns({
      {"FakturaID", "ID", 50, venstre},
      {"Dato", "Dato", 80, venstre},
      {"FakturaNr", "Nummer", 70, hoyre},
      {"Type", "Type", 90, venstre},
      {"Forfall", "Forfall", 80, venstre},
      {"BetaltMerke", "Betalt", 50, Qt::AlignCenter, {}, true},
      {"VorRef", "Vår ref.", 120, venstre},
      {"DeresRef", "Kunde ref.", 120, venstre},
  });
  data::GridOptions fakturaValg;
  fakturaValg.sortOnTitleClick = true;
  data::setUpGrid(ui->grdFakturaer, fakturaer_, fakturaValg);
  ui->grdFakturaer->horizontalHeader()->setStretchLastSection(true);

  varelinjer_ = new data::DatasetTableModel(qryVarelinjer_, this);
  varelinjer_->setColumns({
      {"VareNr", "Vare nr.", 70, venstre},
      {"Beskrivelse", "Varetekst", 220, venstre},
      {"Pris", "Pris", 90, hoyre, "### ### ##0.00"},
      {"Antall", "Antall", 60, hoyre, "0.00"},
      {"Enhet", "Enhet", 50, venstre},
      {"RabattTekst", "Rabatt", 60, hoyre},
      {"LinjeSum", "Sum", 100, hoyre, "### ### ##0.00"},
  });
  varelinjer_->setTextRows(
      [this](int rad) {
        // A row is a text row when its VareNr holds the text-line mark; the ledger reads the
        // VareNr column, not FakturaNr.
        return linje::ErTekstlinje(linje::Merke::VareNr, varelinjer_->value(rad, QStringLiteral("VareNr")));
      },
      0, 5, 1);
  data::setUpGrid(ui->grdVarelinjer, varelinjer_);
  // The description takes the room left over; tilpassTallkolonner sizes the number columns.
  ui->grdVarelinjer->horizontalHeader()->setSectionResizeMode(kVaretekst, QHeaderView::Stretch);
  // No selection shown: the grid follows its dataset's row, but nothing marks it.
  ui->grdVarelinjer->setSelectionMode(QAbstractItemView::NoSelection);
  ui->grdVarelinjer->setFocusPolicy(Qt::NoFocus);
  QPalette farger = ui->grdVarelinjer->palette();
  for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
    // The highlight colours are set to the normal base and text colours, in both the active and
    // the inactive group, so the current row looks like any other row.
    farger.setColor(gruppe, QPalette::Highlight, farger.color(gruppe, QPalette::Base));
    farger.setColor(gruppe, QPalette::HighlightedText, farger.color(gruppe, QPalette::Text));
  }
  ui->grdVarelinjer->setPalette(farger);

  // The footer's amount stands under the last column.
  connect(ui->grdVarelinjer->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { plasserTotal(); });
  // sectionResized alone misses changes to the header's own geometry, so both signals re-place the
  // total.
  connect(ui->grdVarelinjer->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { plasserTotal(); });
  // A change of line rows, such as a move to another voucher, rewrites the total and refits the
  // columns.
  connect(qryVarelinjer_, &data::Dataset::rowsChanged, this, [this] { grdFakturaerSelectionChanged(); });
  // Called once before any data, so the label and the columns start sized for an empty list.
  grdFakturaerSelectionChanged();

  handle(
      ui->btnClose, &QPushButton::clicked, "btnCloseClick", [this] { reject(); }, ui::Standard);
}

TfrmKundereskontro::~TfrmKundereskontro() {
  // The children outlive ui: hiding or closing them must no longer reach it.
  ui->grdVarelinjer->horizontalHeader()->disconnect(this);
  qryVarelinjer_->disconnect(this);
}

void TfrmKundereskontro::VisKunde(const QString& kundeNr, const QString& kunde) {
  // For example, "Kunde A   -  Kunde nr:1001".
  ui->lblKunde->setText(kunde + QStringLiteral("   -  Kunde nr:") + kundeNr);
  reskontro::VisKunde(*qryFakturaer_, *qryVarelinjer_, kundeNr, kunde);
}

void TfrmKundereskontro::grdFakturaerSelectionChanged() {
  // The total of the current voucher's lines, formatted with group separators.
  ui->lblTotal->setText(machine::formatFloat(QStringLiteral("### ### ### ##0.00"), reskontro::Total(*qryVarelinjer_)));
  tilpassTallkolonner();
}

void TfrmKundereskontro::tilpassTallkolonner() {
  QTableView* grid = ui->grdVarelinjer;
  const QAbstractItemView* celler = grid;  // the cells' own widths
  for (int c : kTallkolonner) {
    // Each number column takes the widest of its declared width, its title and its cells. For
    // example, a declared width of 100, a title hint of 40 and cells of 120 give 120.
    int bredde = qMax(varelinjer_->columns()[c].width, grid->horizontalHeader()->sectionSizeHint(c));
    bredde = qMax(bredde, celler->sizeHintForColumn(c));
    // The footer's total stands under the sum.
    if (c == kSum) bredde = qMax(bredde, ui->lblTotal->sizeHint().width() + kTotalInnrykk);
    grid->setColumnWidth(c, bredde);
  }
}

void TfrmKundereskontro::plasserTotal() {
  const QHeaderView* hode = ui->grdVarelinjer->horizontalHeader();
  // The label ends kTotalInnrykk inside the sum section. A section narrower than that gives width
  // 0, not a negative width.
  ui->lblTotal->setFixedWidth(qMax(0, hode->sectionSize(kSum) - kTotalInnrykk));
}

void VisKundehistorikk(QWidget* owner, data::Connection* db, const QString& kundeNr, const QString& kunde) {
  // The dialog lives on the stack and is freed on return. An exception from VisKunde leaves before
  // runModal, so nothing is shown.
  TfrmKundereskontro frmKundereskontro(owner, db);
  frmKundereskontro.VisKunde(kundeNr, kunde);
  ui::runModal(&frmKundereskontro);
}
