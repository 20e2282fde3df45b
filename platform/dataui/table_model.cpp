#include "platform/dataui/table_model.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <utility>

#include "platform/ui/handler_guard.h"

namespace data {

DatasetTableModel::DatasetTableModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent) {
  setDataset(dataset);
}

void DatasetTableModel::setDataset(Dataset* dataset) {
  for (const auto& c : links_) disconnect(c);
  links_.clear();
  dataset_ = dataset;
  if (dataset_) {
    // A held grid takes every change in at its release.
    const auto held = [this] {
      if (holds_ == 0) return false;
      changedWhileHeld_ = true;
      return true;
    };
    links_ << connect(dataset_, &Dataset::rowsChanged, this, [this, held] {
      if (!held()) reset();
    });
    links_ << connect(dataset_, &Dataset::dataChanged, this, [this, held] {
      if (!held()) currentMoved();
    });
    links_ << connect(dataset_, &Dataset::fieldChanged, this, [this, held] {
      if (!held()) rowChanged(dataset_->recNo());
    });
    links_ << connect(dataset_, &Dataset::moreRowsFetched, this, [this, held] {
      if (!held()) addFetchedRows();
    });
    links_ << connect(dataset_, &QObject::destroyed, this, [this] { reset(); });
  }
  reset();
}

DatasetTableModel::Hold::Hold(DatasetTableModel* model) : model_(model) {
  if (model_) ++model_->holds_;
}

DatasetTableModel::Hold::~Hold() {
  if (!model_ || --model_->holds_ > 0 || !model_->changedWhileHeld_) return;
  model_->changedWhileHeld_ = false;
  // Held for many changes: taken in at once.
  ui::guardStandard([this] { model_->reset(true); });
}

void DatasetTableModel::setColumns(const QVector<GridColumn>& columns) {
  beginResetModel();
  columns_ = columns;
  endResetModel();
  keepShownRows();
  emit columnsChanged();
}

void DatasetTableModel::setColumnHidden(int column, bool hidden) {
  if (column < 0 || column >= columns_.size() || columns_[column].hidden == hidden) return;
  columns_[column].hidden = hidden;
  emit columnsChanged();
}

int DatasetTableModel::columnOf(const QString& field) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

Field* DatasetTableModel::fieldOf(int column) const {
  if (!dataset_ || column < 0 || column >= columns_.size()) return nullptr;
  // Every cell of a paint asks: the field found last time, while it is still the dataset's.
  const QVector<Field*>& fields = dataset_->fields();
  const QString& name = columns_[column].field;
  if (fieldIndex_.size() != columns_.size()) fieldIndex_.fill(-1, columns_.size());
  const int known = fieldIndex_[column];
  if (known >= 0 && known < fields.size() && fields[known]->name().compare(name, Qt::CaseInsensitive) == 0)
    return fields[known];
  Field* f = dataset_->findField(name);
  fieldIndex_[column] = f ? int(fields.indexOf(f)) : -1;
  return f;
}

QVariant DatasetTableModel::value(int row, const QString& field) const {
  if (!dataset_ || row < 0 || row >= rows_) return {};
  const Field* f = dataset_->findField(field);
  return f ? dataset_->valueAt(row, *f) : QVariant();
}

