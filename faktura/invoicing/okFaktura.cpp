/*
 * Shows the current voucher of adotFaktura as its printed page and lets the user edit its
 * customer, terms, dates and remark. The constructor creates the datasets, binds every control to
 * them in bind() and only then opens them; all editable controls start disabled until
 * settRedigering turns them on. A move in adotFaktura relays the kind-dependent layout through
 * VisOppsett, and a move in adoqSum refills the giro amounts. Changes of the terms or the invoice
 * date recompute the due date through settForfall, while focus leaving the customer number or
 * postal code fills the voucher's address fields. Most handlers run inside guarded under the
 * handler's name.
 */
#include "faktura/invoicing/okFaktura.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>

#include "faktura/invoicing/Kundeliste.h"
#include "faktura/invoicing/Linjebelop.h"
#include "faktura/invoicing/okFakturaRegler.h"
#include "faktura/links/DataBaseModul.h"
#include "faktura/links/formTLTKundevalg.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"
#include "platform/machine/numberformat.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fitted_label.h"
#include "platform/ui/panel_cache.h"
#include "ui_okFaktura.h"

namespace {
// Grid column alignments: text columns on the left, amounts and counts on the right.
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
}  // namespace

TfrmFaktura::TfrmFaktura(QWidget* owner, Hoved hoved)
    : Window(owner), ui(std::make_unique<Ui::TfrmFaktura>()), hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmFaktura"));
  setFixedSize(830, 1160);
  // Closing never deletes the window; closeEvent minimises it instead, so the same instance is
  // reused.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The datasets and their data sources must exist before bind() attaches controls to them, and
  // aapneDatasett runs only after the bindings exist.
  lagDatasett(hoved_.connection, hoved_.bedrift, hoved_.aktivBedriftID, this);
  bind();
  guarded(QStringLiteral("FormCreate"), [this] {
    NyttBilag = false;
    aapneDatasett();
  });
}

TfrmFaktura::~TfrmFaktura() {
  // FormDestroy; the other datasets close with their owner.
  if (adoqSum) adoqSum->close();
}

