/*
 * The contact register window: a tree of categories, and the contacts of the chosen node in one
 * model shown by a detail view and an icon view that share a selection model. `FormShow` builds
 * the tree from `LesKategorier` and opens `DBModule`'s contact query. `TreeView1Change` refreshes
 * that query and rebuilds `rader_` for the chosen node with `KontakterForNode`, and `visRader`
 * copies `rader_` into `modell_`. After sorting, deleting or reloading, rows are found again by
 * `kontakt_id` (`kVerdi`) or by fill position (`kLopenr`). Editing happens in `TfrmKontaktperson`
 * windows, whose closing reloads the list. Dropping a contact on a category calls `FlyttKontakt`.
 */
#include "faktura/links/kontaktreg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeWidgetItem>

#include "faktura/links/DataBaseModul.h"
#include "faktura/links/kontaktlistereport.h"
#include "faktura/links/kontaktregreport.h"
#include "faktura/links/rediger.h"
#include "platform/data/dataset.h"
#include "platform/report/printers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/wait_cursor.h"
#include "ui_kontaktreg.h"

using namespace kontaktregister;

namespace {

constexpr int kVerdi = Qt::UserRole;       // node value and item's kontakt_id
constexpr int kLopenr = Qt::UserRole + 1;  // an item's place in the fill, to find it after a sort

// Headings and minimum widths in pixels: the first column shows `navn`, and the rest show a row's
// `underpunkter` in order.
const struct {
  const char* tekst;
  int bredde;
} kKolonner[] = {{"Navn", 140}, {"Besøksadresse", 150}, {"Postadresse", 150}, {"Postnr", 50}, {"Poststed", 100},
                 {"Land", 80},  {"Telefon", 80},        {"Telefax", 80},      {"Mobil", 80},  {"Epost", 100},
                 {"WWW", 100},  {"Orgnr.", 100},        {"Kundenr", 80}};

data::Connection& tilkobling() {
  // Without the module the calling action ends in `DbError` instead of reaching the connection.
  if (!DBModule) throw data::DbError("Kontaktdatabasen er ikke tilgjengelig.");
  return DBModule->Tilkobling;
}

// The print dialog, then the report on the chosen printer with its paper source and copies.
bool skrivUt(report::Report& rapport, const std::function<void()>& naarValgt = {}) {
  if (!report::executePrintDialog()) return false;
  report::PrinterList& skrivere = report::printers();
  // `naarValgt` runs only after the dialog was accepted and before printing; the contact list uses
  // it to set its title.
  if (naarValgt) naarValgt();
  rapport.printerSettings.customBinCode = skrivere.selected().defaultPaperSource();
  rapport.printerSettings.useCustomBinCode = true;
  rapport.printerSettings.copies = skrivere.copies();
  rapport.printerSettings.printerIndex = skrivere.printerIndex();
  rapport.print();
  return true;
}

}  // namespace

