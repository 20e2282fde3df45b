/*
 * Builds the overdue-unpaid dialog on the datasets, model and data source that forfallsliste::Lag
 * creates, then binds the grid and the two total labels and wires the buttons. The list and its
 * totals are queried only when the dialog is first shown, by OppdaterGrid, with idag and the
 * active company as parameters. Showing the marked invoice closes the dialog only when VisMerket
 * reports success. Printing hands listeutskrift a factory that builds the report form.
 */
#include "faktura/invoicing/IkkeBetalt.h"

#include <QPushButton>
#include <QTableView>

#include "faktura/invoicing/Forfallsliste.h"
#include "faktura/invoicing/Listeutskrift.h"
#include "faktura/invoicing/rapIkkeBetalt.h"
#include "faktura/invoicing/ui_IkkeBetalt.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"

TfrmIkkeBetalt::TfrmIkkeBetalt(QWidget* owner, bilagslister::Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmIkkeBetalt>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmIkkeBetalt"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 12);

  // Lag creates all four objects with this dialog passed as their owner; the form keeps only raw
  // pointers to them.
  const forfallsliste::Liste liste = forfallsliste::Lag(this, hoved_.db);
  adoqIkkeBetalt_ = liste.liste;
  qrySum_ = liste.sum;
  model_ = liste.model;
  dsSum_ = liste.dsSum;
  const QString penger = QStringLiteral("### ### ### ##0.00");
  qrySum_->setDisplayFormat(QStringLiteral("Total"), penger);
  qrySum_->setDisplayFormat(QStringLiteral("TotalInkMva"), penger);

  constexpr Qt::Alignment venstre = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr Qt::Alignment hoyre = Qt::AlignRight | Qt::AlignVCenter;
  model_->setColumns({
      {"KundeNr", "Kunde nr.", 70, venstre},
      {"Kunde", "", 220, venstre},
      {"Dato", "", 80, venstre},
      {"Forfall", "", 80, venstre},
      {"SumOfSumUMva", "Sum eks. mva.", 110, hoyre, "### ### ##0.00"},
      {"SumOfVaresum", "Sum ink. mva.", 110, hoyre, "### ### ##0.00"},
  });
  data::GridOptions options;
  options.fitNumberColumns = true;
  // A double click on a row does the same as the show-invoice button, under the same guard and
  // handler name.
  options.onDoubleClick = [this] { guarded("btnVisFakturaClick", [this] { btnVisFakturaClick(); }); };
  data::setUpGrid(ui->DBGrid1, model_, options);

  data::bindLabel(ui->DBText1, dsSum_, QStringLiteral("Total"));
  data::bindLabel(ui->DBText2, dsSum_, QStringLiteral("TotalInkMva"));

  handle(ui->btnVisFaktura, &QPushButton::clicked, "btnVisFakturaClick", [this] { btnVisFakturaClick(); });
  handle(ui->btnSkrivUtListe, &QPushButton::clicked, "btnSkrivUtListeClick", [this] { btnSkrivUtListeClick(); });
  handle(
      ui->BitBtn1, &QPushButton::clicked, "BitBtn1Click", [this] { reject(); }, ui::Standard);
}

TfrmIkkeBetalt::~TfrmIkkeBetalt() {
  guarded(QStringLiteral("FormDestroy"), [this] { FormDestroy(); });
}

void TfrmIkkeBetalt::firstShown() {
  guarded(QStringLiteral("FormShow"), [this] { OppdaterGrid(); });
}

void TfrmIkkeBetalt::OppdaterGrid() {
  // guarded returns whether the body ran without throwing. If the list query failed, the totals
  // are not attempted at all.
  const bool fylt = guarded(QStringLiteral("OppdaterGrid"), [this] {
    // Each dataset is closed before its SQL and parameters are replaced, then reopened to run the
    // query again.
    adoqIkkeBetalt_->close();
    adoqIkkeBetalt_->setSql(bilagslister::ForfaltSql(true));
    adoqIkkeBetalt_->setParam(QStringLiteral("idag"), idag);
    adoqIkkeBetalt_->setParam(QStringLiteral("bedrift"), hoved_.aktivBedriftID);
    adoqIkkeBetalt_->open();
  });
  if (!fylt) return;
  // The totals fail on their own: the list stays filled and the totals empty.
  guarded(QStringLiteral("OppdaterGrid"), [this] {
    qrySum_->close();
    qrySum_->setSql(bilagslister::ForfaltTotalSql(true));
    qrySum_->setParam(QStringLiteral("idag"), idag);
    qrySum_->setParam(QStringLiteral("bedrift"), hoved_.aktivBedriftID);
    qrySum_->open();
  });
}

void TfrmIkkeBetalt::btnVisFakturaClick() {
  // The dialog stays open on the list unless VisMerket returns true.
  if (forfallsliste::VisMerket(hoved_, *adoqIkkeBetalt_)) reject();
}

void TfrmIkkeBetalt::btnSkrivUtListeClick() {
  // The factory copies the connection pointer and the date, so the report uses the date in force
  // when the button was pressed, even if idag changes later.
  data::Connection* db = hoved_.db;
  const QDate dag = idag;
  listeutskrift::SkrivUtMedRapport([db, dag] { return std::make_unique<TrapIkkeBetalt>(db, dag); }, true);
}

// Only the list dataset is closed here; the totals dataset is not touched.
void TfrmIkkeBetalt::FormDestroy() { adoqIkkeBetalt_->close(); }
