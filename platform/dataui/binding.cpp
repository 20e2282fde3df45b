/*
 * Ties one widget to one field of the dataset a DataSource names. refresh shows the field in the
 * widget, and onUserChange marks the widget's text pending, putting the dataset into Edit when
 * autoEdit allows. updateRecord writes the pending text into the field: on leaving the widget, at
 * once for picks and ticks, or through the dataset's update-record hook. reconnect attaches the
 * signals and the hook again whenever the source's dataset changes. The loading_ flag keeps the
 * binder's own writes from counting as user changes.
 */
#include "platform/dataui/binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

#include "platform/machine/numberformat.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/handler_guard.h"

namespace data {

namespace {

// A number format made only of 0, # and . shows text that parses back to the same number. For
// example, "0.00" passes and can stay while editing, but "#,##0" fails on the comma, so editing
// shows the raw value.
bool readsBackAsTyped(const Field& f) {
  if (f.type() != FieldType::Float && f.type() != FieldType::Integer) return false;
  const QString& pattern = f.displayFormat();
  return std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c == u'0' || c == u'#' || c == u'.'; });
}

// Setting a line edit's text lays it out again even when it is the same. An edit that already
// shows the text as a fresh setText leaves it (nothing to undo, nothing selected, the cursor at
// the end) is left alone.
void showText(QLineEdit* e, const QString& text) {
  if (e->text() == text && !e->isUndoAvailable() && !e->isRedoAvailable() && !e->isModified() &&
      !e->hasSelectedText() && e->cursorPosition() == text.size())
    return;
  e->setText(text);
}

}  // namespace

DataSource::DataSource(Dataset* dataset, QObject* parent) : QObject(parent), dataset_(dataset) {}

void DataSource::setDataset(Dataset* dataset) {
  if (dataset_ == dataset) return;
  dataset_ = dataset;
  emit datasetChanged();
}

FieldBinder::~FieldBinder() {
  // hookDataset_ is a QPointer, so the hook is removed only while its dataset still exists.
  if (hookDataset_) hookDataset_->removeUpdateRecordHook(hook_);
}

FieldBinder::FieldBinder(QWidget* widget, Kind kind, DataSource* source, const QString& field)
    : QObject(widget), widget_(widget), kind_(kind), source_(source), fieldName_(field) {
  switch (kind_) {
    case Kind::LineEdit: {
      auto* e = static_cast<QLineEdit*>(widget_);
      // Typing only marks the text pending. With setWriteOnLeave(false), the write is left to the
      // update-record hook when the row is posted.
      connect(e, &QLineEdit::textEdited, this, [this] { onUserChange(); });
      connect(e, &QLineEdit::editingFinished, this, [this] {
        if (writeOnLeave_) ui::guardStandard([this] { updateRecord(); });
      });
      break;
    }
    case Kind::Memo:
      if (auto* p = qobject_cast<QPlainTextEdit*>(widget_))
        connect(p, &QPlainTextEdit::textChanged, this, [this] { onUserChange(); });
      else if (auto* t = qobject_cast<QTextEdit*>(widget_))
        connect(t, &QTextEdit::textChanged, this, [this] { onUserChange(); });
      break;
    case Kind::ComboBox: {
      auto* b = static_cast<QComboBox*>(widget_);
      connect(b, &QComboBox::currentTextChanged, this, [this] {
        // A combo box or check box has no leave step, so each change is written at once.
        onUserChange();
        ui::guardStandard([this] { updateRecord(); });
      });
      break;
    }
    case Kind::CheckBox:
      connect(static_cast<QCheckBox*>(widget_), &QCheckBox::toggled, this, [this] {
        onUserChange();
        ui::guardStandard([this] { updateRecord(); });
      });
      break;
    case Kind::DateEdit: {
      auto* e = static_cast<ui::DateEdit*>(widget_);
      connect(e, &QLineEdit::textEdited, this, [this] { onUserChange(); });
      connect(e, &QLineEdit::editingFinished, this, [this] { ui::guardStandard([this] { updateRecord(); }); });
      // A day picked from the calendar is written at once; typed text waits for editingFinished.
      connect(e, &ui::DateEdit::daySelected, this, [this] {
        onUserChange();
        ui::guardStandard([this] { updateRecord(); });
      });
      break;
    }
    case Kind::Label:
    case Kind::Image: break;
  }
  // reconnect runs again on every dataset swap, and once now for the first dataset.
  if (source_) connect(source_, &DataSource::datasetChanged, this, [this] { reconnect(); });
  reconnect();
}