TfrmKontaktregister::TfrmKontaktregister(QWidget* owner)
    : Window(owner), ui(std::make_unique<Ui::TfrmKontaktregister>()) {
  ui->setupUi(this);
  byggMeny();

  // The model starts with no rows and one column per heading.
  modell_ = new QStandardItemModel(0, int(std::size(kKolonner)), this);
  for (int c = 0; c < int(std::size(kKolonner)); ++c)
    modell_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kKolonner[c].tekst));

  QTreeView* detaljer = ui->ListView1;
  QListView* ikoner = ui->ListView1Ikoner;
  detaljer->setModel(modell_);
  ikoner->setModel(modell_);
  // With one selection model, a choice in either view is the choice in both, so `valgtRad`, which
  // reads `ListView1`, works in every view mode.
  ikoner->setSelectionModel(detaljer->selectionModel());
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(detaljer), static_cast<QAbstractItemView*>(ikoner)}) {
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setDragEnabled(true);
    v->setDragDropMode(QAbstractItemView::DragOnly);
    // A copy: the list is filled again after the drop, nothing is taken out of it by the drag.
    v->setDefaultDropAction(Qt::CopyAction);
    handle(
        v, &QAbstractItemView::doubleClicked, "actRedigerExecute", [this] { actRedigerExecute(); }, ui::Standard);
  }
  detaljer->setRootIsDecorated(false);
  detaljer->setUniformRowHeights(true);
  detaljer->setAllColumnsShowFocus(true);
  // Each column at least as wide as its heading, with room for the sort mark it gets once the list
  // is sorted by it (the mark is shown only then: it tells that the list is sorted).
  detaljer->header()->setSortIndicatorShown(true);
  // For example, Besøksadresse gets 150 px unless its heading, with room for the sort mark, needs
  // more.
  for (int c = 0; c < int(std::size(kKolonner)); ++c)
    detaljer->setColumnWidth(c, qMax(kKolonner[c].bredde, detaljer->header()->sectionSizeHint(c)));
  detaljer->header()->setSortIndicatorShown(false);
  detaljer->header()->setSectionsClickable(true);
  detaljer->header()->setStretchLastSection(false);
  handle(
      detaljer->header(), &QHeaderView::sectionClicked, "ListView1ColumnClick",
      [this](int kolonne) { ListView1ColumnClick(kolonne); }, ui::Standard);
  ikoner->setMovement(QListView::Static);
  ikoner->setResizeMode(QListView::Adjust);
  ikoner->setWrapping(true);

  // Drag and drop events reach the tree's viewport, not the tree widget, so the filter sits there.
  ui->TreeView1->viewport()->installEventFilter(this);
  handle(
      ui->TreeView1, &QTreeWidget::currentItemChanged, "TreeView1Change",
      [this](QTreeWidgetItem* node, QTreeWidgetItem*) {
        // The current item can be null while the tree is being cleared.
        if (node) TreeView1Change(node);
      },
      ui::Standard);
  handle(
      ui->Edit1, &QLineEdit::textEdited, "Edit1KeyPress", [this] { Edit1KeyPress(); }, ui::Standard);
  handle(
      ui->btnNykontakt, &QToolButton::clicked, "btnNykontaktClick", [this] { btnNykontaktClick(); }, ui::Standard);
  handle(
      ui->ToolButton2, &QToolButton::clicked, "actRedigerExecute", [this] { actRedigerExecute(); }, ui::Standard);
  handle(
      ui->ToolButton3, &QToolButton::clicked, "actSlettExecute", [this] { actSlettExecute(); }, ui::Standard);
  handle(
      ui->ToolButton5, &QToolButton::clicked, "ToolButton5Click", [this] { ToolButton5Click(); }, ui::Standard);
  ui->btnNykontakt->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  ui->ToolButton2->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  ui->ToolButton3->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  ui->ToolButton5->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
  settVisning(Visning::Detaljer);
}

TfrmKontaktregister::~TfrmKontaktregister() = default;

