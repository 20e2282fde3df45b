/*
 * Lists the projects of a Prisverk database in a grid and imports the chosen one's quote into the
 * invoice window's voucher. The Utgave picked by the constructor sets the caption, the
 * connection-string lookup and the not-installed text. firstShown opens the connection and the
 * project query, and FormPaint then closes the window if that failed. Ok reads the current
 * project's id from the query, not from the grid, and passes it with the open connection to
 * pristilbud::ImporterTilbud.
 */
#include "faktura/links/ImportFraPrisverk2.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "faktura/links/Pristilbud.h"
#include "faktura/links/ui_ImportFraPrisverk2.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/sqlserver/client.h"
#include "platform/ui/dialogs.h"
#include "shared/Tavlundconnection.h"

TfrmImportFraPrisverk2::TfrmImportFraPrisverk2(QWidget* owner, Faktura faktura)
    : TfrmImportFraPrisverk2(owner, faktura,
                             Utgave{"Import fra Prisverk 2", &GetPrisverk2ConnectionString,
                                    "Kan ikke importere.\nFinner ikke Tavlund Prisverk2 på maskinen."}) {}

TfrmImportFraPrisverk2::TfrmImportFraPrisverk2(QWidget* owner, Faktura faktura, const Utgave& utgave)
    : Window(owner), ui(std::make_unique<Ui::TfrmImportFraPrisverk2>()), faktura_(faktura), utgave_(utgave) {
  ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(utgave_.caption));
  // The query gets no connection here; FormShow gives it the one it opens, so the query stays
  // closed until then.
  qryProsjekter = new data::Dataset(nullptr, this);
  qryProsjekter->setObjectName("qryProsjekter");
  qryProsjekter->setSql(QStringLiteral("SELECT * FROM Prosjekter"));
  model_ = new data::DatasetTableModel(qryProsjekter, this);
  model_->setColumns({{QStringLiteral("id_prosjekt"), QStringLiteral("id"), 1},
                      {QStringLiteral("prosjektnummer"), QStringLiteral("Prosjektnummer"), 130},
                      {QStringLiteral("prosjektnavn"), QStringLiteral("Prosjektnavn"), 220},
                      {QStringLiteral("Firmanavn"), QStringLiteral("Firmanavn"), 160}});
  data::setUpGrid(ui->grdProsjekter, model_);
  // The id stays in the grid for the import, one pixel wide.
  ui->grdProsjekter->horizontalHeader()->setMinimumSectionSize(1);
  ui->grdProsjekter->setColumnWidth(0, 1);
  // Column 2, the project name, takes the width left over.
  ui->grdProsjekter->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  handle(
      ui->btOk, &QPushButton::clicked, "btOkClick", [this] { btOkClick(); }, ui::Standard);
  handle(
      ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { close(); }, ui::Standard);
}

// The query is closed before the connection it uses; the connection is absent when FormShow never
// opened one.
TfrmImportFraPrisverk2::~TfrmImportFraPrisverk2() {
  qryProsjekter->close();
  if (ADOConnection1) ADOConnection1->close();
}

QTableView* TfrmImportFraPrisverk2::grdProsjekter() const { return ui->grdProsjekter; }

void TfrmImportFraPrisverk2::firstShown() {
  FormShow();
  FormPaint();
}

void TfrmImportFraPrisverk2::FormShow() {
  const QString connectionString = utgave_.connectionString();
  // No connection string means the program is not installed: the message shows and
  // ProsjekterHentet stays false, so FormPaint closes the window.
  if (connectionString.isEmpty()) {
    ui::dialogs().message(QString::fromUtf8(utgave_.ikkeInstallert));
    return;
  }
  try {
    ADOConnection1 = mssql::openConnection(connectionString);
    qryProsjekter->setConnection(ADOConnection1.get());
    qryProsjekter->open();
    // Set only after both the connection and the query opened; any exception leaves it false.
    ProsjekterHentet = true;
  } catch (const std::exception& e) {
    qryProsjekter->close();
    ui::dialogs().message(ui::shortClassName(metaObject()->className()) + QStringLiteral("::FormShow:") +
                          QString::fromUtf8(e.what()));
  }
}

void TfrmImportFraPrisverk2::FormPaint() {
  // Without a project list there is nothing to choose: the window goes once it has shown.
  if (ProsjekterHentet || lukker_) return;
  // Because the call is queued, the reject runs after the current event has finished, and lukker_
  // keeps it from being queued twice.
  lukker_ = true;
  QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void TfrmImportFraPrisverk2::btOkClick() {
  // With no project rows the id is empty.
  const QString prosjekt =
      qryProsjekter->isEmpty() ? QString() : qryProsjekter->fieldByName(QStringLiteral("id_prosjekt")).asString();
  // Without both voucher datasets the import is not attempted and the outcome is IngenFaktura.
  const auto utfall = faktura_.faktura && faktura_.poster
                          ? pristilbud::ImporterTilbud(*ADOConnection1, prosjekt, *faktura_.faktura, *faktura_.poster)
                          : pristilbud::Utfall::IngenFaktura;
  // Only SkrevetUt is reported; every outcome closes the window as accepted.
  if (utfall == pristilbud::Utfall::SkrevetUt) ui::dialogs().message(pristilbud::kSkrevetUt);
  accept();
}
