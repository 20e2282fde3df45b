/*
 * Edits one contact in a dialog. qryKontakt holds the contact row, bound to the line edits and the
 * note memo. qryKontaktSF (its contact persons, shown in an editable grid) and qryKategori (its
 * category link) follow it as details on kontakt_id. ApneNy or ApneKontakt must run first to open
 * the queries, and showing the dialog fills and sets the category combo box. OK posts pending
 * edits and stores the category, while closing without OK cancels them and deletes a contact made
 * by ApneNy; an event filter adds link behaviour, postcode lookup and column sizing.
 */
#include "faktura/links/rediger.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

#include "faktura/links/DataBaseModul.h"
#include "faktura/links/KontaktregisterData.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/shell.h"
#include "ui_rediger.h"

namespace {
const char kPersonerSql[] = "SELECT * FROM kontakt_person WHERE (kontakt_id = :kontakt_id)";
}

TfrmKontaktperson::TfrmKontaktperson(QWidget* owner) : Window(owner), ui(std::make_unique<Ui::TfrmKontaktperson>()) {
  ui->setupUi(this);
  // With no database module the datasets get no connection, and tilkobling() throws instead of
  // handing one out.
  data::Connection* db = DBModule ? &DBModule->Tilkobling : nullptr;
  qryKontakt = new data::Dataset(db, this);
  qryKontakt->setObjectName(QStringLiteral("qryKontakt"));
  qryKontakt->setSql(QStringLiteral("SELECT * FROM kontakt WHERE (kontakt_id = :kontakt_id)"));
  qryKontaktSF = new data::Dataset(db, this);
  qryKontaktSF->setObjectName(QStringLiteral("qryKontaktSF"));
  qryKontaktSF->setSql(QString::fromLatin1(kPersonerSql));
  // As details of qryKontakt, the persons and category queries take its kontakt_id as their
  // :kontakt_id, so they are opened only after it.
  qryKontaktSF->setMaster(qryKontakt, QStringLiteral("kontakt_id"));
  qryKategori = new data::Dataset(db, this);
  qryKategori->setObjectName(QStringLiteral("qryKategori"));
  qryKategori->setSql(QStringLiteral("SELECT * FROM kontakt_kategori WHERE (kontakt_id = :kontakt_id)"));
  qryKategori->setMaster(qryKontakt, QStringLiteral("kontakt_id"));

  dsrcKontakt = new data::DataSource(qryKontakt, this);
  const std::pair<QLineEdit*, const char*> felter[] = {{ui->edtMarkedsnavn, "Navn"},  {ui->DBEdit1, "besoksadresse"},
                                                       {ui->DBEdit4, "adresse"},      {ui->edtPostnr, "Postnr"},
                                                       {ui->edtPoststed, "Poststed"}, {ui->DBEdit7, "Land"},
                                                       {ui->DBEdit8, "Telefon"},      {ui->DBEdit9, "Fax"},
                                                       {ui->DBEdit10, "Mobil"},       {ui->edtEpost, "epost"},
                                                       {ui->edtWeb, "url"},           {ui->DBEdit12, "orgnr"},
                                                       {ui->DBEdit17, "kundenr"}};
  for (const auto& [edit, felt] : felter) data::bindLineEdit(edit, dsrcKontakt, QString::fromLatin1(felt));
  data::bindMemo(ui->DBMemo1, dsrcKontakt, QStringLiteral("notat"));

  personer_ = new data::DatasetTableModel(qryKontaktSF, this);
  personer_->setColumns({{"navn", "Navn"},
                         {"funksjon", "Funksjon"},
                         {"tlf_jobb", "Telefon"},
                         {"tlf_mobil", "Mobil"},
                         {"tlf_privat", "Privat"}});
  personer_->setEditable(true);
  data::GridOptions rutenett;
  rutenett.wholeRowSelection = false;
  data::setUpGrid(ui->grdKontaktpersoner, personer_, rutenett);

  // Mouse tracking lets MouseMove reach the filter with no button held, so the link marking
  // follows the pointer. The tab is watched so the marks can be cleared when the pointer leaves
  // the fields.
  for (QWidget* w : {static_cast<QWidget*>(ui->edtEpost), static_cast<QWidget*>(ui->edtWeb), ui->tabKontakt}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  ui->edtPostnr->installEventFilter(this);
  // The persons' tab is laid out only when shown: its grid shares out its columns then too.
  ui->grdKontaktpersoner->installEventFilter(this);

  handle(
      ui->btnOk, &QPushButton::clicked, "btnOkClick", [this] { btnOkClick(); }, ui::Standard);
  handle(
      ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { btnAvbrytClick(); }, ui::Standard);
  handle(
      ui->BitBtnNew, &QPushButton::clicked, "BitBtnNewClick", [this] { BitBtnNewClick(); }, ui::Standard);
  handle(
      ui->BitBtnDelete, &QPushButton::clicked, "BitBtnDeleteClick", [this] { BitBtnDeleteClick(); }, ui::Standard);
  handle(
      ui->PageControl1, &QTabWidget::currentChanged, "PageControl1Change", [this] { PageControl1Change(); },
      ui::Standard);
  // QComboBox::activated fires only on a user's choice, not on setCurrentIndex. This flag
  // therefore tells a category the user chose apart from the one visKategori displayed.
  connect(ui->DBLookupComboBox1, &QComboBox::activated, this, [this] { kategoriEndret_ = true; });
}

TfrmKontaktperson::~TfrmKontaktperson() = default;

data::Connection& TfrmKontaktperson::tilkobling() const {
  if (!DBModule) throw data::DbError("Kontaktdatabasen er ikke tilgjengelig.");
  return DBModule->Tilkobling;
}

int TfrmKontaktperson::kontaktId() const {
  return qryKontakt->isActive() ? qryKontakt->fieldByName(QStringLiteral("kontakt_id")).asInteger() : 0;
}

// Stores a new contact row at once, so it has a kontakt_id before anything is typed. The query is
// opened with id 0, a row is appended and posted with a one-space name, and the row is then put
// back in edit with an empty name, which OK posts. Because the row is already in the table,
// closeEvent deletes it unless OK was pressed.
void TfrmKontaktperson::ApneNy() {
  NyKontakt = true;
  qryKontakt->close();
  qryKontakt->setParam(QStringLiteral("kontakt_id"), 0);
  qryKontakt->open();
  qryKontakt->append();
  qryKontakt->fieldByName(QStringLiteral("Navn")).setAsString(QStringLiteral(" "));
  qryKontakt->post();
  // The query reads the new row by its id from now on.
  qryKontakt->setParam(QStringLiteral("kontakt_id"), kontaktId());
  qryKontakt->edit();
  qryKontakt->fieldByName(QStringLiteral("Navn")).setAsString(QString());
  qryKontaktSF->open();
  qryKategori->open();
  visKategori();
}

void TfrmKontaktperson::ApneKontakt(int id) {
  NyKontakt = false;
  qryKontakt->close();
  qryKontakt->setParam(QStringLiteral("kontakt_id"), id);
  qryKontakt->open();
  qryKontaktSF->open();
  qryKategori->open();
  visKategori();
}

// Rebuilds the combo box from the module's shared category query, opening it if needed. Each item
// shows navn and carries kategori_id as its data, which visKategori and btnOkClick look up.
// Walking the query leaves that shared dataset's current row at its end.
void TfrmKontaktperson::fyllKategorier() {
  tilkobling();  // no module: its failure, before the module is reached
  data::Dataset& kategorier = *DBModule->qryKategorier;
  if (!kategorier.isActive()) kategorier.open();
  ui->DBLookupComboBox1->clear();
  for (kategorier.first(); !kategorier.eof(); kategorier.next())
    ui->DBLookupComboBox1->addItem(kategorier.fieldByName(QStringLiteral("navn")).asString(),
                                   kategorier.fieldByName(QStringLiteral("kategori_id")).asInteger());
}

// Fills the box only when it is empty and DBModule exists. The category comes from the current row
// of qryKategori, or 0 when that query is closed or empty. Both 0 and an id missing from the box
// leave nothing selected (index -1). The flag is cleared because the value shown is the stored
// one.
void TfrmKontaktperson::visKategori() {
  if (DBModule && ui->DBLookupComboBox1->count() == 0) fyllKategorier();
  const int kategori = qryKategori->isActive() && !qryKategori->isEmpty()
                           ? qryKategori->fieldByName(QStringLiteral("kategori_id")).asInteger()
                           : 0;
  ui->DBLookupComboBox1->setCurrentIndex(kategori == 0 ? -1 : ui->DBLookupComboBox1->findData(kategori));
  kategoriEndret_ = false;
}

void TfrmKontaktperson::FormShow() {
  setWindowIcon(QApplication::windowIcon());
  guarded(
      QStringLiteral("FormShow"), [this] { fyllKategorier(), visKategori(); }, ui::Standard);
}

void TfrmKontaktperson::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  // Reset on every show, so a dialog shown again after closing runs its close handling once more.
  lukket_ = false;
  FormShow();
}