void TfrmKontaktregister::byggMeny() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  // The menu bar is given to the layout so it sits above the window's content.
  layout()->setMenuBar(MainMenu1);
  actRediger = new QAction(QStringLiteral("Rediger"), this);
  actRediger->setObjectName(QStringLiteral("actRediger"));
  handle(
      actRediger, &QAction::triggered, "actRedigerExecute", [this] { actRedigerExecute(); }, ui::Standard);
  actSlett = new QAction(QStringLiteral("Slett"), this);
  actSlett->setObjectName(QStringLiteral("actSlett"));
  handle(
      actSlett, &QAction::triggered, "actSlettExecute", [this] { actSlettExecute(); }, ui::Standard);

  QMenu* fil = MainMenu1->addMenu(QStringLiteral("&Fil"));
  QAction* avslutt = fil->addAction(QStringLiteral("&Avslutt"));
  avslutt->setObjectName(QStringLiteral("Avslutt1"));
  connect(avslutt, &QAction::triggered, this, &QWidget::close);
  QMenu* rediger = MainMenu1->addMenu(QStringLiteral("&Rediger"));
  QAction* slett = rediger->addAction(QStringLiteral("Slett"));
  slett->setObjectName(QStringLiteral("Slett1"));
  // The menu entries trigger the same actions as the toolbar, so both share one handler.
  connect(slett, &QAction::triggered, actSlett, &QAction::trigger);
  QAction* redigerKontakt = rediger->addAction(QStringLiteral("&Rediger kontakt..."));
  redigerKontakt->setObjectName(QStringLiteral("Redigerkontakt1"));
  connect(redigerKontakt, &QAction::triggered, actRediger, &QAction::trigger);
  QMenu* vis = MainMenu1->addMenu(QStringLiteral("&Vis"));
  const struct {
    const char* navn;
    const char* tekst;
    Visning visning;
  } stiler[] = {{"Liste1", "&Liste", Visning::Liste},
                {"Detaljer1", "&Detaljer", Visning::Detaljer},
                {"StoreIkoner1", "S&tore ikoner", Visning::StoreIkoner},
                {"Smikoner1", "&Små ikoner", Visning::SmaaIkoner}};
  for (const auto& s : stiler) {
    QAction* a = vis->addAction(QString::fromUtf8(s.tekst));
    a->setObjectName(QString::fromLatin1(s.navn));
    const Visning v = s.visning;
    // `v` is captured by value, so each menu entry keeps its own view mode.
    connect(a, &QAction::triggered, this, [this, v] { settVisning(v); });
  }
}

void TfrmKontaktregister::settVisning(Visning visning) {
  visning_ = visning;
  QListView* ikoner = ui->ListView1Ikoner;
  const bool detaljer = visning == Visning::Detaljer;
  switch (visning) {
    case Visning::Liste:
      ikoner->setViewMode(QListView::ListMode);
      ikoner->setFlow(QListView::TopToBottom);
      ikoner->setIconSize(QSize(16, 16));
      ikoner->setGridSize(QSize());
      break;
    case Visning::StoreIkoner:
      ikoner->setViewMode(QListView::IconMode);
      ikoner->setFlow(QListView::LeftToRight);
      ikoner->setIconSize(QSize(32, 32));
      ikoner->setGridSize(QSize(110, 64));
      ikoner->setWordWrap(true);
      break;
    case Visning::SmaaIkoner:
      ikoner->setViewMode(QListView::ListMode);
      ikoner->setFlow(QListView::LeftToRight);
      ikoner->setIconSize(QSize(16, 16));
      ikoner->setGridSize(QSize(160, 20));
      break;
    // The details view leaves the icon view's settings alone and only hides it below.
    case Visning::Detaljer: break;
  }
  // The list mode of a QListView drags nothing by itself once its mode is set again.
  ikoner->setDragEnabled(true);
  ikoner->setDragDropMode(QAbstractItemView::DragOnly);
  ikoner->setWrapping(true);
  // Exactly one of the two views is visible at a time.
  ui->ListView1->setVisible(detaljer);
  ikoner->setVisible(!detaljer);
}

QTreeWidgetItem* TfrmKontaktregister::node(const QString& tekst) const {
  const auto funnet = ui->TreeView1->findItems(tekst, Qt::MatchExactly | Qt::MatchRecursive);
  // The first node anywhere in the tree whose text matches exactly, or null when none does.
  return funnet.isEmpty() ? nullptr : funnet.front();
}

void TfrmKontaktregister::firstShown() {
  guarded(
      QStringLiteral("FormShow"), [this] { FormShow(); }, ui::Standard);
}

