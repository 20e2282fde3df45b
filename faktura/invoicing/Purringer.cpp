/*
 * Lists reminders from kPurringSql in a sortable grid. The list is bound to the main window's
 * company, either as a detail of the company dataset or by a fixed company id. Each show reads the
 * list again, and done closes it. Showing a row hands its FakturaID to hoved_.visBilag. The dialog
 * then closes unless that callback answers false.
 */
#include "faktura/invoicing/Purringer.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "faktura/invoicing/ui_Purringer.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"

TfrmPurringer::TfrmPurringer(QWidget* owner, bilagslister::Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmPurringer>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmPurringer"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 7);

  adoqPurringer_ = new data::Dataset(hoved_.db, this);
  adoqPurringer_->setObjectName(QStringLiteral("adoqPurringer"));
  adoqPurringer_->setSql(bilagslister::kPurringSql);
  // The list follows the main window's company.
  if (hoved_.bedrift)
    adoqPurringer_->setMaster(hoved_.bedrift, QStringLiteral("BedriftID"));
  else
    adoqPurringer_->setParam(QStringLiteral("BedriftID"), hoved_.aktivBedriftID);

  model_ = new data::DatasetTableModel(adoqPurringer_, this);
  model_->setObjectName(QStringLiteral("dsPurringer"));
  constexpr Qt::Alignment venstre = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr Qt::Alignment senter = Qt::AlignHCenter | Qt::AlignVCenter;
  model_->setColumns({
      {"PurreNummer", "Purrenr.", 70, venstre},
      {"FakturaNr", "Fakturanr.", 70, venstre},
      {"KundeNr", "Kundenr.", 70, venstre},
      {"Kunde", "Kunde", 200, venstre},
      {"Forfall", "Forfall", 80, venstre},
      {"Purredato", "Purredato", 80, venstre},
      {"Betalt", "Betalt", 50, senter},
      {"Fakturert", "Fakturert", 60, senter},
  });
  data::GridOptions options;
  options.sortOnTitleClick = true;
  // A double click does the same as the show button.
  options.onDoubleClick = [this] { guarded("btnVisFakturaClick", [this] { btnVisFakturaClick(); }); };
  data::setUpGrid(ui->DBAdvStringGrid1, model_, options);
  // Column 3 (Kunde) takes the width the other columns leave over.
  ui->DBAdvStringGrid1->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);

  handle(ui->btnVisFaktura, &QPushButton::clicked, "btnVisFakturaClick", [this] { btnVisFakturaClick(); });
  handle(
      ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { close(); }, ui::Standard);
}

TfrmPurringer::~TfrmPurringer() = default;

void TfrmPurringer::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  // FormShow: read again, first record current.
  guarded(
      QStringLiteral("FormShow"),
      [this] {
        // Closed and opened again, so each show rereads the reminders made since the last one.
        adoqPurringer_->close();
        adoqPurringer_->open();
      },
      ui::Standard);
}

void TfrmPurringer::btnVisFakturaClick() {
  if (adoqPurringer_->isEmpty()) {
    ui::dialogs().message(QStringLiteral("Det er ingen purringer å vise."));
    return;
  }
  // When no visBilag callback is set, the dialog just closes without showing a voucher.
  if (hoved_.visBilag && !hoved_.visBilag(adoqPurringer_->fieldByName(QStringLiteral("FakturaID")).asInteger())) return;
  close();
}

// Every way of ending the dialog passes through done, so the dataset is closed however it is left.
void TfrmPurringer::done(int result) {
  guarded(
      QStringLiteral("FormClose"), [this] { adoqPurringer_->close(); }, ui::Standard);
  Window::done(result);
}