void TfrmFaktura::bind() {
  using data::bindLabel;
  using data::bindLineEdit;
  const struct {
    QLineEdit* edit;
    const char* field;
  } edits[] = {{ui->edtKundeNr, "KundeNr"},         {ui->edtKunde, "Kunde"},
               {ui->editAdresse1, "Adresse1"},      {ui->edtAdresse2, "Adresse2"},
               {ui->edtPostNr, "PostNr"},           {ui->edtSted, "Sted"},
               {ui->edtFakturanummer, "FakturaNr"}, {ui->edtDeresRef, "DeresRef"},
               {ui->edtVorRef, "VorRef"},           {ui->dbedtType, "Type"},
               {ui->edtLeveringsAdr, "LevAdr"}};
  // Each edit is bound to the dsFaktura field named beside it in the table above.
  for (const auto& e : edits) bindLineEdit(e.edit, dsFaktura, QString::fromLatin1(e.field));
  // The credit-note number is bound on its own, and its binder is kept so adotFakturaAfterScroll
  // can rebind the control to another field.
  kreditnotaBinder_ = bindLineEdit(ui->dbKretitNotaNr, dsFaktura, kreditnotaFelt_);
  data::bindMemo(ui->edtMerknad, dsFaktura, QStringLiteral("Merknad"));
  data::bindComboBox(ui->edtBetBetingelser, dsFaktura, QStringLiteral("BetalingsBet"));
  data::bindComboBox(ui->dbcboBetalt, dsFaktura, QStringLiteral("Betalt"));
  data::bindDateEdit(ui->edtFakturaDato, dsFaktura, QStringLiteral("Dato"));
  data::bindDateEdit(ui->edtForfall, dsFaktura, QStringLiteral("Forfall"));
  data::bindDateEdit(ui->dbePurreDato, dsFaktura, QStringLiteral("Purredato"));
  data::bindDateEdit(ui->edtLeveringsDato, dsFaktura, QStringLiteral("LevDato"));
  // A move repaints the edits whose text changed: their panels come from a cache.
  QList<QLineEdit*> panels = findChildren<QLineEdit*>();
  // Line edits that belong to a combo box, such as the editable terms box, stay out of the panel
  // cache.
  panels.removeIf([](QLineEdit* e) { return qobject_cast<QComboBox*>(e->parentWidget()); });
  ui::cachePanels(panels);
  // The credit-note and reminder-date controls start hidden; adotFakturaAfterScroll shows them
  // according to the voucher's kind.
  ui->dbKretitNotaNr->hide();
  ui->lblKreditnotaNr->hide();
  ui->dbePurreDato->hide();
  ui->lblPurreDato->hide();

  // Company header, sums and the giro's values.
  data::bindImage(ui->DBImage1, dsBedrift, QStringLiteral("Logo"));
  const struct {
    QLabel* label;
    data::DataSource* source;
    const char* field;
  } labels[] = {
      {ui->DBText3, dsBedrift, "Navn"},       {ui->DBText4, dsBedrift, "PostAdresse"},
      {ui->DBText5, dsBedrift, "PostNrSted"}, {ui->DBText6, dsBedrift, "Foretaksnummer"},
      {ui->DBText7, dsBedrift, "Telefon"},    {ui->DBText2, dsBedrift, "Faks"},
      {ui->DBText22, dsBedrift, "Epost"},     {ui->DBText23, dsBedrift, "Internett"},
      {ui->DBText8, dsSum, "SumUMva"},        {ui->DBText9, dsMvaSum, "SumMva"},
      {ui->DBText10, dsSum, "Total"},         {ui->DBText11, dsBedrift, "Kontonummer"},
      {ui->DBText12, dsFaktura, "Forfall"},   {ui->DBText13, dsFaktura, "Kunde"},
      {ui->DBText14, dsFaktura, "Adresse1"},  {ui->DBText15, dsFaktura, "Adresse2"},
      {ui->DBText16, dsFaktura, "PostNr"},    {ui->DBText17, dsFaktura, "Sted"},
      {ui->DBText18, dsBedrift, "Navn"},      {ui->DBText19, dsBedrift, "PostAdresse"},
      {ui->DBText20, dsBedrift, "PostNr"},    {ui->DBText21, dsBedrift, "Sted"},
      {ui->DBText24, dsFaktura, "KID"},       {ui->DBText25, dsBedrift, "Kontonummer"},
  };
  for (const auto& l : labels) bindLabel(l.label, l.source, QString::fromLatin1(l.field));

  // The lines: a text line (product number "-1") shows its text across cells 0 to 7.
  model_ = new data::DatasetTableModel(adoqPoster, this);
  // Columns 0 and 2 both show Beskrivelse; FormShow hides column 0, which only carries the text of
  // text lines.
  model_->setColumns({
      {QStringLiteral("Beskrivelse"), QStringLiteral("Tekst"), 0, kLeft},
      {QStringLiteral("VareNr"), QStringLiteral("Varenr."), 70, kLeft},
      {QStringLiteral("Beskrivelse"), QStringLiteral("Beskrivelse"), 0, kLeft},
      {QStringLiteral("Pris"), QStringLiteral("Pris"), 72, kRight},
      {QStringLiteral("Antall"), QStringLiteral("Antall"), 50, kRight},
      {QStringLiteral("Enhet"), QStringLiteral("Enhet"), 45, kLeft},
      {QStringLiteral("VisRabatt"), QStringLiteral("Rabatt"), 60, kRight},
      {QStringLiteral("MvaProsent"), QStringLiteral("Mva.%"), 45, kRight},
      {QStringLiteral("SumUMva"), QStringLiteral("Sum"), 80, kRight},
  });
  model_->setTextRows(
      [this](int row) {
        // The predicate rereads the row's VareNr through the model each time, so a row counts as a
        // text line by its value rather than its position.
        return linje::ErTekstlinje(linje::Merke::VareNr, model_->value(row, QStringLiteral("VareNr")));
      },
      0, 7, 0);
  PopUpGrid = new QMenu(this);
  PopUpGrid->setObjectName(QStringLiteral("PopUpGrid"));
  const struct {
    QAction* action;
    const char* name;
  } gridItems[] = {{hoved_.actEndreVare, "Endre1"}, {hoved_.actSlettVare, "Slett1"}, {hoved_.actnyVare, "NyVare1"}};
  // The grid menu mirrors the main window's line actions: missing actions are skipped.
  for (const auto& g : gridItems) {
    if (!g.action) continue;
    QAction* item = PopUpGrid->addAction(g.action->text());
    item->setObjectName(QString::fromLatin1(g.name));
    item->setShortcut(g.action->shortcut());
    item->setEnabled(g.action->isEnabled());
    // A change of the main action's enabled state is copied to the menu item, and triggering the
    // item triggers the main action, so the main window's handler does the work.
    connect(g.action, &QAction::changed, item, [item, a = g.action] { item->setEnabled(a->isEnabled()); });
    connect(item, &QAction::triggered, g.action, &QAction::trigger);
  }
  data::GridOptions options;
  options.fitRowHeights = true;
  // A double click runs actEndreVare only while that action is enabled.
  options.onDoubleClick = [this] {
    guarded(QStringLiteral("DBAdvStringGrid1DblClick"), [this] { DBAdvStringGrid1DblClick(); });
  };
  options.popupMenu = PopUpGrid;
  data::setUpGrid(ui->DBAdvStringGrid1, model_, options);
  // The description column takes whatever width the fixed columns leave.
  ui->DBAdvStringGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

  // The standard edit menu of the edits.
  PopUpStandard = new QMenu(this);
  PopUpStandard->setObjectName(QStringLiteral("PopUpStandard"));
  for (QLineEdit* e : {ui->edtKundeNr, ui->editAdresse1, ui->edtAdresse2, ui->edtPostNr, ui->edtSted,
                       ui->edtFakturanummer, ui->edtDeresRef, ui->edtVorRef, ui->edtLeveringsAdr}) {
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(e, &QWidget::customContextMenuRequested, this, [this, e](const QPoint& pos) { visStandardMeny(e, pos); });
  }

  // Events of the controls.
  for (QWidget* w : {static_cast<QWidget*>(ui->edtKundeNr), static_cast<QWidget*>(ui->edtKunde),
                     static_cast<QWidget*>(ui->editAdresse1), static_cast<QWidget*>(ui->edtAdresse2),
                     static_cast<QWidget*>(ui->edtPostNr), static_cast<QWidget*>(ui->edtSted),
                     static_cast<QWidget*>(ui->edtMerknad)})
    w->installEventFilter(this);
  handle(ui->btnHentKunde, &QPushButton::clicked, "btnHentKundeClick", [this] { btnHentKundeClick(); });
  handle(ui->edtMerknad, &QPlainTextEdit::textChanged, "edtMerknadChange", [this] { edtMerknadChange(); });
  handle(
      ui->dbcboBetalt, &QComboBox::activated, "dbcboBetaltChange", [this] { dbcboBetaltChange(); }, ui::Standard);
  handle(ui->edtFakturaDato, &ui::DateEdit::daySelected, "edtFakturaDatoDaySelect",
         [this](const QDate& d) { edtFakturaDatoDaySelect(d); });
  // A change of the terms by the user: a picked entry or typed text.
  handle(ui->edtBetBetingelser, &QComboBox::textActivated, "edtBetBetingelserChange",
         [this] { edtBetBetingelserChange(ui->edtBetBetingelser); });
  handle(ui->edtBetBetingelser->lineEdit(), &QLineEdit::textEdited, "edtBetBetingelserChange",
         [this] { edtBetBetingelserChange(ui->edtBetBetingelser); });

  // Each move to another voucher re-lays out the kind-dependent controls.
  adotFaktura->afterScroll = [this](data::Dataset&) { VisOppsett(); };
  adoqSum->afterScroll = [this](data::Dataset&) {
    guarded(QStringLiteral("adoqSumAfterScroll"), [this] { adoqSumAfterScroll(); });
  };

  // Everything starts read-only. dbKretitNotaNr and edtFakturanummer are not in settRedigering's
  // list, so they stay disabled even in the edit state.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->btnHentKunde,    ui->edtKundeNr,   ui->edtKunde,          ui->editAdresse1,     ui->edtAdresse2,
           ui->edtPostNr,       ui->edtSted,      ui->edtDeresRef,       ui->edtVorRef,        ui->edtMerknad,
           ui->edtLeveringsAdr, ui->dbedtType,    ui->edtBetBetingelser, ui->dbcboBetalt,      ui->edtFakturaDato,
           ui->edtForfall,      ui->dbePurreDato, ui->edtLeveringsDato,  ui->edtFakturanummer, ui->dbKretitNotaNr})
    w->setEnabled(false);
}