void TfrmKontaktperson::PageControl1Change() {
  const bool personer = ui->PageControl1->currentWidget() == ui->tabKontaktSF;
  ui->BitBtnNew->setVisible(personer);
  ui->BitBtnDelete->setVisible(personer);
  ui->btnAvbryt->setVisible(!personer);
}

// Appends an empty person row in insert state and focuses the grid for typing; btnOkClick posts
// the row if it is still being edited.
void TfrmKontaktperson::BitBtnNewClick() {
  qryKontaktSF->append();
  ui->grdKontaktpersoner->setFocus();
}

void TfrmKontaktperson::BitBtnDeleteClick() {
  if (ui::dialogs().ask(QStringLiteral("Er du sikker på at du vil slette raden fra listen?"),
                        QStringLiteral("Advarsel!"), ui::Buttons::YesNo, ui::Icon::None) != ui::Answer::Yes)
    return;
  // A row not stored yet is only dropped.
  if (qryKontaktSF->state() == data::DatasetState::Insert) {
    qryKontaktSF->cancel();
    return;
  }
  if (qryKontaktSF->isEmpty()) return;
  // The keys are read before cancel drops pending edits in the row. SlettKontaktperson deletes by
  // them, and closing and reopening rereads the list without the row.
  const int k = qryKontaktSF->fieldByName(QStringLiteral("kontakt_id")).asInteger();
  const int p = qryKontaktSF->fieldByName(QStringLiteral("kontakt_person_id")).asInteger();
  qryKontaktSF->cancel();
  kontaktregister::SlettKontaktperson(tilkobling(), k, p);
  qryKontaktSF->close();
  qryKontaktSF->open();
}

