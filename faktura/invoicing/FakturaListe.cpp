/*
 * Runs the invoice list window. The constructor builds a dataset, a table model and the grid, then
 * FormCreate fills the year box and restores the remembered year and line, and OppdaterGrid
 * reopens the dataset for a year with the stored sort. gjeldendeRad gives the current row; its
 * FakturaID column carries the voucher to the hoved_.visBilag callback, and the paid toggle goes
 * through bilag::SettBetaltForBilag before both lists are reread. done saves sort, year and line
 * through FormClose and frees the window.
 */
#include "faktura/invoicing/FakturaListe.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "faktura/invoicing/Bilagsregler.h"
#include "faktura/invoicing/Listeutskrift.h"
#include "faktura/invoicing/ui_FakturaListe.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/numberformat.h"
#include "platform/ui/dialogs.h"

namespace {

constexpr Qt::Alignment kVenstre = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kHoyre = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kSenter = Qt::AlignHCenter | Qt::AlignVCenter;

}  // namespace

TfrmFakturaListe::TfrmFakturaListe(QWidget* owner, bilagslister::Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmFakturaListe>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmFakturaListe"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 5);

  adoqFakturaListe_ = new data::Dataset(hoved_.db, this);
  adoqFakturaListe_->setObjectName(QStringLiteral("adoqFakturaListe"));
  model_ = new data::DatasetTableModel(adoqFakturaListe_, this);
  model_->setObjectName(QStringLiteral("dsFakturaListe"));
  // The column order matches the Kolonne enum, since the stored sort column and KolId index into
  // it; FakturaID is given width 0.
  model_->setColumns({
      {"FakturaNr", "Devared", 70, kHoyre},
      {"KundeNr", "Kunde nr.", 70, kVenstre},
      {"Kunde", "Kunde", 210, kVenstre},
      {"Dato", "Dato", 80, kVenstre},
      {"Type", "Type", 90, kVenstre},
      {"BetaltMerke", "Betalt", 50, kSenter, {}, true},
      {"SkrevetUt", "Fakturert", 70, kSenter, {}, true},
      {"Forfall", "Forfall", 80, kVenstre},
      {"SumOfVareSum", "Sum", 110, kHoyre, "### ### ### ##0.00"},
      {"FakturaID", "ID", 0, kHoyre, {}, false, true},
  });
  data::GridOptions options;
  options.fitNumberColumns = true;
  options.sortOnTitleClick = true;
  // A double click opens the voucher just as OK does.
  options.onDoubleClick = [this] { guarded("btnOKClick", [this] { btnOKClick(); }); };
  data::setUpGrid(ui->grdFakturaliste, model_, options);

  handle(
      ui->cboAar, &QComboBox::activated, "cboAarChange", [this] { cboAarChange(); }, ui::Standard);
  handle(ui->btnOK, &QPushButton::clicked, "btnOKClick", [this] { btnOKClick(); });
  handle(ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { btnAvbrytClick(); });
  handle(
      ui->btnSetBetalt, &QPushButton::clicked, "btnSetBetaltClick", [this] { btnSetBetaltClick(); },
      ui::Report.withHourglass());
  handle(
      ui->BitBtn1, &QPushButton::clicked, "BitBtn1Click", [this] { BitBtn1Click(); }, ui::Standard);
  FormCreate();
}

TfrmFakturaListe::~TfrmFakturaListe() = default;

void TfrmFakturaListe::FormCreate() {
  // The year list is filled first because LesAarOgLinje defaults to the last of its count years.
  guarded(QStringLiteral("FormCreate"), [this] { ui->cboAar->addItems(bilagslister::Aarliste(*hoved_.db)); });
  fakturaliste::Tilstand tilstand;
  fakturaliste::LesAarOgLinje(tilstand, ui->cboAar->count());
  husketLinje_ = tilstand.linje;
  // A stored position beyond the current year list, such as 5 with 3 years, selects no year (-1),
  // and OppdaterGrid then gets empty text.
  ui->cboAar->setCurrentIndex(tilstand.aarIndeks < ui->cboAar->count() ? tilstand.aarIndeks : -1);
  OppdaterGrid(ui->cboAar->currentText());
}

void TfrmFakturaListe::FormShow() {
  // The remembered line as it was left; one beyond this year's rows selects none.
  const int rad = husketLinje_ - 1;
  if (rad >= 0 && rad < adoqFakturaListe_->recordCount()) {
    adoqFakturaListe_->setRecNo(rad);
    ui->grdFakturaliste->selectRow(rad);
  } else {
    ui->grdFakturaliste->selectionModel()->clear();
  }
}