void TfrmFaktura::FormShow() {
  guarded(QStringLiteral("FormShow"), [this] {
    // With a voucher present, edit is allowed and the last voucher becomes current, which fires
    // the layout and sum handlers.
    if (harBilag()) {
      if (hoved_.actEndreFaktura) hoved_.actEndreFaktura->setEnabled(true);
      adotFaktura->last();
    } else if (hoved_.actEndreFaktura) {
      hoved_.actEndreFaktura->setEnabled(false);
    }
    model_->setColumnHidden(0, true);
    // The terms box is reloaded from the table each time the window is first shown, keeping the
    // text it already showed.
    OppdaterBetalingsBet();
    merknadVises();
  });
}

void TfrmFaktura::closeEvent(QCloseEvent* event) {
  // Closing only minimises the window until the program ends.
  if (hoved_.avslutter && hoved_.avslutter()) {
    event->accept();
    return;
  }
  event->ignore();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->showMinimized();
  else
    showMinimized();
}

bool TfrmFaktura::eventFilter(QObject* watched, QEvent* event) {
  // A focus-in on any of the seven filtered controls, not only the customer number, marks the
  // customer as changed.
  if (event->type() == QEvent::FocusIn) {
    edtKundeNrEnter();
  } else if (event->type() == QEvent::FocusOut) {
    // Only the customer number and the postal code run a lookup when focus leaves them.
    if (watched == ui->edtKundeNr)
      guarded(QStringLiteral("edtKundeNrExit"), [this] { edtKundeNrExit(); });
    else if (watched == ui->edtPostNr)
      edtPostNrExit();
  }
  // The base filter's answer is returned, so the events still reach the controls.
  return Window::eventFilter(watched, event);
}

