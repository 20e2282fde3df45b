/*
 * Edits one Post row, either a product line or a text line, through line edits bound to a one-row
 * dataset. The constructor opens that dataset empty. NyLinje then appends a row, or EndreLinje
 * reloads the dataset with a stored line's id, and each shows the window. Leaving the
 * product-number edit looks the number up in Vare and copies its description, price, unit and VAT
 * rate into the line. OK checks the rate and stores the line through lagreLinje in one transaction
 * that first checks the voucher is unprinted. If the invoice window still shows the same voucher,
 * OK saves that voucher's pending change and rereads it with the line selected. Closing drops an
 * unstored row and deletes the editor.
 */
#include "faktura/invoicing/NyVare.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "faktura/invoicing/Bilagsregler.h"
#include "faktura/invoicing/Linjebelop.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/dataui/binding.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help.h"
#include "platform/ui/wait_cursor.h"
#include "ui_NyVare.h"

namespace {
// The caption also marks the mode: BitBtn1Click compares the window title with it to tell a
// changed line from a new one.
const QString kEndreVare = QStringLiteral("Endre vare");
}

// The datasets and data source are parented to the dialog, so they are freed with it. The guarded
// FormShow step runs once here, at construction, not on each show.
TfrmNyVare::TfrmNyVare(QWidget* owner, data::Connection* db, TfrmFaktura* faktura)
    : Window(owner), ui(std::make_unique<Ui::TfrmNyVare>()), db_(db), faktura_(faktura) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmNyVare"));
  setProperty("helpContext", 15);
  setModal(false);

  // One line at a time: the statement reads the line being changed, or none for a new one.
  adoqNyVare_ = new data::Dataset(db, this);
  adoqNyVare_->setObjectName(QStringLiteral("adoqNyVare"));
  adoqNyVare_->setSql(QStringLiteral("SELECT * FROM Post WHERE PostID = :PostID"));
  // A null PostID matches no row, so the first open gives an empty dataset for NyLinje to append
  // to.
  adoqNyVare_->setParam(QStringLiteral("PostID"), QVariant());
  // The rate edit is a number edit with two decimals.
  adoqNyVare_->setDisplayFormat(QStringLiteral("Mva"), QStringLiteral("0.00"));
  dsNyFaktura_ = new data::DataSource(adoqNyVare_, this);
  dsNyFaktura_->setObjectName(QStringLiteral("dsNyFaktura"));
  adoqVarer_ = new data::Dataset(db, this);
  adoqVarer_->setObjectName(QStringLiteral("adoqVarer"));
  adoqVarer_->setSql(QStringLiteral("SELECT * FROM Vare WHERE VareNr = :VareNr"));

  const struct {
    QLineEdit* edit;
    const char* field;
  } edits[] = {{ui->DBEdit1, "VareNr"},        {ui->DBEdit2, "Beskrivelse"},  {ui->DBEdit3, "Pris"},
               {ui->dbeAntall, "Antall"},      {ui->DBEdit5, "Enhet"},        {ui->DBEdit7, "Rabatt"},
               {ui->mvaPercentEditbox, "Mva"}, {ui->dbedtFaktID, "FakturaID"}};
  for (const auto& e : edits) data::bindLineEdit(e.edit, dsNyFaktura_, QString::fromLatin1(e.field));
  // The combo starts with no item chosen before it is bound to RabattType.
  ui->dbcboRabattType->setCurrentIndex(-1);
  data::bindComboBox(ui->dbcboRabattType, dsNyFaktura_, QStringLiteral("RabattType"));

  // The quantity is written in capitals.
  connect(ui->dbeAntall, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    // setText moves the cursor to the end, so the position is saved and put back. When the text is
    // already in capitals the handler returns early and leaves the edit alone.
    const int at = ui->dbeAntall->cursorPosition();
    ui->dbeAntall->setText(upper);
    ui->dbeAntall->setCursorPosition(at);
  });
  // The quantity edit's key presses and the product number's loss of focus are both handled in
  // eventFilter.
  ui->dbeAntall->installEventFilter(this);
  ui->DBEdit1->installEventFilter(this);

  handle(ui->BitBtn1, &QPushButton::clicked, "BitBtn1Click", [this] { BitBtn1Click(); });
  handle(ui->btnAvbryt, &QPushButton::clicked, "btnAvbrytClick", [this] { reject(); });
  handle(ui->btnVareliste, &QPushButton::clicked, "btnVarelisteClick", [this] { btnVarelisteClick(); });
  handle(
      ui->btnHjelp, &QPushButton::clicked, "btnHjelpClick", [this] { ui::openHelp(15); }, ui::Standard);
  handle(
      ui->PageControl1, &QTabWidget::currentChanged, "tabVareShow", [this] { tabVisning(); }, ui::Standard);
  handle(this, &QDialog::finished, "FormClose", [this] { FormClose(); });

  // FormShow: the line dataset opens with the editor.
  guarded(QStringLiteral("FormShow"), [this] {
    adoqNyVare_->open();
    // A text line is stored in Beskrivelse (EndreLinje reads it back from there), so the text edit
    // is capped at that field's size.
    ui->edtTekst->setMaxLength(adoqNyVare_->fieldByName(QStringLiteral("Beskrivelse")).size());
  });
  // Sets the product-list button for the tab that is shown first.
  tabVisning();
}

