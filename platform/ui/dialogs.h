#pragma once
// Every message box, question and file dialog goes through this service, so tests and
// unattended runs can answer them without a person.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace ui {

enum class Icon { None, Information, Warning, Question, Error };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct FileDialogSpec {
  QString title;
  QString folder;       // initial folder
  QString fileName;     // proposed name
  QString filter;       // "Beskrivelse (*.ttb)|*.ttb|..." pairs, as the windows write them
  QString defaultExt;   // without dot; added when the typed name has no extension
  int filterIndex = 1;  // 1-based, as in the windows' file dialogs
};

struct FileChoice {
  QString fileName;
  int filterIndex = 1;
};

// A paper bin of a printer, by its Windows bin number (7 automatic, 1 upper, 2 lower, ...).
struct PaperSource {
  QString name;
  int bin = 0;
};

// The print dialog: a printer of the program's printer list, the number of copies and the paper source.
struct PrintDialogSpec {
  QStringList printers;  // names, in the printer list's order
  int printerIndex = 0;  // selected when the dialog opens
  int copies = 1;
  // Per printer, in the same order: the bins it offers (none for a printer without device
  // settings) and the bin its settings name now.
  QList<QList<PaperSource>> paperSources;
  QList<int> paperSource;
};

struct PrintChoice {
  int printerIndex = 0;
  int copies = 1;
  int paperSource = 0;  // the bin chosen; 0 when the printer offers none
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // A notice (the class library's message dialog).
  virtual void message(const QString& text, Icon icon = Icon::None, const QString& title = {}) = 0;
  // A question; the answer is one of the buttons.
  virtual Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon) = 0;
  // The application's standard error dialog.
  virtual void error(const QString& text) = 0;
  virtual std::optional<FileChoice> openFile(const FileDialogSpec& request) = 0;
  virtual std::optional<FileChoice> saveFile(const FileDialogSpec& request) = 0;
  // The print dialog; std::nullopt when cancelled (also by services that have none).
  virtual std::optional<PrintChoice> print(const PrintDialogSpec& request) { return std::nullopt; }
  // True when questions are answered without anyone there to answer them (a run without a display).
  virtual bool nobodyAnswers() const { return false; }

  // The parent for dialogs shown by the Qt implementation.
  void setParentWidget(QWidget* parent) { parent_ = parent; }
  QWidget* parentWidget() const { return parent_; }

 private:
  QWidget* parent_ = nullptr;
};

// The service the programs use; the Qt one unless a test or an unattended run set another.
DialogService& dialogs();
// Installs a service (not owned); nullptr restores the Qt one.
void setDialogs(DialogService* service);

// Adds defaultExt when the name has no extension (as the windows' dialogs do).
QString withDefaultExtension(const QString& fileName, const QString& defaultExt);
// "Text (*.a)|*.a|Alle (*.*)|*.*" as Qt's filter list.
QStringList qtFilters(const QString& filter);

// The application's title, the caption of its message boxes. Not Qt's display name, which Qt
// would append to every window caption.
QString applicationTitle();
void setApplicationTitle(const QString& text);

}  // namespace ui