void TfrmFaktura::adotFakturaAfterScroll() {
  // The layout is read from the current voucher's three flags; each optional part of the answer
  // that is unset leaves its control as it was.
  if (!harBilag()) return;
  const faktura::BilagOppsett o =
      faktura::oppsettFor(adotFaktura->fieldByName(QStringLiteral("Devared")).asBoolean(),
                          adotFaktura->fieldByName(QStringLiteral("Kreditnota")).asBoolean(),
                          adotFaktura->fieldByName(QStringLiteral("Purring")).asBoolean());
  ui->dbKretitNotaNr->setVisible(o.kreditnotaNrSynlig);
  ui->lblKreditnotaNr->setVisible(o.kreditnotaNrSynlig);
  if (o.kreditnotaTekst) ui->lblKreditnotaNr->setText(*o.kreditnotaTekst);
  // The credit-note control is rebound only when the field changes. The binder is held in a
  // QPointer, so if it is already gone, data() is null and the delete does nothing.
  if (o.kreditnotaFelt && *o.kreditnotaFelt != kreditnotaFelt_) {
    kreditnotaFelt_ = *o.kreditnotaFelt;
    delete kreditnotaBinder_.data();
    kreditnotaBinder_ = data::bindLineEdit(ui->dbKretitNotaNr, dsFaktura, kreditnotaFelt_);
  }
  if (o.forfallTekst) ui->lblForfall->setText(*o.forfallTekst);
  if (o.purreDatoSynlig) {
    ui->lblPurreDato->setVisible(*o.purreDatoSynlig);
    ui->dbePurreDato->setVisible(*o.purreDatoSynlig);
  }
  if (o.vindusTekst) setWindowTitle(*o.vindusTekst);
}

void TfrmFaktura::VisOppsett() {
  // Public entry for the layout, guarded under the scroll handler's name.
  guarded(QStringLiteral("adotFakturaAfterScroll"), [this] { adotFakturaAfterScroll(); });
}

void TfrmFaktura::adoqSumAfterScroll() {
  const data::Field* total = adoqSum->findField(QStringLiteral("Total"));
  // A missing Total field gives giroBelop an empty value; its result is split into the whole
  // amount, kroner and øre boxes.
  const faktura::GiroBelop g = faktura::giroBelop(total ? total->value() : QVariant());
  // The giro's boxes are as on paper; a long amount shrinks instead of being cut.
  ui::setTextShrunkToFit(ui->lblBelop, g.belop);
  ui::setTextShrunkToFit(ui->lblKroner, g.kroner);
  ui::setTextShrunkToFit(ui->lblOre, g.ore);
}