void TfrmKontaktregister::FormShow() {
  ui::WaitCursor vent;
  setWindowIcon(QApplication::windowIcon());
  QTreeWidget* tre = ui->TreeView1;
  // Signals are blocked so that clearing and filling the tree do not call `TreeView1Change` for
  // each node.
  const QSignalBlocker stille(tre);
  tre->clear();
  // `alle_` is reset right after `clear` deleted its node, so it never points at a deleted item if
  // reading the categories throws.
  alle_ = nullptr;
  auto* rot = new QTreeWidgetItem(tre, {QStringLiteral("Kontakter")});
  rot->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
  // The root and "Alle" both carry value 0, while each category carries its id; the drag filter
  // refuses value 0.
  rot->setData(0, kVerdi, 0);
  for (const Kategori& k : LesKategorier(tilkobling())) {
    auto* n = new QTreeWidgetItem(rot, {k.navn});
    n->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    n->setData(0, kVerdi, k.id);
  }
  alle_ = new QTreeWidgetItem(rot, {QStringLiteral("Alle")});
  alle_->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  alle_->setData(0, kVerdi, 0);
  tre->expandAll();

  // The list stays empty until a node is chosen.
  rader_.clear();
  visRader();
  data::Dataset& kontakter = *DBModule->qryKontakter;
  kontakter.close();
  // The connection is set again on every show, since `closeEvent` closes it.
  kontakter.setConnection(&DBModule->Tilkobling);
  kontakter.setSql(KontakterSql());
  kontakter.open();
}

void TfrmKontaktregister::TreeView1Change(QTreeWidgetItem* node) {
  // The list is emptied first, so a failing refresh leaves an empty list instead of old rows.
  rader_.clear();
  visRader();
  AktivKategoriID = node->data(0, kVerdi).toInt();
  data::Dataset& kontakter = *DBModule->qryKontakter;
  // A closed query, for example after `closeEvent`, is opened instead of refreshed.
  if (kontakter.isActive())
    kontakter.refresh();
  else
    kontakter.open();
  // `node == alle_` tells "Alle" apart from the root, which has the same value 0.
  rader_ = KontakterForNode(kontakter, AktivKategoriID, node == alle_);
  // Once sorted by a column the list stays in that order when it is read again.
  if (ui->ListView1->header()->isSortIndicatorShown()) Sorter(rader_, DelteSortering());
  visRader();
}

