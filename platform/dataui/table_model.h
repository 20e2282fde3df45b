#pragma once
// Grids over a dataset: a table model with a column table, and the one place that sets up a
// QTableView on it (current row both ways, title-click sort, text rows, fitted row heights,
// double-click and popup menu).
#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

#include "platform/data/dataset.h"

class QItemSelectionModel;
class QMenu;
class QTableView;

namespace data {

// One grid column: which field, how it is titled and shown.
struct GridColumn {
  GridColumn(QString field = {}, QString caption = {}, int width = 0,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, QString displayFormat = {},
             bool checkBox = false, bool hidden = false)
      : field(std::move(field)),
        caption(std::move(caption)),
        width(width),
        alignment(alignment),
        displayFormat(std::move(displayFormat)),
        checkBox(checkBox),
        hidden(hidden) {}
  QString field;
  QString caption;  // "" shows the field's name
  int width = 0;    // pixels; 0 leaves the view's default
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  QString displayFormat;  // "" takes the field's own
  bool checkBox = false;  // a Yes/No field shown as a check box
  bool hidden = false;
};

class DatasetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DatasetTableModel(Dataset* dataset = nullptr, QObject* parent = nullptr);

  void setDataset(Dataset* dataset);
  Dataset* dataset() const { return dataset_; }
  void setColumns(const QVector<GridColumn>& columns);
  const QVector<GridColumn>& columns() const { return columns_; }
  void setColumnHidden(int column, bool hidden);
  // The column showing this field first, -1 when none.
  int columnOf(const QString& field) const;

  // A field's value in a row, by name (for the text-row test and handlers).
  QVariant value(int row, const QString& field) const;

  // Cells take typed text only while editing is on, and never in read-only fields or text rows.
  void setEditable(bool on);
  bool isEditable() const { return editable_; }

  // Text rows: rows for which isTextRow answers true show the text of textColumn's field across
  // the columns first..last (the grid joins those cells into one).
  void setTextRows(std::function<bool(int row)> isTextRow, int first, int last, int textColumn);
  bool isTextRow(int row) const;
  int textRowFirst() const { return spanFirst_; }
  int textRowLast() const { return spanLast_; }

  // Short grids: the rows read again, a move and a field's change report only the cells whose
  // shown value changed, and the rows added or removed at the end, rather than a reset; a view
  // repaints and measures those alone. The model keeps every row's shown values for it.
  void setReportsChangedCells(bool on);
  bool reportsChangedCells() const { return changedCells_; }

  // Follows the selection model's current row into the dataset and the dataset's into it.
  void bindSelectionModel(QItemSelectionModel* selection);

  // While held, the grid keeps showing what it shows and the dataset's changes wait; the release
  // takes them in at once. An import of many lines is then measured once, not at every line.
  class Hold {
   public:
    explicit Hold(DatasetTableModel* model);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    QPointer<DatasetTableModel> model_;
  };

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  // A dataset that fetches on demand gives its next page when the grid reaches its last row.
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // Sorts through the dataset's query, text in Norwegian order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 signals:
  // Columns were hidden or shown (the grid follows).
  void columnsChanged();
  // A short grid's row shows something else; after the dataChanged of each of its changed cells.
  void rowCellsChanged(int row);

 private:
  Field* fieldOf(int column) const;
  void reset(bool whole = false);  // whole: a reset of the model, also where changed cells are reported
  void addFetchedRows();
  void currentMoved();
  void selectionMoved(int row);
  // The values a row's cells show, and last whether it is a text row.
  QVector<const Field*> shownFields() const;
  QVector<QVariant> shownRow(int row) const;
  QVector<QVariant> shownRow(int row, const QVector<const Field*>& fields) const;
  // The row's cells that show something else than before are reported; all of them in a reset.
  void rowChanged(int row);
  void keepShownRows();

  QPointer<Dataset> dataset_;
  QVector<GridColumn> columns_;
  mutable QVector<int> fieldIndex_;  // by column: the index of its field in the dataset, -1 unknown
  QList<QMetaObject::Connection> links_;
  int rows_ = 0;
  bool editable_ = false;
  std::function<bool(int)> isTextRow_;
  int spanFirst_ = 0, spanLast_ = -1, textColumn_ = 0;
  QPointer<QItemSelectionModel> selection_;
  bool syncing_ = false;
  int holds_ = 0;
  bool changedWhileHeld_ = false;
  bool changedCells_ = false;
  QVector<QVector<QVariant>> shown_;  // by row, while changedCells_
};

struct GridOptions {
  bool wholeRowSelection = true;
  bool sortOnTitleClick = false;
  // Row heights follow the wrapped text, each row's once it comes into sight (rows not seen yet are
  // one line high); a change of the rows repaints and measures only the cells that show something
  // else.
  bool fitRowHeights = false;
  // Columns with a display format (the amounts) widen to show the texts of the rows in sight
  // whole; each refill starts again from the width it was laid out with.
  bool fitNumberColumns = false;
  std::function<void()> onDoubleClick;
  QMenu* popupMenu = nullptr;  // shown at the cursor on a right click
};

// Puts the model into the view, applies widths, alignment, hidden columns, spans of text rows and
// the options, and keeps them as the rows change. The binder belongs to the view.
QObject* setUpGrid(QTableView* view, DatasetTableModel* model, const GridOptions& options = {});

}  // namespace data