void FieldBinder::reconnect() {
  for (const auto& c : links_) disconnect(c);
  links_.clear();
  if (hookDataset_) hookDataset_->removeUpdateRecordHook(hook_);
  hookDataset_ = nullptr;
  Dataset* ds = source_ ? source_->dataset() : nullptr;
  if (ds) {
    links_ << connect(ds, &Dataset::dataChanged, this, [this] { refresh(); });
    links_ << connect(ds, &Dataset::stateChanged, this, [this] { refresh(); });
    links_ << connect(ds, &Dataset::fieldChanged, this, [this](Field* f) {
      // A fieldChanged raised by the binder's own write, while loading_ is set, is skipped, so the
      // widget is not rewritten during the write.
      if (f == field() && !loading_) refresh();
    });
    hookDataset_ = ds;
    // The dataset calls this hook before posting, so text not yet written on leave still reaches
    // the field.
    hook_ = ds->addUpdateRecordHook([this] { updateRecord(); });
  }
  refresh();
}

Field* FieldBinder::field() const {
  Dataset* ds = source_ ? source_->dataset() : nullptr;
  return ds && ds->isActive() ? ds->findField(fieldName_) : nullptr;
}

void FieldBinder::refresh() {
  if (loading_) return;
  loading_ = true;
  // Showing the field drops any text typed but not yet written.
  pending_ = false;
  Field* f = field();
  switch (kind_) {
    case Kind::LineEdit: {
      auto* e = static_cast<QLineEdit*>(widget_);
      if (f && f->size() > 0) e->setMaxLength(f->size());
      // The edit shows the value as typed, the format only while not editing; a number format of
      // digits and a decimal point alone reads back as the same number, so it holds while editing too.
      const bool editing = f && source_->dataset()->isEditing();
      const bool asTyped = !f || f->displayFormat().isEmpty() || (editing && !readsBackAsTyped(*f));
      showText(e, !f ? QString() : asTyped ? f->asString() : f->displayText());
      break;
    }
    case Kind::Memo: {
      // The same text again would lay out and repaint the whole document for nothing.
      const QString text = f ? f->asString() : QString();
      if (auto* p = qobject_cast<QPlainTextEdit*>(widget_)) {
        if (p->toPlainText() != text) p->setPlainText(text);
      } else if (auto* t = qobject_cast<QTextEdit*>(widget_)) {
        if (t->toPlainText() != text) t->setPlainText(text);
      }
      break;
    }
    case Kind::ComboBox: {
      auto* b = static_cast<QComboBox*>(widget_);
      const QString text = f ? f->asString() : QString();
      if (b->isEditable())
        b->setEditText(text);
      else
        b->setCurrentIndex(b->findText(text, Qt::MatchFixedString));
      break;
    }
    case Kind::CheckBox: static_cast<QCheckBox*>(widget_)->setChecked(f && f->asBoolean()); break;
    case Kind::DateEdit:
      showText(static_cast<ui::DateEdit*>(widget_), machine::formatShortDate(f ? f->asDate() : QDate()));
      break;
    case Kind::Label: static_cast<QLabel*>(widget_)->setText(f ? f->displayText() : QString()); break;
    case Kind::Image: {
      QPixmap pm;
      if (f && !f->isNull()) pm.loadFromData(f->asBytes());
      static_cast<QLabel*>(widget_)->setPixmap(pm);
      break;
    }
  }
  loading_ = false;
}

