/*
 * Lists credit notes from bilagslister::kKreditnotaSql in a sortable grid and passes the chosen
 * one's FakturaID to the visBilag callback. The list opens at the first showing and closes in
 * done(), which every way of ending the dialog passes through. OK has two handlers on one signal:
 * btnOKClick runs first, then a second handler ends the dialog with kVisResultat if the dialog is
 * still visible.
 */
#include "faktura/invoicing/formKreditnotaliste.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "faktura/invoicing/ui_formKreditnotaliste.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"

TfrmKreditnotaListe::TfrmKreditnotaListe(QWidget* owner, bilagslister::Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmKreditnotaListe>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmKreditnotaListe"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 5);
  // The paid toggle stays hidden, though btnSetBetaltClick can still be called directly.
  ui->btnSetBetalt->setVisible(false);

  adoqFakturaListe_ = new data::Dataset(hoved_.db, this);
  adoqFakturaListe_->setObjectName(QStringLiteral("adoqFakturaListe"));
  model_ = new data::DatasetTableModel(adoqFakturaListe_, this);
  model_->setObjectName(QStringLiteral("dsFakturaListe"));
  constexpr Qt::Alignment venstre = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr Qt::Alignment hoyre = Qt::AlignRight | Qt::AlignVCenter;
  model_->setColumns({
      {"KreditnotaNr", "Kreditnotanr.", 90, hoyre},
      {"FakturaNr", "Fakturanr.", 80, hoyre},
      {"KundeNr", "Kundenr.", 70, hoyre},
      {"Kunde", "Kunde", 200, venstre},
      {"Dato", "Dato", 80, venstre},
      {"Betalt", "Betalt", 50, Qt::AlignHCenter | Qt::AlignVCenter},
      {"SumOfVareSum", "Sum", 110, hoyre, "### ### ### ##0.00"},
  });
  data::GridOptions options;
  options.fitNumberColumns = true;
  options.sortOnTitleClick = true;
  options.onDoubleClick = [this] { guarded("btnOKClick", [this] { btnOKClick(); }); };
  data::setUpGrid(ui->DBAdvStringGrid1, model_, options);
  // Column 3 is Kunde; it takes the spare width.
  ui->DBAdvStringGrid1->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);

  handle(ui->btnOK, &QPushButton::clicked, "btnOKClick", [this] { btnOKClick(); });
  // The button's modal result ends the dialog whatever its handler did.
  connect(ui->btnOK, &QPushButton::clicked, this, [this] {
    // This is connected after handle(), so it runs after btnOKClick. When btnOKClick has already
    // ended the dialog, the window is hidden and done is not called a second time.
    if (isVisible()) done(kVisResultat);
  });
  handle(ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { btnAvbrytClick(); });
  handle(ui->btnSetBetalt, &QPushButton::clicked, "btnSetBetaltClick", [this] { btnSetBetaltClick(); });
}

TfrmKreditnotaListe::~TfrmKreditnotaListe() = default;

void TfrmKreditnotaListe::firstShown() {
  guarded(QStringLiteral("FormShow"), [this] { FormShow(); });
}

void TfrmKreditnotaListe::FormShow() {
  adoqFakturaListe_->close();
  adoqFakturaListe_->setSql(bilagslister::kKreditnotaSql);
  adoqFakturaListe_->open();
}

void TfrmKreditnotaListe::btnOKClick() {
  if (adoqFakturaListe_->isEmpty()) {
    ui::dialogs().message(QStringLiteral("Det er ingen fakturaer å vise."));
    return;
  }
  // A visBilag that returns false keeps the dialog open after a double click. With no callback
  // set, the code goes straight to done.
  if (hoved_.visBilag && !hoved_.visBilag(adoqFakturaListe_->fieldByName(QStringLiteral("FakturaID")).asInteger()))
    return;
  done(kVisResultat);
}

void TfrmKreditnotaListe::btnAvbrytClick() { reject(); }

void TfrmKreditnotaListe::btnSetBetaltClick() {
  if (adoqFakturaListe_->isEmpty()) return;
  // Sends the row's FakturaID and current Betalt text to bilagslister::VekslBetalt. It then
  // refreshes the grid and calls oppfriskFaktura if it is set.
  bilagslister::VekslBetalt(*hoved_.db, adoqFakturaListe_->fieldByName(QStringLiteral("FakturaID")).asLargeInt(),
                            adoqFakturaListe_->fieldByName(QStringLiteral("Betalt")).asString());
  adoqFakturaListe_->refresh();
  if (hoved_.oppfriskFaktura) hoved_.oppfriskFaktura();
}

void TfrmKreditnotaListe::done(int result) {
  // Closing the list here covers OK, the second OK handler and reject alike.
  guarded(QStringLiteral("FormClose"), [this] { FormClose(); });
  Window::done(result);
}

void TfrmKreditnotaListe::FormClose() { adoqFakturaListe_->close(); }