int TfrmFaktura::ValueOf(const QString& text) {
  // The day count is read from the terms text. Text it cannot read brings a message and counts as
  // 0 days.
  const auto days = faktura::dagerITekst(text);
  if (days) return *days;
  ui::dialogs().message(handlerPrefix(QStringLiteral("ValueOf")) +
                        QStringLiteral("«%1» er ikke et gyldig heltall. ").arg(text));
  return 0;
}

QString TfrmFaktura::FinnForfallsBet(int days) {
  QString found;
  guarded(QStringLiteral("FinnForfallsBet"), [&] {
    // Returns the first item whose day count equals days, or an empty string when none matches.
    // ValueOf runs on each item in turn, so an item it cannot read shows its message and counts as
    // 0. The return leaves only the lambda.
    for (int i = 0; i < ui->edtBetBetingelser->count(); ++i) {
      const QString text = ui->edtBetBetingelser->itemText(i);
      if (ValueOf(text) == days) {
        found = text;
        return;
      }
    }
  });
  return found;
}

void TfrmFaktura::OppdaterBetalingsBet() {
  guarded(QStringLiteral("OppdaterBetalingsBet"), [this] {
    QComboBox* box = ui->edtBetBetingelser;
    const QString text = box->currentText();
    // The rebuild is no change of the voucher's terms.
    const QSignalBlocker block(box);
    box->clear();
    // Each item carries its day count as item data.
    for (const auto& [tekst, dager] : lesBetalingsBet()) box->addItem(tekst, dager);
    // MatchFixedString is case-insensitive. A text that is not in the new list stays as typed text
    // in the editable box.
    const int at = box->findText(text, Qt::MatchFixedString);
    if (at >= 0)
      box->setCurrentIndex(at);
    else
      box->setEditText(text);
  });
}

void TfrmFaktura::edtBetBetingelserChange(QObject*) {
  guarded(QStringLiteral("edtBetBetingelserChange"), [this] {
    if (!harBilag()) return;
    const int days = ValueOf(ui->edtBetBetingelser->currentText());
    // The due date is counted from the voucher's stored date (Dato), not from the date edit.
    settForfall(adotFaktura->fieldByName(QStringLiteral("Dato")).asDate(), days);
  });
}

void TfrmFaktura::edtFakturaDatoDaySelect(const QDate& date) {
  // The picked date is used directly, so the due date follows the new day; the terms give the
  // count of days.
  settForfall(date, ValueOf(ui->edtBetBetingelser->currentText()));
}

QWidget* TfrmFaktura::kontroll(const QString& felt) const {
  const struct {
    const char* felt;
    QWidget* kontroll;
  } kontroller[] = {{"KundeNr", ui->edtKundeNr},       {"Kunde", ui->edtKunde},
                    {"Dato", ui->edtFakturaDato},      {"Forfall", ui->edtForfall},
                    {"LevDato", ui->edtLeveringsDato}, {"Purredato", ui->dbePurreDato},
                    {"Betalt", ui->dbcboBetalt},       {"FakturaNr", ui->edtFakturanummer}};
  for (const auto& k : kontroller)
    if (felt == QLatin1String(k.felt)) return k.kontroll;
  return nullptr;
}

void TfrmFaktura::fokuser(const QString& felt) {
  QWidget* w = kontroll(felt);
  if (!w) return;
  // The control is enabled even while the window is read-only, so the command can put focus on it;
  // unknown names are ignored.
  w->setEnabled(true);
  w->setFocus();
}

QString TfrmFaktura::feltTekst(const QString& felt) const {
  QWidget* w = kontroll(felt);
  // Only line edits and combo boxes give text; any other control or an unknown name gives an empty
  // string.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText();
  return {};
}

bool TfrmFaktura::sjekkFelt(const QString& felt) {
  // Only date controls are checked, and any other name passes.
  auto* dato = qobject_cast<ui::DateEdit*>(kontroll(felt));
  // The reminder date counts only where the voucher's layout shows it.
  if (!dato || (dato == ui->dbePurreDato && dato->isHidden())) return true;
  // Blank or unreadable text fails the short-date parse, so the user gets a message and false.
  if (machine::parseShortDate(dato->text().trimmed()).isValid()) return true;
  ui::dialogs().message(QStringLiteral("Ikke gyldig dato."));
  return false;
}

