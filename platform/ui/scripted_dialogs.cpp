/*
 * Answers each dialog request from queues filled beforehand, first in first out, and records every
 * request in shown_. Questions draw from answers_, file dialogs from files_ and print dialogs from
 * prints_. An empty queue cancels a file or print dialog. A question with no queued answer gets
 * the unqueued answer, or else a default chosen by its button set. Messages and errors are only
 * recorded.
 */
#include "platform/ui/scripted_dialogs.h"

namespace ui {

void ScriptedDialogService::queueFile(std::optional<QString> fileName, int filterIndex) {
  // A cancel is kept as an entry of its own, so it takes its turn in order like a chosen file.
  if (fileName)
    files_.push_back(FileChoice{*fileName, filterIndex});
  else
    files_.push_back(std::nullopt);
}

QStringList ScriptedDialogService::texts() const {
  QStringList out;
  for (const ShownDialog& d : shown_) out.append(d.text);
  return out;
}

void ScriptedDialogService::message(const QString& text, Icon icon, const QString& title) {
  shown_.append({ShownDialog::Kind::Message, text, title, icon, Buttons::Ok, {}, {}});
}

Answer ScriptedDialogService::ask(const QString& text, const QString& title, Buttons buttons, Icon icon) {
  shown_.append({ShownDialog::Kind::Question, text, title, icon, buttons, {}, {}});
  if (!answers_.empty()) {
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  if (unqueued_) return *unqueued_;
  // The default is No for YesNo, Ok for Ok alone, and Cancel for OkCancel and YesNoCancel.
  return (buttons == Buttons::YesNo) ? Answer::No : (buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel);
}

void ScriptedDialogService::error(const QString& text) {
  shown_.append({ShownDialog::Kind::Error, text, QString(), Icon::Error, Buttons::Ok, {}, {}});
}

std::optional<FileChoice> ScriptedDialogService::nextFile(ShownDialog::Kind kind, const FileDialogSpec& request) {
  // A file dialog has no text of its own, so its title is recorded as both text and title, and
  // texts() lists it.
  shown_.append({kind, request.title, request.title, Icon::None, Buttons::OkCancel, request, {}});
  if (files_.empty()) return std::nullopt;
  auto choice = files_.front();
  files_.pop_front();
  // The queued name goes through withDefaultExtension with the request's defaultExt, as the Qt
  // dialog is given a default suffix.
  if (choice) choice->fileName = withDefaultExtension(choice->fileName, request.defaultExt);
  return choice;
}

std::optional<FileChoice> ScriptedDialogService::openFile(const FileDialogSpec& request) {
  return nextFile(ShownDialog::Kind::OpenFile, request);
}

std::optional<FileChoice> ScriptedDialogService::saveFile(const FileDialogSpec& request) {
  return nextFile(ShownDialog::Kind::SaveFile, request);
}

std::optional<PrintChoice> ScriptedDialogService::print(const PrintDialogSpec& request) {
  shown_.append({ShownDialog::Kind::Print,
                 QStringLiteral("Skriv ut"),
                 QStringLiteral("Skriv ut"),
                 Icon::None,
                 Buttons::OkCancel,
                 {},
                 request});
  if (prints_.empty()) return std::nullopt;
  auto choice = prints_.front();
  prints_.pop_front();
  return choice;
}

}  // namespace ui
