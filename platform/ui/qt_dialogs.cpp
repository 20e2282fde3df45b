#include "platform/ui/qt_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>

#include "platform/ui/stacking.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

QWidget* parentFor(const DialogService& service) {
  return service.parentWidget() ? service.parentWidget() : activeTopWindow();
}

// The one message box of both programs. Its text is plain text whatever it starts with: Qt
// would guess rich text from a leading tag, and a text from outside (a web service's) could then
// hide what the program adds to it. Qt sizes the box to its text and counts only a little room
// for the title; the box widens to hold its title beside the title bar's buttons.
class MessageBox : public QMessageBox {
 public:
  MessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
      : QMessageBox(icon, title, QString(), buttons, parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    // Placed before Qt sized it: widened about its centre.
    const int before = width();
    if (fitTitle()) move(x() - (width() - before) / 2, y());
  }
  bool event(QEvent* event) override {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest) fitTitle();
    return handled;
  }

 private:
  bool fitTitle() {
    const int need = captionWidth(this);
    if (!isVisible() || width() >= need) return false;
    setFixedSize(need, height());
    return true;
  }
};

// Every dialog runs through here: it opens over its parent and the program's stay-on-top windows.
int runAbove(QDialog& dialog) {
  placeAbove(&dialog);
  return dialog.exec();
}

std::optional<FileChoice> runFileDialog(const DialogService& service, const FileDialogSpec& request,
                                        QFileDialog::AcceptMode mode) {
  QString folder = request.folder;
  QString name = request.fileName;
  // A proposed name with a folder of its own opens in that folder.
  if (QDir::isAbsolutePath(name)) {
    const QFileInfo proposed(name);
    folder = proposed.absolutePath();
    name = proposed.fileName();
  }
  // Without a folder of its own the dialog opens where the user keeps documents, as on the desktop
  // the programs come from, not in whatever folder the program was started from.
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
  }
  // A folder that does not exist gives way to its nearest existing parent: the dialog would take
  // its last part as a file name, and a name with folders as one below its start folder.
  if (QDir::isAbsolutePath(folder))
    while (!QFileInfo(folder).isDir()) folder = QFileInfo(folder).absolutePath();
  QFileDialog dialog(parentFor(service), request.title, folder);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = qtFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
      dialog.selectNameFilter(filters[request.filterIndex - 1]);
  }
  if (!request.defaultExt.isEmpty()) dialog.setDefaultSuffix(request.defaultExt);
  if (!name.isEmpty()) dialog.selectFile(name);
  if (runAbove(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FileChoice{dialog.selectedFiles().front(), static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1};
}

}  // namespace

void QtDialogService::message(const QString& text, Icon icon, const QString& title) {
  MessageBox box(qtIcon(icon), title.isEmpty() ? applicationTitle() : title, text, QMessageBox::Ok, parentFor(*this));
  runAbove(box);
}

Answer QtDialogService::ask(const QString& text, const QString& title, Buttons buttons, Icon icon) {
  MessageBox box(qtIcon(icon), title.isEmpty() ? applicationTitle() : title, text, QMessageBox::NoButton,
                 parentFor(*this));
  QMessageBox::StandardButtons set;
  switch (buttons) {
    case Buttons::Ok: set = QMessageBox::Ok; break;
    case Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
  }
  box.setStandardButtons(set);
  if (auto* yes = box.button(QMessageBox::Yes)) yes->setText(QStringLiteral("&Ja"));
  if (auto* no = box.button(QMessageBox::No)) no->setText(QStringLiteral("&Nei"));
  if (auto* cancel = box.button(QMessageBox::Cancel)) cancel->setText(QStringLiteral("Avbryt"));
  switch (runAbove(box)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  }
}

void QtDialogService::error(const QString& text) {
  MessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, parentFor(*this));
  runAbove(box);
}

std::optional<FileChoice> QtDialogService::openFile(const FileDialogSpec& request) {
  return runFileDialog(*this, request, QFileDialog::AcceptOpen);
}

std::optional<FileChoice> QtDialogService::saveFile(const FileDialogSpec& request) {
  return runFileDialog(*this, request, QFileDialog::AcceptSave);
}

// Our own dialog: the printer list holds the virtual PDF printer, which QPrintDialog cannot show.
std::optional<PrintChoice> QtDialogService::print(const PrintDialogSpec& request) {
  QDialog dialog(parentFor(*this));
  dialog.setWindowTitle(QStringLiteral("Skriv ut"));
  auto* printer = new QComboBox(&dialog);
  printer->setObjectName(QStringLiteral("cmbSkriver"));
  printer->addItems(request.printers);
  printer->setCurrentIndex(
      request.printerIndex >= 0 && request.printerIndex < request.printers.size() ? request.printerIndex : 0);
  auto* copies = new QSpinBox(&dialog);
  copies->setObjectName(QStringLiteral("spnKopier"));
  copies->setRange(1, 999);
  copies->setValue(request.copies < 1 ? 1 : request.copies);
  auto* source = new QComboBox(&dialog);
  source->setObjectName(QStringLiteral("cmbPapirkilde"));
  const auto fillSources = [&request, source](int index) {
    source->clear();
    const QList<PaperSource> bins = request.paperSources.value(index);
    for (const PaperSource& b : bins) source->addItem(b.name, b.bin);
    const int current = source->findData(request.paperSource.value(index));
    source->setCurrentIndex(current >= 0 ? current : 0);
    source->setEnabled(!bins.isEmpty());
  };
  fillSources(printer->currentIndex());
  QObject::connect(printer, &QComboBox::currentIndexChanged, source, fillSources);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Avbryt"));
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!request.printers.isEmpty());
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("&Skriver:"), printer);
  form->addRow(QStringLiteral("&Papirkilde:"), source);
  form->addRow(QStringLiteral("Antall &kopier:"), copies);
  form->addRow(buttons);
  if (runAbove(dialog) != QDialog::Accepted || printer->currentIndex() < 0) return std::nullopt;
  return PrintChoice{printer->currentIndex(), copies->value(), source->count() ? source->currentData().toInt() : 0};
}

}  // namespace ui
