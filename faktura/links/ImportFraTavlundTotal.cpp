/*
 * A browse-only dialog that lists Tavlund Total's companies in a combo box and the projects of the
 * selected one in a grid. firstShown has FormShow set the connection string, fill the companies
 * and load the first company's projects; a later change of company reloads the grid through
 * cboBedriftChange. Each paint while TilkoblingSatt is false queues a reject, so a missing
 * install, connection string or failed assignment closes the window.
 */
#include "faktura/links/ImportFraTavlundTotal.h"

#include <QHeaderView>
#include <QTimer>

#include "faktura/links/ImportFraTavlundTotalData.h"
#include "platform/ui/dialogs.h"
#include "shared/Tavlundcommon.h"
#include "shared/Tavlundconnection.h"
#include "ui_ImportFraTavlundTotal.h"

TfrmImportFraTLT::TfrmImportFraTLT(QWidget* owner) : Window(owner), ui(std::make_unique<Ui::TfrmImportFraTLT>()) {
  ui->setupUi(this);
  ADOConnection1.LoginPrompt = false;
  QTableWidget* grid = ui->grdProsjekter;
  grid->setColumnCount(4);
  grid->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("Prosjektnummer"),
                                   QStringLiteral("Prosjektnavn"), QStringLiteral("Status")});
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  grid->horizontalHeader()->setMinimumSectionSize(1);
  handle(
      ui->cboBedrift, &QComboBox::currentIndexChanged, "cboBedriftChange", [this] { cboBedriftChange(); },
      ui::Standard);
}

TfrmImportFraTLT::~TfrmImportFraTLT() = default;

void TfrmImportFraTLT::firstShown() {
  // An exception from FormShow is reported the standard way, and FormPaint still runs after it.
  guarded(
      QStringLiteral("FormShow"), [this] { FormShow(); }, ui::Standard);
  FormPaint();
}

void TfrmImportFraTLT::FormShow() {
  // Only an installed Tavlund Total is asked for its settings: the lookup would otherwise write
  // a "tavlund.ini" into Devared's own folder.
  if (GetTotalInstallDir().isEmpty()) return;
  const QString tilkobling = GetTotalConnectionString();
  if (!tilkobling.isEmpty()) {
    guarded(
        QStringLiteral("FormShow"),
        [&] {
          ADOConnection1.ConnectionString = tilkobling;
          TilkoblingSatt = true;
        },
        ui::Report.withPrefix("TfrmImportFraTLT::FormShow:"));
  }
  // A failed assignment leaves TilkoblingSatt false, and nothing is loaded.
  if (!TilkoblingSatt) return;
  LoadCompanies();
  if (ui->cboBedrift->count() > 0) {
    // Blocked so the index change does not run cboBedriftChange; the first company's projects are
    // loaded once, explicitly, below.
    const QSignalBlocker stille(ui->cboBedrift);
    ui->cboBedrift->setCurrentIndex(0);
  }
  if (ui->cboBedrift->count() > 0) LoadProjects(ui->cboBedrift->itemData(0).toInt());
}

void TfrmImportFraTLT::paintEvent(QPaintEvent* event) {
  Window::paintEvent(event);
  FormPaint();
}

void TfrmImportFraTLT::FormPaint() {
  // The zero timer runs reject after the paint has finished; the check repeats on each paint until
  // the window is hidden.
  if (!TilkoblingSatt && isVisible()) QTimer::singleShot(0, this, [this] { reject(); });
}

void TfrmImportFraTLT::LoadCompanies() {
  const QVector<prosjektleser::TotalBedrift> bedrifter = prosjektleser::LesBedrifter(ADOConnection1);
  // Clearing and refilling with signals blocked keeps cboBedriftChange from loading projects for a
  // passing index; each item's data is the company id.
  const QSignalBlocker stille(ui->cboBedrift);
  ui->cboBedrift->clear();
  for (const prosjektleser::TotalBedrift& b : bedrifter) ui->cboBedrift->addItem(b.navn, b.bedriftId);
}

void TfrmImportFraTLT::LoadProjects(int bedriftId) {
  QTableWidget* grid = ui->grdProsjekter;
  grid->clearContents();
  guarded(
      QStringLiteral("LoadProjects"),
      [&] {
        // One query for the ids and three more per project, one per field; an exception stops the
        // loop and leaves the rows filled so far.
        const QVector<int> prosjekter = prosjektleser::ProsjekterForBedrift(ADOConnection1, bedriftId);
        grid->setRowCount(int(prosjekter.size()));
        for (int rad = 0; rad < prosjekter.size(); ++rad) {
          const prosjektleser::TotalProsjekt p = prosjektleser::LesProsjekt(ADOConnection1, prosjekter[rad]);
          const QString celler[] = {QString::number(p.entitetId), p.nummer, p.navn, p.status};
          for (int k = 0; k < 4; ++k) grid->setItem(rad, k, new QTableWidgetItem(celler[k]));
        }
        // The id column shrinks to one pixel after filling, which the minimum section size set in
        // the constructor allows.
        grid->setColumnWidth(0, 1);
      },
      ui::Report.withHourglass());
}

void TfrmImportFraTLT::cboBedriftChange() {
  // Index -1, the empty combo, loads nothing.
  if (ui->cboBedrift->currentIndex() >= 0) LoadProjects(ui->cboBedrift->currentData().toInt());
}