TfrmNyVare::~TfrmNyVare() = default;

TfrmFaktura& TfrmNyVare::faktura() const {
  // faktura_ is a QPointer, so it reads null once the invoice window is destroyed; this refuses
  // with a message instead of dereferencing it.
  if (!faktura_) throw data::DbError("Fakturavinduet er lukket.");
  return *faktura_;
}

void TfrmNyVare::NyLinje(double mva) {
  TfrmFaktura& f = faktura();
  // The voucher id is taken only when the invoice window shows a voucher. Otherwise fakturaId_
  // stays unset and BitBtn1Click refuses to store.
  if (f.harBilag()) fakturaId_ = f.adotFaktura->fieldByName(QStringLiteral("FakturaID")).asLargeInt();
  adoqNyVare_->append();
  // The rate is written after append, so the new row carries the company rate passed in.
  adoqNyVare_->fieldByName(QStringLiteral("Mva")).setAsFloat(mva);
  vis();
  ui->DBEdit1->setFocus();
}

void TfrmNyVare::EndreLinje(qint64 postId) {
  // Closed before the parameter changes, so the open runs the statement again with the new id.
  adoqNyVare_->close();
  adoqNyVare_->setParam(QStringLiteral("PostID"), postId);
  adoqNyVare_->open();
  if (adoqNyVare_->isEmpty()) throw data::DbError("Varelinjen finnes ikke lenger.");
  fakturaId_ = adoqNyVare_->fieldByName(QStringLiteral("FakturaID")).asLargeInt();
  setWindowTitle(kEndreVare);
  // The stored FakturaNr value decides the kind: a value linje::ErTekstlinje accepts opens the
  // text tab and loads the text edit from Beskrivelse.
  if (linje::ErTekstlinje(linje::Merke::FakturaNr, adoqNyVare_->fieldByName(QStringLiteral("FakturaNr")).value())) {
    visFane(ui->tabTekst);
    ui->edtTekst->setText(adoqNyVare_->fieldByName(QStringLiteral("Beskrivelse")).asString());
  } else {
    visFane(ui->tabVare);
  }
  vis();
}

void TfrmNyVare::vis() { ui::showAbove(this); }

void TfrmNyVare::visFane(QWidget* fane) {
  QTabWidget* tabs = ui->PageControl1;
  // Only the tab of the line's kind stays visible, so a line being edited cannot change kind.
  for (int i = 0; i < tabs->count(); ++i) tabs->setTabVisible(i, tabs->widget(i) == fane);
  tabs->setCurrentWidget(fane);
  // setCurrentWidget signals only when the tab changes, so the button is set here directly as
  // well.
  tabVisning();
}

bool TfrmNyVare::erTekstlinje() const { return ui->PageControl1->currentWidget() == ui->tabTekst; }

void TfrmNyVare::tabVisning() { ui->btnVareliste->setVisible(!erTekstlinje()); }

void TfrmNyVare::BitBtn1Click() {
  // An empty result means the text is not a valid rate. Nothing is stored and the editor stays
  // open.
  const auto sats = linje::GyldigMvaSats(ui->mvaPercentEditbox->text());
  if (!sats) {
    ui::dialogs().message(QStringLiteral("Du må skrive inn en gyldig mva sats."));
    return;
  }
  TfrmFaktura& f = faktura();
  if (!fakturaId_) throw data::DbError("Det er ingen faktura å legge varen på.");
  qint64 postId = 0;
  try {
    // The wait cursor belongs to this block only, so it ends before a refusal message is shown.
    ui::WaitCursor wait;  // gone before the refusal is shown
    postId = lagreLinje(*sats);
  } catch (const bilag::SkrevetUt& e) {
    // Printed while the editor was open (here or by another program): the lock holds.
    ui::dialogs().message(QString::fromUtf8(e.what()));
    return;
  }

  // Another voucher shown is left as it is, its pending change for its own save.
  if (!f.harBilag() || f.adotFaktura->fieldByName(QStringLiteral("FakturaID")).asLargeInt() != *fakturaId_) {
    accept();
    return;
  }
  ui::WaitCursor wait;
  // The voucher's own unsaved changes go with the line.
  f.endring.lagre();
  // The voucher's datasets are closed before VisBilag, so they are read again and include the
  // stored line.
  f.adotFaktura->close();
  f.qryMvaSum->close();
  f.VisBilag(int(*fakturaId_));
  // A new line was stored last on the voucher, so the cursor goes to the last line; a changed line
  // is found by its id.
  if (windowTitle() != kEndreVare)
    f.adoqPoster->last();
  else
    f.adoqPoster->locate(QStringLiteral("PostID"), postId);
  // The VAT totals are opened again only after the voucher and its lines are read back.
  f.qryMvaSum->open();
  accept();
}