void TfrmKontaktregister::FormActivate() {
  QTreeWidgetItem* n = ui->TreeView1->currentItem();
  if (!n) return;
  // The click that activated the window may have chosen a contact already: it stays chosen.
  const int rad = valgtRad();
  // The id is read before `TreeView1Change` rebuilds the model; with nothing chosen it is 0.
  const int kontaktId = rad < 0 ? 0 : modell_->item(rad)->data(kVerdi).toInt();
  TreeView1Change(n);
  if (kontaktId == 0) return;
  // The first row with the same id is selected again; if the contact is gone, nothing is selected.
  for (int i = 0; i < rader_.size(); ++i)
    if (rader_[i].kontaktId == kontaktId) {
      ui->ListView1->selectionModel()->select(modell_->index(i, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      break;
    }
}

void TfrmKontaktregister::changeEvent(QEvent* event) {
  Window::changeEvent(event);
  // `ActivationChange` is also sent when the window is deactivated, so only activation reloads the
  // list.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    guarded(
        QStringLiteral("FormActivate"), [this] { FormActivate(); }, ui::Standard);
}

void TfrmKontaktregister::visRader() {
  // The model is rebuilt from scratch, and `kLopenr` becomes each row's index in `rader_`.
  modell_->removeRows(0, modell_->rowCount());
  const QIcon ikon = style()->standardIcon(QStyle::SP_FileIcon);
  for (int i = 0; i < rader_.size(); ++i) {
    const KontaktRad& r = rader_[i];
    QList<QStandardItem*> celler;
    auto* forste = new QStandardItem(ikon, r.navn);
    forste->setData(r.kontaktId, kVerdi);
    forste->setData(i, kLopenr);
    celler << forste;
    for (const QString& tekst : r.underpunkter) celler << new QStandardItem(tekst);
    for (QStandardItem* c : celler) c->setEditable(false);
    modell_->appendRow(celler);
  }
}

int TfrmKontaktregister::valgtRad() const {
  const QModelIndexList valgt = ui->ListView1->selectionModel()->selectedRows();
  return valgt.isEmpty() ? -1 : valgt.front().row();
}

void TfrmKontaktregister::ListView1ColumnClick(int kolonne) {
  Sortering& sortering = DelteSortering();
  // `klikk` updates the shared sort state for this column; `SortSynkende` equal to 1 shows a
  // descending mark.
  sortering.klikk(kolonne);
  QHeaderView* hode = ui->ListView1->header();
  hode->setSortIndicatorShown(true);
  hode->setSortIndicator(kolonne, sortering.SortSynkende == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);

  // The selected item stays selected in its new place.
  const int rad = valgtRad();
  // `kLopenr` equals the row's index in `rader_` as last filled, so `for_[lopenr]` is the selected
  // row as it was before sorting.
  const int lopenr = rad < 0 ? -1 : modell_->item(rad)->data(kLopenr).toInt();
  const QVector<KontaktRad> for_ = rader_;
  Sorter(rader_, sortering);
  visRader();
  if (lopenr < 0) return;
  // Rows are equal by value only when they are the same contact twice: the first such is kept.
  for (int i = 0; i < rader_.size(); ++i)
    if (rader_[i].kontaktId == for_[lopenr].kontaktId && rader_[i].navn == for_[lopenr].navn) {
      ui->ListView1->selectionModel()->select(modell_->index(i, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      break;
    }
}

void TfrmKontaktregister::Edit1KeyPress() {
  QStringList navn;
  for (const KontaktRad& r : rader_) navn << r.navn;
  // `FinnForste` gives -1 when no name matches. A match becomes current without changing the
  // selection, and both views scroll to it.
  const int rad = FinnForste(navn, ui->Edit1->text());
  if (rad < 0) return;
  const QModelIndex i = modell_->index(rad, 0);
  ui->ListView1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  ui->ListView1->scrollTo(i);
  ui->ListView1Ikoner->scrollTo(i);
}

TfrmKontaktperson* TfrmKontaktregister::nyRedigering() {
  auto* redigering = new TfrmKontaktperson(this);
  // The editor is not deleted on close; as a child of this window it is deleted together with the
  // register.
  redigering->setAttribute(Qt::WA_DeleteOnClose, false);
  // Edits show in the list as soon as an editor closes.
  connect(redigering, &TfrmKontaktperson::lukket, this, [this] {
    guarded(
        QStringLiteral("FormActivate"), [this] { FormActivate(); }, ui::Standard);
  });
  return redigering;
}

void TfrmKontaktregister::btnNykontaktClick() {
  // The `unique_ptr` deletes the editor if `ApneNy` throws; `release` hands it over only once it
  // is ready to be shown.
  std::unique_ptr<TfrmKontaktperson> redigering(nyRedigering());
  redigering->ApneNy();
  TfrmKontaktperson* vist = redigering.release();
  ui::showAbove(vist);
}

void TfrmKontaktregister::actRedigerExecute() {
  const int rad = valgtRad();
  if (rad < 0) return;
  std::unique_ptr<TfrmKontaktperson> redigering(nyRedigering());
  redigering->ApneKontakt(modell_->item(rad)->data(kVerdi).toInt());
  TfrmKontaktperson* vist = redigering.release();
  ui::showAbove(vist);
}

void TfrmKontaktregister::actSlettExecute() {
  const int rad = valgtRad();
  if (rad < 0) return;
  const int id = modell_->item(rad)->data(kVerdi).toInt();
  // A row with id 0 has nothing to delete.
  if (id == 0) return;
  if (ui::dialogs().ask(QStringLiteral("Er du sikker på at du vil slette den valgte kontakten?"),
                        QStringLiteral("Slette?"), ui::Buttons::YesNo, ui::Icon::None) != ui::Answer::Yes)
    return;
  // The database row is deleted first, so if that throws the list is left as it was.
  SlettKontakt(tilkobling(), id);
  // Every row of the contact goes (it may have come twice, and the list may have been read again
  // while the question was open).
  for (int i = int(rader_.size()) - 1; i >= 0; --i)
    if (rader_[i].kontaktId == id) rader_.removeAt(i);
  for (int i = modell_->rowCount() - 1; i >= 0; --i)
    if (modell_->item(i)->data(kVerdi).toInt() == id) modell_->removeRow(i);
  // The view moved the selection to a neighbour; nothing the user has not chosen may stay chosen
  // for the next "Slett".
  ui->ListView1->selectionModel()->clear();
}

void TfrmKontaktregister::ToolButton5Click() {
  const int rad = valgtRad();
  // A selected contact prints its own report; without a selection the current node's list is
  // printed.
  if (rad >= 0) {
    const int id = modell_->item(rad)->data(kVerdi).toInt();
    if (id == 0) return;
    TrepKontaktregister rapport(&tilkobling());
    rapport.Forbered(id);
    skrivUt(rapport);
    return;
  }
  // Without a current node nothing is printed.
  if (!ui->TreeView1->currentItem()) return;
  TrapKontaktListe rapport(&tilkobling());
  rapport.Forbered(AktivKategoriID);
  skrivUt(rapport, [&] { rapport.SettTittel(AktivKategoriID); });
}

void TfrmKontaktregister::TreeView1DragDrop(QTreeWidgetItem* maal) {
  const int rad = valgtRad();
  if (rad < 0 || !maal) return;
  // The dragged contact is the selected row. When `FlyttKontakt` returns false, nothing else
  // changes.
  if (!FlyttKontakt(tilkobling(), modell_->item(rad)->data(kVerdi).toInt(), maal->data(0, kVerdi).toInt())) return;
  // `setCurrentItem` on the current node emits no change, so the list is reloaded directly.
  if (ui->TreeView1->currentItem() == maal)
    TreeView1Change(maal);
  else
    ui->TreeView1->setCurrentItem(maal);
}

bool TfrmKontaktregister::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->TreeView1->viewport()) {
    const auto fraListen = [this](const QDropEvent* e) {
      return e->source() == ui->ListView1 || e->source() == ui->ListView1Ikoner;
    };
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Only a category takes a contact: the root and "Alle" carry none.
        auto* e = static_cast<QDragMoveEvent*>(event);
        QTreeWidgetItem* n = ui->TreeView1->itemAt(e->position().toPoint());
        // `DragEnter` from the list is accepted anywhere so that `DragMove` events follow, and
        // `DragMove` accepts only over a node with a non-zero value. A drag from anywhere else is
        // ignored.
        if (fraListen(e) && (event->type() == QEvent::DragEnter || (n && n->data(0, kVerdi).toInt() != 0))) {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        } else {
          e->ignore();
        }
        // Returning true keeps the tree widget's own drag handling from seeing these events.
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (fraListen(e)) {
          // `n` is null over empty space, and `TreeView1DragDrop` then does nothing.
          QTreeWidgetItem* n = ui->TreeView1->itemAt(e->position().toPoint());
          // A copy action, so the source view removes nothing.
          e->setDropAction(Qt::CopyAction);
          e->accept();
          guarded(
              QStringLiteral("TreeView1DragDrop"), [&] { TreeView1DragDrop(n); }, ui::Standard);
        }
        return true;
      }
      default: break;
    }
  }
  return Window::eventFilter(watched, event);
}

void TfrmKontaktregister::closeEvent(QCloseEvent* event) {
  // FormCloseQuery: the contact query and the connection close; the next statement opens it again.
  if (DBModule) {
    DBModule->qryKontakter->close();
    DBModule->Tilkobling.close();
  }
  Window::closeEvent(event);
}