QString TfrmFaktura::mvaTekst() const { return ui->Label33->text(); }
QString TfrmFaktura::firmanavn() const { return ui->DBText3->text(); }

bool TfrmFaktura::tltKunder() const {
  // The main window's company row is preferred; without it the window's own adotBedrift answers.
  // An inactive row gives false.
  data::Dataset* bedrift = hoved_.bedrift ? hoved_.bedrift : adotBedrift;
  return bedrift->isActive() && bedrift->fieldByName(QStringLiteral("TLTKunder")).asBoolean();
}

void TfrmFaktura::edtKundeNrEnter() {
  // Runs on every focus-in of the filtered controls and also marks the memo as modified.
  endring.kundeEndret();
  ui->edtMerknad->document()->setModified(true);
}

void TfrmFaktura::edtKundeNrExit() {
  const QString kundeNr = ui->edtKundeNr->text();
  // A blank number or no current voucher does nothing.
  if (kundeNr.trimmed().isEmpty() || !harBilag()) return;
  std::optional<KundeFelter> kunde;
  if (tltKunder()) {
    // Contact customers are looked up only through kontaktOppslag; without it kunde stays empty
    // and nothing is written.
    if (kontaktOppslag) kunde = kontaktOppslag(kundeNr);
  } else {
    kunde = finnKunde(kundeNr);
  }
  // An unknown number leaves the voucher's customer fields as they were.
  if (!kunde) return;
  settKunde(*kunde);
  // Moving focus to edtKunde fires its focus-in in eventFilter, which calls edtKundeNrEnter again.
  ui->edtKunde->setFocus();
}

void TfrmFaktura::edtPostNrExit() {
  // Failures of the postal lookup are not the user's concern.
  try {
    if (ui->edtPostNr->text().isEmpty() || !harBilag()) return;
    // An unknown postal code changes nothing.
    const auto sted = finnPoststed(ui->edtPostNr->text());
    if (!sted) return;
    // The focus moves to the memo before the write, and its focus-in marks the customer as changed
    // through eventFilter.
    ui->edtMerknad->setFocus();
    adotFaktura->edit();
    adotFaktura->fieldByName(QStringLiteral("Sted")).setAsString(*sted);
  } catch (...) {
  }
}

void TfrmFaktura::btnHentKundeClick() {
  // Tavlund Total's contacts only when its database answered: otherwise the own customers.
  if (tltKunder() && hoved_.kontaktDbTilkoblet && hoved_.kontaktDbTilkoblet() && DBModule) {
    // Both pickers get the same kundemottak, so they write into the current voucher under the same
    // rules.
    ui::execKept<TfrmTLTKundevalg>(this, &DBModule->Tilkobling, kundemottak());
    return;
  }
  ui::showModeless<TfrmKundeliste>(this, hoved_.connection, AktivBedriftID, kundemottak());
}

Kundemottak TfrmFaktura::kundemottak() {
  // The receiver writes only while the window is in its edit state with a voucher, and after a
  // pick it recomputes the due date from the current terms.
  return Kundemottak{adotFaktura, [this] { return redigering_ && harBilag(); },
                     [this] { edtBetBetingelserChange(ui->edtBetBetingelser); }};
}

void TfrmFaktura::edtMerknadChange() {
  // iMerknad_ stops the handler from re-entering while it writes the shortened text back.
  if (iMerknad_) return;
  QString text = ui->edtMerknad->toPlainText();
  // The memo loaded the voucher's remark, rather than the user typing.
  const bool lastet = harBilag() && text == adotFaktura->fieldByName(QStringLiteral("Merknad")).asString();
  // begrensMerknad shortens text in place and answers true when it had to cut.
  if (faktura::begrensMerknad(text)) {
    iMerknad_ = true;
    // Done clears iMerknad_ on every way out of this block, an exception included.
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{iMerknad_};
    const QSignalBlocker block(ui->edtMerknad);
    ui->edtMerknad->setPlainText(text);
    // Typed or pasted: the bound field takes the shortened text (and puts it back into the memo).
    if (!lastet && adotFaktura->isEditing()) adotFaktura->fieldByName(QStringLiteral("Merknad")).setAsString(text);
    ui->edtMerknad->moveCursor(QTextCursor::End);
    // Only typed or pasted text brings the message here; a loaded remark is handled once per
    // voucher by merknadVises.
    if (!lastet) ui::dialogs().message(faktura::kMerknadFull);
  }
  if (lastet) merknadVises();
  ui->edtMerknad->document()->setModified(true);
}