void TfrmFakturaListe::OppdaterGrid(const QString& aar) {
  // The stored order, not one chosen by a title click since the window opened.
  fakturaliste::Tilstand tilstand;
  fakturaliste::LesSortering(tilstand);
  // A stored column outside the model, such as 12 with 10 columns, sets no sort field and no
  // indicator.
  const bool gyldig = tilstand.sortKolonne >= 0 && tilstand.sortKolonne < model_->columnCount();
  // Only a stored 1 means descending; any other value sorts ascending.
  const Qt::SortOrder retning = tilstand.sortRetning == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
  // Every fill reports as the show does, whichever handler started it.
  guarded(QStringLiteral("FormShow"), [&] {
    adoqFakturaListe_->close();
    adoqFakturaListe_->setSql(bilagslister::kFakturalisteSql);
    if (adoqFakturaListe_->fields().isEmpty()) {
      // The columns first (no year: no rows), so the order goes into the one statement that reads them.
      for (const char* grense : {"fra", "til"}) adoqFakturaListe_->setParam(QLatin1String(grense), QVariant());
      adoqFakturaListe_->open();
      adoqFakturaListe_->close();
    }
    adoqFakturaListe_->setSortField(gyldig ? model_->columns()[tilstand.sortKolonne].field : QString(), retning);
    // The year's bounds are bound by name after the sort is set, so the following open reads the
    // rows once in that order.
    const data::Params params = bilagslister::AarParametre(aar);
    for (auto it = params.begin(); it != params.end(); ++it) adoqFakturaListe_->setParam(it.key(), it.value());
    adoqFakturaListe_->open();
  });
  // The header shows the stored order, so FormClose saves it back unchanged unless the user clicks
  // a title.
  ui->grdFakturaliste->horizontalHeader()->setSortIndicator(gyldig ? tilstand.sortKolonne : -1, retning);
}

void TfrmFakturaListe::cboAarChange() { OppdaterGrid(ui->cboAar->currentText()); }

int TfrmFakturaListe::gjeldendeRad() const {
  const QModelIndex i = ui->grdFakturaliste->selectionModel()->currentIndex();
  // A current index past the model's rows counts as none.
  return i.isValid() && i.row() < model_->rowCount() ? i.row() : -1;
}

void TfrmFakturaListe::btnOKClick() {
  const int rad = gjeldendeRad();
  // An empty list or no current row ends with a message before any id is read.
  if (adoqFakturaListe_->isEmpty() || rad < 0) {
    ui::dialogs().message(QStringLiteral("Det er ingen fakturaer å vise."));
    return;
  }
  // The id travels with the row, whatever order the grid shows.
  if (hoved_.visBilag && !hoved_.visBilag(model_->value(rad, QStringLiteral("FakturaID")).toInt())) return;
  close();
}

void TfrmFakturaListe::btnAvbrytClick() { close(); }

void TfrmFakturaListe::btnSetBetaltClick() {
  const int rad = gjeldendeRad();
  if (rad < 0) return;
  // The toggle reads the row's present mark and writes its opposite.
  const bool betalt = model_->value(rad, QStringLiteral("BetaltMerke")).toInt() != 0;
  const bool skrevetUt = model_->value(rad, QStringLiteral("SkrevetUt")).toInt() != 0;
  // Only a printed voucher may change its paid status.
  if (!skrevetUt) {
    ui::dialogs().message(
        QStringLiteral("Fakturaen er ikke skrevet ut og godkjent. Den kan derfor ikke settes som betalt."));
    return;
  }
  // By its number every row of the invoice number changes; a voucher without one by its id.
  bilag::SettBetaltForBilag(*hoved_.db, model_->value(rad, QStringLiteral("FakturaID")).toLongLong(), !betalt);
  // Both the list and the invoice window are reread, so neither shows the old status.
  adoqFakturaListe_->refresh();
  if (hoved_.oppfriskFaktura) hoved_.oppfriskFaktura();
}

void TfrmFakturaListe::BitBtn1Click() {
  // The title carries today's date in the machine's short date form.
  listeutskrift::SkrivUtGrid(*ui->grdFakturaliste,
                             QStringLiteral("Fakturaliste ") + machine::formatShortDate(QDate::currentDate()));
}

void TfrmFakturaListe::done(int result) {
  // FormClose runs before the base done, while the grid and dataset still hold the state to save.
  guarded(QStringLiteral("FormClose"), [this] { FormClose(); });
  Window::done(result);
  // Freed when closed: a hidden list for every opening would only pile up.
  deleteLater();
}

void TfrmFakturaListe::FormClose() {
  fakturaliste::Tilstand tilstand;
  const QHeaderView* titler = ui->grdFakturaliste->horizontalHeader();
  // No sort indicator (-1) is stored as column 0.
  tilstand.sortKolonne = qMax(0, titler->sortIndicatorSection());
  tilstand.sortRetning = titler->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0;
  tilstand.aarIndeks = ui->cboAar->currentIndex();
  tilstand.linje = gjeldendeRad() + 1;
  adoqFakturaListe_->close();
  fakturaliste::Skriv(tilstand);
}