void DatasetTableModel::setEditable(bool on) {
  if (editable_ == on) return;
  editable_ = on;
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

void DatasetTableModel::setTextRows(std::function<bool(int)> isTextRow, int first, int last, int textColumn) {
  beginResetModel();
  isTextRow_ = std::move(isTextRow);
  spanFirst_ = first;
  spanLast_ = last;
  textColumn_ = textColumn;
  endResetModel();
  keepShownRows();
}

bool DatasetTableModel::isTextRow(int row) const { return isTextRow_ && row >= 0 && row < rows_ && isTextRow_(row); }

void DatasetTableModel::setReportsChangedCells(bool on) {
  if (changedCells_ == on) return;
  changedCells_ = on;
  keepShownRows();
}

// The columns' fields, and last the text rows' joined field.
QVector<const Field*> DatasetTableModel::shownFields() const {
  QVector<const Field*> fields;
  fields.reserve(columns_.size() + 1);
  for (int c = 0; c < columns_.size(); ++c) fields << fieldOf(c);
  fields << fieldOf(textColumn_);
  return fields;
}

QVector<QVariant> DatasetTableModel::shownRow(int row) const { return shownRow(row, shownFields()); }

QVector<QVariant> DatasetTableModel::shownRow(int row, const QVector<const Field*>& fields) const {
  // A cell's text follows from its value alone (its column's format is fixed): the values are
  // compared, without formatting them.
  QVector<QVariant> out;
  out.reserve(columns_.size() + 1);
  const bool textRow = isTextRow(row);
  const qsizetype joined = columns_.size();
  for (int c = 0; c < columns_.size(); ++c) {
    const Field* f = fields[textRow && c >= spanFirst_ && c <= spanLast_ ? joined : c];
    out << (f && dataset_ ? dataset_->valueAt(row, *f) : QVariant());
  }
  out << textRow;
  return out;
}

void DatasetTableModel::keepShownRows() {
  shown_.clear();
  if (!changedCells_) return;
  shown_.reserve(rows_);
  // The fields found once for all the rows.
  const QVector<const Field*> fields = shownFields();
  for (int r = 0; r < rows_; ++r) shown_ << shownRow(r, fields);
}

void DatasetTableModel::rowChanged(int row) {
  if (row < 0 || row >= rows_) return;
  if (!changedCells_ || row >= shown_.size()) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return;
  }
  const QVector<QVariant> was = std::exchange(shown_[row], shownRow(row));
  const QVector<QVariant> now = shown_[row];
  // A row that became a text row or stopped being one changes its joined cells all.
  const bool all = was.last() != now.last();
  // One cell at a time: a view repaints a single cell's rectangle, but the whole of it for a range.
  bool changed = false;
  for (int c = 0; c < columns_.size(); ++c)
    if (all || was[c] != now[c]) {
      changed = true;
      emit dataChanged(index(row, c), index(row, c));
    }
  if (changed) emit rowCellsChanged(row);
}

void DatasetTableModel::reset(bool whole) {
  const int rows = dataset_ ? dataset_->fetchedRowCount() : 0;  // read while opening too, before the state is set
  if (whole || !changedCells_ || shown_.size() != rows_) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
    keepShownRows();
    currentMoved();
    return;
  }
  // The rows that stay report their changed cells; those beyond are removed or added. The
  // selection's moves meanwhile are no moves of the dataset's.
  const bool wasSyncing = std::exchange(syncing_, true);
  const int kept = qMin(rows, rows_);
  if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    shown_.resize(rows);
    endRemoveRows();
  } else if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    for (int r = kept; r < rows; ++r) shown_ << shownRow(r);
    endInsertRows();
  }
  syncing_ = wasSyncing;
  for (int r = 0; r < kept; ++r) rowChanged(r);
  currentMoved();
}

void DatasetTableModel::addFetchedRows() {
  const int rows = dataset_ ? dataset_->fetchedRowCount() : 0;
  if (rows <= rows_) return;
  beginInsertRows({}, rows_, rows - 1);
  rows_ = rows;
  if (changedCells_)
    for (int r = shown_.size(); r < rows; ++r) shown_ << shownRow(r);
  endInsertRows();
}

bool DatasetTableModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && dataset_ && dataset_->canFetchMore();
}

void DatasetTableModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid() && dataset_) ui::guardStandard([&] { dataset_->fetchMore(); });
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  const int row = index.row(), col = index.column();
  const GridColumn& c = columns_[col];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.alignment);
  // A cell's paint asks for many roles; only these have values.
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole) return {};
  const Field* f = fieldOf(col);
  if (!f) return {};
  if (isTextRow(row) && col >= spanFirst_ && col <= spanLast_) {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const Field* t = fieldOf(textColumn_);
    return t ? t->textOf(dataset_->valueAt(row, *t)) : QString();
  }
  const QVariant v = dataset_->valueAt(row, *f);
  switch (role) {
    case Qt::DisplayRole:
      if (c.checkBox) return {};
      return f->displayTextOf(v, c.displayFormat);
    case Qt::EditRole: return f->textOf(v);
    case Qt::CheckStateRole:
      if (!c.checkBox) return {};
      return (!v.isNull() && v.toDouble() != 0) ? Qt::Checked : Qt::Unchecked;
    default: return {};
  }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  const GridColumn& c = columns_[section];
  if (role == Qt::DisplayRole) return c.caption.isEmpty() ? c.field : c.caption;
  return {};
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const Field* f = fieldOf(index.column());
  if (!editable_ || !f || f->isReadOnly() || isTextRow(index.row())) return fl;
  return fl | (columns_[index.column()].checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
  if (role != Qt::EditRole && role != Qt::CheckStateRole) return false;
  const bool ok = ui::guardStandard([&] {
    Dataset& ds = *dataset_;
    if (ds.recNo() != index.row()) ds.setRecNo(index.row());
    ds.edit();
    Field* f = fieldOf(index.column());
    if (role == Qt::CheckStateRole)
      f->setAsBoolean(value.toInt() == Qt::Checked);
    else
      f->setAsString(value.toString());
  });
  rowChanged(index.row());
  return ok;
}

void DatasetTableModel::sort(int column, Qt::SortOrder order) {
  const Field* f = fieldOf(column);
  if (!f || f->isCalculated() || f->type() == FieldType::Blob) return;
  ui::guardStandard([&] { dataset_->setSortField(columns_[column].field, order); });
}

void DatasetTableModel::bindSelectionModel(QItemSelectionModel* selection) {
  if (selection_) disconnect(selection_, nullptr, this, nullptr);
  selection_ = selection;
  if (!selection_) return;
  connect(selection_, &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { selectionMoved(current.isValid() ? current.row() : -1); });
  currentMoved();
}