void TfrmFaktura::merknadVises() {
  // Loads while the window is hidden (its start) show nothing; the first show counts.
  if (!isVisible() || !harBilag()) return;
  const qint64 id = adotFaktura->fieldByName(QStringLiteral("FakturaID")).asLargeInt();
  // The remark is checked once per FakturaID, so moving back to the same voucher does not repeat
  // the message. lagret is only shortened locally; the stored field is left whole.
  if (id == merknadVist_) return;
  merknadVist_ = id;
  QString lagret = adotFaktura->fieldByName(QStringLiteral("Merknad")).asString();
  if (faktura::begrensMerknad(lagret)) ui::dialogs().message(faktura::kMerknadFull);
}

// Records that the paid state was changed.
void TfrmFaktura::dbcboBetaltChange() { endring.betaltEndret(); }

void TfrmFaktura::DBAdvStringGrid1DblClick() {
  if (hoved_.actEndreVare && hoved_.actEndreVare->isEnabled()) hoved_.actEndreVare->trigger();
}

void TfrmFaktura::settRedigering(bool on) {
  redigering_ = on;
  for (QWidget* w : std::initializer_list<QWidget*>{ui->btnHentKunde, ui->edtKundeNr, ui->edtKunde, ui->editAdresse1,
                                                    ui->edtAdresse2, ui->edtPostNr, ui->edtSted, ui->edtDeresRef,
                                                    ui->edtVorRef, ui->edtMerknad, ui->edtLeveringsAdr, ui->dbedtType,
                                                    ui->edtBetBetingelser, ui->dbcboBetalt, ui->edtFakturaDato,
                                                    ui->edtForfall, ui->dbePurreDato, ui->edtLeveringsDato})
    w->setEnabled(on);
  // The lines are changed through the line editor only (a double click), never in their cells:
  // a cell edit would leave the stored amounts wrong. The edit state shows them on white.
  QPalette p = ui->DBAdvStringGrid1->palette();
  // Read-only state uses the window's own base colour.
  p.setColor(QPalette::Base, on ? QColor(Qt::white) : palette().color(QPalette::Base));
  ui->DBAdvStringGrid1->setPalette(p);
}

void TfrmFaktura::visStandardMeny(QLineEdit* edit, const QPoint& pos) {
  // clear() deletes the previous actions, which the menu owns, along with their connections, so
  // the menu is rebuilt for the edit under the cursor.
  PopUpStandard->clear();
  auto add = [&](const QString& text, const QList<QKeySequence>& keys, bool enabled, auto slot) {
    QAction* a = PopUpStandard->addAction(text);
    a->setShortcuts(keys);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, edit, slot);
  };
  // The enabled states are taken when the menu opens. Example: a read-only edit with a selection
  // enables copy and select-all, but not undo, cut, delete or paste.
  const bool writable = edit->isEnabled() && !edit->isReadOnly();
  const bool selected = edit->hasSelectedText();
  add(QStringLiteral("Angre"), {QKeySequence(Qt::ALT | Qt::Key_Backspace)}, writable && edit->isUndoAvailable(),
      [edit] { edit->undo(); });
  PopUpStandard->addSeparator();
  add(QStringLiteral("&Rediger"), {QKeySequence(Qt::CTRL | Qt::Key_C)}, selected, [edit] { edit->copy(); });
  add(QStringLiteral("Klipp &ut"), {QKeySequence(Qt::CTRL | Qt::Key_X)}, writable && selected, [edit] { edit->cut(); });
  add(QStringLiteral("&Slett"), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_S)},
      writable && selected, [edit] { edit->del(); });
  add(QStringLiteral("&Lim inn"), {QKeySequence(Qt::CTRL | Qt::Key_V)}, writable, [edit] { edit->paste(); });
  PopUpStandard->addSeparator();
  add(QStringLiteral("Marker &Alt"), {QKeySequence(Qt::CTRL | Qt::Key_A)}, !edit->text().isEmpty(),
      [edit] { edit->selectAll(); });
  // pos comes in the edit's coordinates and is mapped to the screen.
  PopUpStandard->popup(edit->mapToGlobal(pos));
}
