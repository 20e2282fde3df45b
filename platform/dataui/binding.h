#pragma once
// Data-aware controls: a DataSource names a dataset, a binder ties one widget to one field.
// The widget shows the current row; typing puts the dataset into Edit and the text goes into
// the field when the widget is left or the row is posted.
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/data/dataset.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;
namespace ui {
class DateEdit;
}

namespace data {

class DataSource : public QObject {
  Q_OBJECT
 public:
  explicit DataSource(Dataset* dataset = nullptr, QObject* parent = nullptr);
  void setDataset(Dataset* dataset);
  Dataset* dataset() const { return dataset_; }
  // When off, typing does not start an edit (the control stays as it is).
  void setAutoEdit(bool on) { autoEdit_ = on; }
  bool autoEdit() const { return autoEdit_; }

 signals:
  void datasetChanged();

 private:
  QPointer<Dataset> dataset_;
  bool autoEdit_ = true;
};

// One widget, one field. Owned by the widget.
class FieldBinder : public QObject {
  Q_OBJECT
 public:
  enum class Kind { LineEdit, Memo, ComboBox, CheckBox, Label, Image, DateEdit };
  FieldBinder(QWidget* widget, Kind kind, DataSource* source, const QString& field);
  ~FieldBinder() override;

  Field* field() const;
  // Writes the widget's pending text into the field (the dataset must be editing).
  void updateRecord();
  // Shows the field's current value.
  void refresh();
  // Off: a line edit's text goes into the field when the row is posted, not when the edit is left,
  // for a window that checks the text itself when the user confirms it.
  void setWriteOnLeave(bool on) { writeOnLeave_ = on; }

 signals:
  // The user changed the widget (typed, picked, ticked); never for the binder's own writes.
  void changedByUser();

 private:
  void onUserChange();
  void reconnect();

  QWidget* widget_;
  Kind kind_;
  QPointer<DataSource> source_;
  QString fieldName_;
  bool loading_ = false;
  bool pending_ = false;
  bool writeOnLeave_ = true;
  QList<QMetaObject::Connection> links_;
  QPointer<Dataset> hookDataset_;
  int hook_ = 0;
};

FieldBinder* bindLineEdit(QLineEdit* edit, DataSource* source, const QString& field);
FieldBinder* bindMemo(QPlainTextEdit* edit, DataSource* source, const QString& field);
FieldBinder* bindMemo(QTextEdit* edit, DataSource* source, const QString& field);
// An editable or drop-down combo box whose text is the field's value.
FieldBinder* bindComboBox(QComboBox* box, DataSource* source, const QString& field);
// A Yes/No field.
FieldBinder* bindCheckBox(QCheckBox* box, DataSource* source, const QString& field);
// A date picker: empty text clears the field, a text that is no date stays in the picker for the
// window's check and leaves the field as it is; a picked day goes into the field at once.
FieldBinder* bindDateEdit(ui::DateEdit* edit, DataSource* source, const QString& field);
// Shows the display text.
FieldBinder* bindLabel(QLabel* label, DataSource* source, const QString& field);
// Shows a picture stored in a binary field.
FieldBinder* bindImage(QLabel* label, DataSource* source, const QString& field);

}  // namespace data
