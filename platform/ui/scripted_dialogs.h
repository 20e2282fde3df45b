#pragma once
// Dialogs answered from a queue: for tests and for unattended runs. Every dialog is recorded.
#include <QList>
#include <deque>

#include "platform/ui/dialogs.h"

namespace ui {

struct ShownDialog {
  enum class Kind { Message, Question, Error, OpenFile, SaveFile, Print };
  Kind kind = Kind::Message;
  QString text;
  QString title;
  Icon icon = Icon::None;
  Buttons buttons = Buttons::Ok;
  FileDialogSpec file;
  PrintDialogSpec print;
};

class ScriptedDialogService : public DialogService {
 public:
  void queueAnswer(Answer answer) { answers_.push_back(answer); }
  // A file dialog's result; std::nullopt cancels it.
  void queueFile(std::optional<QString> fileName, int filterIndex = 1);
  // A print dialog's choice; std::nullopt cancels it (so does a dialog with nothing queued).
  void queuePrint(std::optional<PrintChoice> choice) { prints_.push_back(choice); }
  // Questions without a queued answer get this one (No or Cancel unless set).
  void setUnqueuedAnswer(std::optional<Answer> answer) { unqueued_ = answer; }

  const QList<ShownDialog>& shown() const { return shown_; }
  QStringList texts() const;
  QString lastText() const { return shown_.isEmpty() ? QString() : shown_.back().text; }
  void clear() { shown_.clear(); }
  qsizetype pendingAnswers() const { return static_cast<qsizetype>(answers_.size() + files_.size() + prints_.size()); }

  void message(const QString& text, Icon icon, const QString& title) override;
  Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
  void error(const QString& text) override;
  std::optional<FileChoice> openFile(const FileDialogSpec& request) override;
  std::optional<FileChoice> saveFile(const FileDialogSpec& request) override;
  std::optional<PrintChoice> print(const PrintDialogSpec& request) override;

 private:
  std::optional<FileChoice> nextFile(ShownDialog::Kind kind, const FileDialogSpec& request);

  std::deque<Answer> answers_;
  std::deque<std::optional<FileChoice>> files_;
  std::deque<std::optional<PrintChoice>> prints_;
  std::optional<Answer> unqueued_;
  QList<ShownDialog> shown_;
};

// Installs a scripted service for the lifetime of the scope.
class ScopedDialogs {
 public:
  explicit ScopedDialogs(DialogService& service) { setDialogs(&service); }
  ~ScopedDialogs() { setDialogs(nullptr); }
  ScopedDialogs(const ScopedDialogs&) = delete;
  ScopedDialogs& operator=(const ScopedDialogs&) = delete;
};

}  // namespace ui