void DatasetTableModel::currentMoved() {
  const int row = dataset_ && dataset_->isActive() ? dataset_->recNo() : -1;
  rowChanged(row);
  if (!selection_ || syncing_ || selection_->model() != this) return;
  syncing_ = true;
  if (row < 0 || row >= rows_) {
    selection_->clear();
  } else if (selection_->currentIndex().row() != row) {
    int col = selection_->currentIndex().isValid() ? selection_->currentIndex().column() : -1;
    if (col < 0 || col >= columns_.size() || columns_[col].hidden) {
      col = 0;
      while (col < columns_.size() - 1 && columns_[col].hidden) ++col;
    }
    selection_->setCurrentIndex(index(row, col), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  syncing_ = false;
}

void DatasetTableModel::selectionMoved(int row) {
  if (syncing_ || !dataset_ || !dataset_->isActive() || row < 0 || row == dataset_->recNo()) return;
  syncing_ = true;
  ui::guardStandard([&] { dataset_->setRecNo(row); });
  syncing_ = false;
  // A move the dataset refused (a post that failed) puts the selection back.
  if (dataset_ && dataset_->recNo() != row) currentMoved();
}

// ---- the view ----

namespace {

class GridBinder : public QObject {
 public:
  GridBinder(QTableView* view, DatasetTableModel* model, GridOptions options)
      : QObject(view), view_(view), model_(model), options_(std::move(options)) {
    view_->setModel(model_);
    view_->setSelectionBehavior(options_.wholeRowSelection ? QAbstractItemView::SelectRows
                                                           : QAbstractItemView::SelectItems);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->setWordWrap(options_.fitRowHeights);
    view_->verticalHeader()->setVisible(false);
    model_->bindSelectionModel(view_->selectionModel());
    if (options_.sortOnTitleClick) {
      QHeaderView* header = view_->horizontalHeader();
      header->setSectionsClickable(true);
      header->setSortIndicatorShown(true);
      header->setSortIndicator(-1, Qt::AscendingOrder);
      connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        const QString field = model_->columns().value(section).field;
        Dataset* ds = model_->dataset();
        const bool same = ds && ds->sortField().compare(field, Qt::CaseInsensitive) == 0;
        const Qt::SortOrder order =
            same && ds->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        model_->sort(section, order);
        if (ds && ds->sortField().compare(field, Qt::CaseInsensitive) == 0)
          view_->horizontalHeader()->setSortIndicator(section, order);
      });
    }
    if (options_.onDoubleClick)
      connect(view_, &QAbstractItemView::doubleClicked, this, [this] { options_.onDoubleClick(); });
    if (options_.popupMenu) {
      view_->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = view_->indexAt(pos);
        if (at.isValid()) view_->setCurrentIndex(at);
        if (options_.popupMenu) options_.popupMenu->popup(view_->viewport()->mapToGlobal(pos));
      });
    }
    view_->installEventFilter(this);
    // A row's height holds for the widths and the font it was measured in.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { fitRowsAgain(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
      applyRows();
      fitNumberColumns(true);
    });
    connect(model_, &DatasetTableModel::columnsChanged, this, [this] {
      applyColumns();
      applyRows();
      fitNumberColumns(true);
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
      if (options_.fitRowHeights) measured_.insert(qMin<qsizetype>(first, measured_.size()), last - first + 1, {});
      quietHeader([&] {
        for (int r = first; r <= last; ++r) applyRow(r);
      });
      // The last screenful too, so that the scroll bar reaches the end by their heights.
      fitRowsInSight();
      fitNumberColumns(false);
    });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
      if (first < measured_.size()) measured_.remove(first, qMin<qsizetype>(last + 1, measured_.size()) - first);
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
      // The cells a short grid reports one by one are applied once for their row, after the last.
      if (from == to && model_->reportsChangedCells()) return;
      for (int r = from.row(); r <= to.row(); ++r) applyRow(r);
      fitNumberColumns(false);
    });
    connect(model_, &DatasetTableModel::rowCellsChanged, this, [this](int row) {
      applyRow(row);
      fitNumberColumns(false);
    });
    if (options_.fitRowHeights) model_->setReportsChangedCells(true);
    if (options_.fitNumberColumns)
      connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitNumberColumns(false); });
    if (options_.fitRowHeights) {
      // Rows are fitted as they come into sight: by the scroll bar, before a paint, and around a
      // row made current (the view has scrolled to it by the heights it knew, so it scrolls again).
      viewport_ = view_->viewport();
      viewport_->installEventFilter(this);
      connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitRowsInSight(); });
      connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
              [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                const int around = rowsPerScreen();
                if (fitRows(current.row() - around, current.row() + around) && view_->isVisible())
                  view_->scrollTo(current);
              });
    }
    applyColumns();
    applyRows();
    fitNumberColumns(true);
  }

 protected:
  // Ctrl+End goes to the last row of all, not of those known so far.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Compared by address only: a view being destroyed still sends its events through here.
    if (event->type() == QEvent::Paint && watched == viewport_) {
      fitRowsInSight();
      return false;
    }
    if (watched == view_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
      fitRowsAgain();
    if (watched == view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::MoveToEndOfDocument) && model_->canFetchMore({}))
      model_->fetchMore({});
    return false;
  }

 private:
  // Each column at least as wide as its heading; a width of one pixel is a column kept out of
  // sight on purpose and stays so.
  void applyColumns() {
    const auto& cols = model_->columns();
    const QHeaderView* header = view_->horizontalHeader();
    for (int i = 0; i < cols.size(); ++i) {
      view_->setColumnHidden(i, cols[i].hidden);
      if (cols[i].width == 1) {
        view_->setColumnWidth(i, 1);
        continue;
      }
      const int wanted = cols[i].width > 0 ? cols[i].width : view_->columnWidth(i);
      view_->setColumnWidth(i, qMax(wanted, header->sectionSizeHint(i)));
    }
    laidOut_.clear();
    for (int i = 0; i < cols.size(); ++i) laidOut_ << view_->columnWidth(i);
  }

  // The joined cells of a text row start at the first column shown.
  int spanStart() const {
    int first = model_->textRowFirst();
    while (first <= model_->textRowLast() && view_->isColumnHidden(first)) ++first;
    return first;
  }

  void applyRows() {
    view_->clearSpans();
    const int first = spanStart(), last = model_->textRowLast();
    const int rows = model_->rowCount();
    if (last > first)
      for (int r = 0; r < rows; ++r)
        if (model_->isTextRow(r)) view_->setSpan(r, first, 1, last - first + 1);
    measured_.clear();
    if (!options_.fitRowHeights) return;
    measured_.resize(rows);
    // Every row starts one line high (the first row of single lines fitted sets that height for
    // the rest), and is fitted once it comes into sight: a long list costs no more than what is
    // seen of it.
    oneLineRow_ = -1;
    fitRowsInSight();
  }

  // A row's height holds for the widths and the font it was measured in: the rows are fitted again
  // as they come into sight.
  void fitRowsAgain() {
    if (!options_.fitRowHeights) return;
    for (QStringList& m : measured_) m.clear();
    fitRowsInSight();
  }

  // The rows the viewport shows; before the view has its size, the first rows stand for them.
  int firstInSight() const { return qMax(0, view_->rowAt(0)); }
  int lastInSight() const {
    const int rows = model_->rowCount();
    if (!view_->isVisible()) return qMin(rows, firstInSight() + kRowsBeforeShown) - 1;
    const int last = view_->rowAt(view_->viewport()->height() - 1);
    return last < 0 ? rows - 1 : last;
  }
  int rowsPerScreen() const {
    if (!view_->isVisible()) return kRowsBeforeShown;
    return view_->viewport()->height() / qMax(1, oneLineRow_ > 0 ? oneLineRow_ : view_->rowHeight(0)) + 1;
  }

  // Fits the rows of first..last not fitted yet; whether any was.
  bool fitRows(int first, int last) {
    first = qMax(0, first);
    last = qMin(last, model_->rowCount() - 1);
    if (measured_.size() < model_->rowCount()) measured_.resize(model_->rowCount());
    while (first <= last && !measured_[first].isEmpty()) ++first;
    if (first > last) return false;
    quietHeader([&] {
      for (int r = first; r <= last; ++r)
        if (measured_[r].isEmpty()) fitRow(r);
    });
    return true;
  }

  // The rows in sight until fitting them brings no other row into sight, and the last screenful,
  // so that the scroll bar reaches the end by the heights the rows there will have.
  void fitRowsInSight() {
    if (!options_.fitRowHeights || model_->rowCount() == 0) return;
    while (fitRows(firstInSight(), lastInSight())) {
    }
    const int rows = model_->rowCount();
    fitRows(rows - rowsPerScreen(), rows - 1);
  }

  // A header that repaints finds each row's place anew at every height set: many rows at once
  // would grow with the square of their number. (Its own switch only: updates its parent turned
  // off come back with the parent's.)
  template <typename F>
  void quietHeader(F&& f) {
    QHeaderView* header = view_->verticalHeader();
    const bool offAlready = header->testAttribute(Qt::WA_ForceUpdatesDisabled);
    if (!offAlready) header->setUpdatesEnabled(false);
    f();
    if (!offAlready) header->setUpdatesEnabled(true);
  }

  // A row added or changed: its join as a text row, and its height.
  void applyRow(int row) {
    const int first = spanStart(), last = model_->textRowLast();
    if (last > first) {
      const int span = model_->isTextRow(row) ? last - first + 1 : 1;
      if (view_->columnSpan(row, first) != span) view_->setSpan(row, first, 1, span);
    }
    if (!options_.fitRowHeights) return;
    // Changed rows are fitted again now when in sight, else once they come into it.
    if (row >= firstInSight() && row <= lastInSight()) {
      fitRow(row);
    } else if (row < measured_.size()) {
      measured_[row].clear();
    }
  }

  // The room a cell's line needs beside its text.
  int lineMargin() const {
    return 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1) + 2;
  }

  // Whether every cell shown in the row holds one line that fits its column.
  bool onOneLine(const QStringList& shown) const {
    const QFontMetrics fm(view_->font());
    const int margin = lineMargin();
    for (int c = 0; c < model_->columnCount(); ++c) {
      if (view_->isColumnHidden(c)) continue;
      const QString& text = shown[c];
      if (text.contains(u'\n') || textWidth(fm, text) > view_->columnWidth(c) - margin) return false;
    }
    return true;
  }

  // Only the rows in sight are measured, so a long list costs no more than a screenful.
  void fitNumberColumns(bool fromLaidOut) {
    // Reading the rows in sight may read their page, which reports them changed.
    if (!options_.fitNumberColumns || fitting_) return;
    const QScopedValueRollback<bool> busy(fitting_, true);
    const int first = firstInSight(), last = lastInSight();
    const QFontMetrics fm(view_->font());
    const int margin = lineMargin();
    const auto& cols = model_->columns();
    for (int c = 0; c < cols.size(); ++c) {
      if (cols[c].displayFormat.isEmpty() || view_->isColumnHidden(c) || laidOut_.value(c) <= 1) continue;
      int width = fromLaidOut ? laidOut_.value(c) : view_->columnWidth(c);
      for (int r = first; r <= last; ++r)
        width = qMax(width, textWidth(fm, model_->data(model_->index(r, c)).toString()) + margin);
      if (width != view_->columnWidth(c)) view_->setColumnWidth(c, width);
    }
  }

  // The lines of a grid repeat their products, units and rates: each text is measured once.
  int textWidth(const QFontMetrics& fm, const QString& text) const {
    if (text.isEmpty()) return 0;
    if (widthsFont_ != view_->font() || widths_.size() > 4096) {
      widths_.clear();
      widthsFont_ = view_->font();
    }
    auto it = widths_.constFind(text);
    if (it == widths_.constEnd()) it = widths_.insert(text, fm.horizontalAdvance(text));
    return *it;
  }

  // What a row shows, and whether it is a text row.
  QStringList shownTexts(int row) const {
    QStringList shown;
    for (int c = 0; c < model_->columnCount(); ++c) shown << model_->data(model_->index(row, c)).toString();
    shown << QString::number(model_->isTextRow(row));
    return shown;
  }

  void fitRow(int row) {
    // A row is measured again only when something it shows changed.
    const QStringList shown = shownTexts(row);
    if (row < measured_.size()) {
      if (measured_[row] == shown) return;
      measured_[row] = shown;
    }
    if (!model_->isTextRow(row) || model_->textRowLast() < spanStart()) {
      // Rows of single lines are as high as the first of them measured.
      if (!onOneLine(shown)) {
        view_->resizeRowToContents(row);
      } else if (oneLineRow_ < 0) {
        view_->resizeRowToContents(row);
        oneLineRow_ = view_->rowHeight(row);
        view_->verticalHeader()->setDefaultSectionSize(oneLineRow_);  // the rows not fitted yet
      } else {
        view_->setRowHeight(row, oneLineRow_);
      }
      return;
    }
    // The joined cell wraps over the width of all its columns.
    int width = 0;
    for (int c = spanStart(); c <= model_->textRowLast(); ++c) width += view_->columnWidth(c);
    const QString text = model_->data(model_->index(row, spanStart())).toString();
    const QFontMetrics fm(view_->font());
    const int margin = 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1);
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, width - margin), 1 << 20), Qt::TextWordWrap, text);
    int others = 0;
    for (int c = model_->textRowLast() + 1; c < model_->columnCount(); ++c)
      if (!view_->isColumnHidden(c)) others = qMax(others, view_->sizeHintForIndex(model_->index(row, c)).height());
    view_->setRowHeight(row, qMax(others, r.height() + margin));
  }

  QTableView* view_;
  QWidget* viewport_ = nullptr;  // watched for its paints while rows are fitted as they come into sight
  DatasetTableModel* model_;
  GridOptions options_;
  int oneLineRow_ = -1;                 // the height of a row of single lines, -1 before one is measured
  QVector<QStringList> measured_;       // by row: what it showed when its height was fitted
  mutable QHash<QString, int> widths_;  // in widthsFont_
  mutable QFont widthsFont_;
  QList<int> laidOut_;  // each column's width as applyColumns set it
  bool fitting_ = false;
  static constexpr int kRowsBeforeShown = 50;
};

}  // namespace

QObject* setUpGrid(QTableView* view, DatasetTableModel* model, const GridOptions& options) {
  return new GridBinder(view, model, options);
}

}  // namespace data
