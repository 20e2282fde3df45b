/*
 * A dialog listing the contacts of one category of the contact database, from which one is written
 * into the voucher held by the `Kundemottak`. `qryKategorier` fills the category box on first show
 * and is closed again. `kontaktvalg::VisKategori` then loads `qryKunder` for the chosen category
 * id, and the grid shows it through `dsKunder_`. A double-click and `BitBtn2` both go to
 * `BitBtn2Click`, which writes the contact and accepts, while `BitBtn1` rejects.
 */
#include "faktura/links/formTLTKundevalg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>

#include "faktura/links/Kontaktvalg.h"
#include "faktura/links/ui_formTLTKundevalg.h"
#include "platform/data/dataset.h"
#include "platform/dataui/table_model.h"

TfrmTLTKundevalg::TfrmTLTKundevalg(QWidget* owner, data::Connection* tilkobling, Kundemottak mottak)
    : Window(owner), ui(std::make_unique<Ui::TfrmTLTKundevalg>()), mottak_(std::move(mottak)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmTLTKundevalg"));

  // Both datasets have the dialog as parent and are deleted with it. `qryKunder` must exist before
  // the model is built on it.
  qryKunder = new data::Dataset(tilkobling, this);
  qryKunder->setObjectName(QStringLiteral("qryKunder"));
  qryKategorier = new data::Dataset(tilkobling, this);
  qryKategorier->setObjectName(QStringLiteral("qryKategorier"));

  dsKunder_ = new data::DatasetTableModel(qryKunder, this);
  dsKunder_->setObjectName(QStringLiteral("dsKunder"));
  dsKunder_->setColumns(
      {{"kundenr", "Kundenr"}, {"navn", "Navn"}, {"adresse", "Adresse"}, {"postnr", "Postnr."}, {"poststed", "Sted"}});
  data::GridOptions options;
  // The double-click goes through `guarded` under the same name as the button, so its errors are
  // reported the same way.
  options.onDoubleClick = [this] { guarded("BitBtn2Click", [this] { BitBtn2Click(); }); };
  data::setUpGrid(ui->DBAdvStringGrid1, dsKunder_, options);
  QHeaderView* header = ui->DBAdvStringGrid1->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  // Column 1 (Navn) takes the spare width; the other columns can be resized by the user.
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  // The list comes by name.
  header->setSortIndicatorShown(true);
  header->setSortIndicator(1, Qt::AscendingOrder);

  handle(ui->cboKontaktyper, &QComboBox::activated, "cboKontaktyperChange", [this] { cboKontaktyperChange(); });
  handle(ui->BitBtn2, &QPushButton::clicked, "BitBtn2Click", [this] { BitBtn2Click(); });
  handle(
      ui->BitBtn1, &QPushButton::clicked, "BitBtn1Click", [this] { reject(); }, ui::Standard);
}

TfrmTLTKundevalg::~TfrmTLTKundevalg() = default;

void TfrmTLTKundevalg::firstShown() {
  ui::centreOnMainWindow(this);
  guarded("FormShow", [this] { FormShow(); });
}

void TfrmTLTKundevalg::FormShow() {
  QComboBox* box = ui->cboKontaktyper;
  box->clear();
  qryKategorier->close();
  // The categories are read again each time `FormShow` runs; `firstShown` runs it once.
  qryKategorier->setSql(QStringLiteral("SELECT * FROM kategori "));
  qryKategorier->open();
  for (qryKategorier->first(); !qryKategorier->eof(); qryKategorier->next())
    box->addItem(qryKategorier->fieldByName(QStringLiteral("navn")).asString(),
                 qryKategorier->fieldByName(QStringLiteral("kategori_id")).asInteger());
  qryKategorier->close();
  // "Kunder" in any letter case; without it the first category, without any an empty list.
  int start = box->findText(kontaktvalg::kStartKategori, Qt::MatchFixedString);
  if (start < 0 && box->count() > 0) start = 0;
  if (start < 0) return;
  box->setCurrentIndex(start);
  // `setCurrentIndex` does not emit `activated`, which Qt sends only for user choices, so the
  // contacts are loaded here directly.
  kontaktvalg::VisKategori(*qryKunder, box->itemData(start).toInt());
}

void TfrmTLTKundevalg::cboKontaktyperChange() {
  // An empty box has index -1 and nothing is loaded.
  if (ui->cboKontaktyper->currentIndex() < 0) return;
  kontaktvalg::VisKategori(*qryKunder, ui->cboKontaktyper->currentData().toInt());
}

void TfrmTLTKundevalg::BitBtn2Click() {
  // Nothing chosen: nothing to write.
  if (!qryKunder->isActive() || qryKunder->isEmpty()) return;
  // When `KanHenteKunde` refuses, the dialog stays open and the voucher is untouched.
  if (!KanHenteKunde(mottak_)) return;
  kontaktvalg::FyllBilag(*mottak_.bilag, *qryKunder);
  accept();
}