void TfrmKontaktperson::btnOkClick() {
  if (qryKontakt->isEditing()) qryKontakt->post();
  if (qryKontaktSF->isEditing()) qryKontaktSF->post();
  // A contact saved without a category goes into the last category of the list.
  int valgt = ui->DBLookupComboBox1->currentIndex() < 0 ? 0 : ui->DBLookupComboBox1->currentData().toInt();
  QVector<kontaktregister::Kategori> kategorier;
  for (int i = 0; i < ui->DBLookupComboBox1->count(); ++i)
    kategorier.append({ui->DBLookupComboBox1->itemData(i).toInt(), ui->DBLookupComboBox1->itemText(i)});
  const int kategori = kontaktregister::KategoriVedLagring(valgt, kategorier);
  // The category is written only when none was chosen, in which case the value KategoriVedLagring
  // picks is stored, or when the user picked one. A category left as loaded is not rewritten, and
  // a result of 0 writes nothing. The refresh and visKategori then show the stored value.
  if ((valgt == 0 || kategoriEndret_) && kategori != 0) {
    kontaktregister::LagreKategori(tilkobling(), kontaktId(), kategori);
    qryKategori->refresh();
    visKategori();
  }
  // Set before close(), so closeEvent keeps the stored data instead of undoing it.
  lagret_ = true;
  close();
}

void TfrmKontaktperson::btnAvbrytClick() { close(); }

void TfrmKontaktperson::closeEvent(QCloseEvent* event) {
  // lukket_ makes the clean-up and the lukket signal run once per showing, even if closeEvent
  // arrives more than once.
  if (!lukket_) {
    // Without OK nothing stays: a new contact goes again, whole, with its persons and links.
    guarded(
        QStringLiteral("FormClose"),
        [this] {
          if (!lagret_) {
            if (qryKontaktSF->isEditing()) qryKontaktSF->cancel();
            kategoriEndret_ = false;
            // The id is read before the contact's edit is cancelled, while the row is still
            // current.
            const int id = kontaktId();
            if (qryKontakt->isEditing()) qryKontakt->cancel();
            if (NyKontakt && id != 0) kontaktregister::SlettKontakt(tilkobling(), id);
          }
          FormClose();
        },
        ui::Standard);
    lukket_ = true;
    emit lukket();
  }
  Window::closeEvent(event);
}