qint64 TfrmNyVare::lagreLinje(double sats) {
  data::Dataset& linje = *adoqNyVare_;
  // The unprinted check runs inside the transaction and before edit(), so a printed voucher throws
  // with no field of the line touched.
  data::Transaction t(*db_);
  bilag::SjekkIkkeSkrevetUt(*db_, *fakturaId_);
  linje.edit();
  // The line is written to the voucher captured when the editor opened, whatever the invoice
  // window shows now.
  linje.fieldByName(QStringLiteral("FakturaID")).setValue(*fakturaId_);
  if (erTekstlinje()) {
    linje::SkrivTekstlinje(linje, ui->edtTekst->text());
  } else {
    // The amounts come from the texts as they stand; an empty one is 0 and is stored so.
    const linje::Varelinje tekster{ui->DBEdit3->text(), ui->dbeAntall->text(), ui->DBEdit7->text(),
                                   ui->dbcboRabattType->currentText(), sats};
    // The amounts are computed from the texts before any empty edit is set to 0.
    const linje::Belop belop = linje::Beregn(tekster);
    for (QLineEdit* e : {ui->DBEdit7, ui->dbeAntall, ui->DBEdit3}) {
      if (!e->text().isEmpty()) continue;
      // Each empty edit is mapped to its field. Example: price "100" with an empty quantity stores
      // Antall as 0.
      const char* felt = e == ui->DBEdit7 ? "Rabatt" : e == ui->dbeAntall ? "Antall" : "Pris";
      linje.fieldByName(QString::fromLatin1(felt)).setAsFloat(0);
    }
    linje::SkrivBelop(linje, belop);
  }
  linje.post();
  t.commit();
  // The id is read after post, so a newly stored row answers its own PostID and BitBtn1Click can
  // locate it.
  return linje.fieldByName(QStringLiteral("PostID")).asLargeInt();
}

void TfrmNyVare::DBEdit1Exit() {
  const QString vareNr = ui->DBEdit1->text();
  // A blank product number does nothing, so a number typed without a match leaves the line as it
  // is.
  if (vareNr.trimmed().isEmpty()) return;
  adoqVarer_->close();
  adoqVarer_->setParam(QStringLiteral("VareNr"), vareNr);
  adoqVarer_->open();
  // The guard closes the product lookup on every way out, including the early return and any
  // exception.
  struct Lukk {
    data::Dataset* ds;
    ~Lukk() { ds->close(); }
  } lukk{adoqVarer_};
  // An unknown product number leaves the line untouched and the focus where the user put it.
  if (adoqVarer_->isEmpty()) return;
  data::Dataset& linje = *adoqNyVare_;
  linje.edit();
  for (const char* felt : {"Beskrivelse", "Pris", "Enhet"})
    linje.fieldByName(QString::fromLatin1(felt)).setValue(adoqVarer_->fieldByName(QString::fromLatin1(felt)).value());
  // The product's rate is in MvaProsent; the line keeps its rate in Mva.
  linje.fieldByName(QStringLiteral("Mva")).setValue(adoqVarer_->fieldByName(QStringLiteral("MvaProsent")).value());
  // The quantity defaults to 1 and is selected, so typing replaces it.
  linje.fieldByName(QStringLiteral("Antall")).setAsString(QStringLiteral("1"));
  FokuserAntall();
}

void TfrmNyVare::btnVarelisteClick() {
  // The picker receives this editor as its Varemottaker: it writes into VareLinje and calls
  // FokuserAntall.
  ui::execFreed<TfrmVareliste>(this, db_, this);
  activateWindow();  // the keys come back to the line, on the quantity
}

void TfrmNyVare::FokuserAntall() {
  ui->dbeAntall->setFocus();
  ui->dbeAntall->selectAll();
}

void TfrmNyVare::FormClose() {
  adoqVarer_->close();
  adoqNyVare_->close();  // a new line not stored is dropped
  // Every opening makes a new editor: a closed one has done its work.
  deleteLater();
}

bool TfrmNyVare::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->dbeAntall && event->type() == QEvent::KeyPress) {
    // No exponent in a quantity.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Returning true swallows the key, so no 'e' or 'E' reaches the quantity edit.
    if (text == QLatin1String("e") || text == QLatin1String("E")) return true;
  }
  if (watched == ui->DBEdit1 && event->type() == QEvent::FocusOut) {
    // Only a move within the editor: another window taking the focus is no exit.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      guarded(QStringLiteral("DBEdit1Exit"), [this] { DBEdit1Exit(); });
  }
  // Every event, filtered or not, still goes on to the base class.
  return Window::eventFilter(watched, event);
}