void FieldBinder::onUserChange() {
  if (loading_) return;
  ui::guardStandard([&] {
    Field* f = field();
    Dataset* ds = source_ ? source_->dataset() : nullptr;
    // A missing or read-only field puts the widget back to the field's value, undoing the
    // keystroke; autoEdit off or an empty dataset does the same below.
    if (!f || f->isReadOnly()) {
      refresh();
      return;
    }
    if (!ds->isEditing()) {
      if (!source_->autoEdit() || ds->isEmpty()) {
        refresh();
        return;
      }
      // With loading_ set, the state and data signals that edit() emits do not refresh the widget
      // and wipe what was just typed.
      loading_ = true;
      ds->edit();
      loading_ = false;
    }
    pending_ = true;
  });
  if (pending_) emit changedByUser();
}

void FieldBinder::updateRecord() {
  // When nothing is pending, the hook called at each post costs nothing for a widget that was not
  // touched.
  if (!pending_ || loading_) return;
  Field* f = field();
  if (!f || !source_->dataset()->isEditing()) return;
  pending_ = false;
  QVariant value;
  switch (kind_) {
    case Kind::LineEdit: value = static_cast<QLineEdit*>(widget_)->text(); break;
    case Kind::Memo:
      if (auto* p = qobject_cast<QPlainTextEdit*>(widget_))
        value = p->toPlainText();
      else if (auto* t = qobject_cast<QTextEdit*>(widget_))
        value = t->toPlainText();
      break;
    case Kind::ComboBox: value = static_cast<QComboBox*>(widget_)->currentText(); break;
    case Kind::CheckBox: value = static_cast<QCheckBox*>(widget_)->isChecked(); break;
    case Kind::DateEdit: {
      const QString text = static_cast<ui::DateEdit*>(widget_)->text().trimmed();
      if (text.isEmpty()) {
        value = QVariant();
        break;
      }
      const QDate d = machine::parseShortDate(text);
      if (!d.isValid()) {
        pending_ = true;  // the window's date check reports it; the field keeps its value
        return;
      }
      value = d;
      break;
    }
    default: return;
  }
  loading_ = true;
  // Done resets loading_ on every exit, including when the write throws, so the binder still hears
  // later user changes.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{loading_};
  // Text goes through setAsString so the field parses it by its own type; a bool or a QDate is set
  // as a value.
  if (value.typeId() == QMetaType::QString)
    f->setAsString(value.toString());
  else
    f->setValue(value);
}

// Each binder is parented to its widget and deleted with it, so the caller does not own the
// returned pointer.
FieldBinder* bindLineEdit(QLineEdit* edit, DataSource* source, const QString& field) {
  return new FieldBinder(edit, FieldBinder::Kind::LineEdit, source, field);
}
FieldBinder* bindMemo(QPlainTextEdit* edit, DataSource* source, const QString& field) {
  return new FieldBinder(edit, FieldBinder::Kind::Memo, source, field);
}
FieldBinder* bindMemo(QTextEdit* edit, DataSource* source, const QString& field) {
  return new FieldBinder(edit, FieldBinder::Kind::Memo, source, field);
}
FieldBinder* bindComboBox(QComboBox* box, DataSource* source, const QString& field) {
  return new FieldBinder(box, FieldBinder::Kind::ComboBox, source, field);
}
FieldBinder* bindCheckBox(QCheckBox* box, DataSource* source, const QString& field) {
  return new FieldBinder(box, FieldBinder::Kind::CheckBox, source, field);
}
FieldBinder* bindDateEdit(ui::DateEdit* edit, DataSource* source, const QString& field) {
  return new FieldBinder(edit, FieldBinder::Kind::DateEdit, source, field);
}
FieldBinder* bindLabel(QLabel* label, DataSource* source, const QString& field) {
  return new FieldBinder(label, FieldBinder::Kind::Label, source, field);
}
FieldBinder* bindImage(QLabel* label, DataSource* source, const QString& field) {
  return new FieldBinder(label, FieldBinder::Kind::Image, source, field);
}

}  // namespace data