void TfrmKontaktperson::FormClose() {
  qryKategori->close();
  qryKontakt->close();
}

void TfrmKontaktperson::resizeEvent(QResizeEvent* event) {
  Window::resizeEvent(event);
  FormResize();
}

// Shares the grid's width, less a scroll bar and 24 px, among the five columns as 40 % and 4 × 15
// %, rounding up. For example, a 524 px grid with a 16 px scroll bar gives w = 484, so Navn gets
// 194 px and each of the others gets 73 px.
void TfrmKontaktperson::FormResize() {
  const int w = ui->grdKontaktpersoner->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 24;
  const double andel[] = {0.4, 0.15, 0.15, 0.15, 0.15};
  for (int c = 0; c < 5; ++c) ui->grdKontaktpersoner->setColumnWidth(c, int(std::ceil(w * andel[c])));
}

// Runs when the postcode field loses focus. Nothing happens for an empty code or a closed contact
// query. A place that is found is written into Poststed, which puts the row in edit so OK posts
// it; if no place is found, the field is left unchanged.
void TfrmKontaktperson::edtPostnrExit() {
  const QString postnr = ui->edtPostnr->text();
  if (postnr.isEmpty() || !qryKontakt->isActive()) return;
  guarded(
      QStringLiteral("edtPostnrExit"),
      [&] {
        if (const auto sted = kontaktregister::FinnPoststed(tilkobling(), postnr)) {
          qryKontakt->edit();
          qryKontakt->fieldByName(QStringLiteral("Poststed")).setAsString(*sted);
        }
      },
      ui::Silent);
}

// Bold stays on in both states. Underline, blue text and the hand cursor mark the field as a link,
// while black text and the I-beam undo that.
void TfrmKontaktperson::markerLenke(QLineEdit* felt, bool lenke) {
  QFont font = felt->font();
  font.setBold(true);
  font.setUnderline(lenke);
  felt->setFont(font);
  QPalette palett = felt->palette();
  palett.setColor(QPalette::Text, lenke ? QColor(Qt::blue) : QColor(Qt::black));
  felt->setPalette(palett);
  felt->setCursor(lenke ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void TfrmKontaktperson::edtEpostClick() {
  // The hand cursor set by markerLenke is the sign that the pointer was over the text, so a click
  // elsewhere in the field does nothing.
  if (ui->edtEpost->cursor().shape() != Qt::PointingHandCursor) return;
  ui::shellOpen(kontaktregister::EpostAdresse(ui->edtEpost->text()));
}

void TfrmKontaktperson::edtWebClick() {
  if (ui->edtWeb->cursor().shape() != Qt::PointingHandCursor) return;
  guarded(
      QStringLiteral("edtWebClick"), [this] { ui::shellOpen(kontaktregister::WebAdresse(ui->edtWeb->text())); },
      ui::Silent);
}

bool TfrmKontaktperson::eventFilter(QObject* watched, QEvent* event) {
  auto* felt = qobject_cast<QLineEdit*>(watched);
  const bool lenkefelt = felt == ui->edtEpost || felt == ui->edtWeb;
  if (event->type() == QEvent::MouseMove) {
    if (lenkefelt) {
      // The pointer counts as on the link while its x lies within the width of the text, so the
      // link ends where the text ends.
      const int bredde = fontMetrics().horizontalAdvance(felt->text());
      markerLenke(felt, static_cast<QMouseEvent*>(event)->position().x() < bredde);
    } else if (watched == ui->tabKontakt) {
      markerLenke(ui->edtEpost, false);
      markerLenke(ui->edtWeb, false);
    }
  } else if (event->type() == QEvent::MouseButtonRelease && lenkefelt) {
    if (felt == ui->edtEpost)
      edtEpostClick();
    else
      edtWebClick();
  } else if (event->type() == QEvent::FocusOut && watched == ui->edtPostnr) {
    edtPostnrExit();
  } else if (event->type() == QEvent::Resize && watched == ui->grdKontaktpersoner) {
    FormResize();
  }
  return Window::eventFilter(watched, event);
}
