#include "platform/ui/scripted_dialogs.h"

namespace ui {

void ScriptedDialogService::queueFile(std::optional<QString> fileName, int filterIndex) {
  if (fileName) files_.push_back(FileChoice{*fileName, filterIndex});
  else files_.push_back(std::nullopt);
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
  return (buttons == Buttons::YesNo) ? Answer::No : (buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel);
}

void ScriptedDialogService::error(const QString& text) {
  shown_.append({ShownDialog::Kind::Error, text, QString(), Icon::Error, Buttons::Ok, {}, {}});
}

std::optional<FileChoice> ScriptedDialogService::nextFile(ShownDialog::Kind kind, const FileDialogSpec& spec) {
  shown_.append({kind, spec.title, spec.title, Icon::None, Buttons::OkCancel, spec, {}});
  if (files_.empty()) return std::nullopt;
  auto choice = files_.front();
  files_.pop_front();
  if (choice) choice->fileName = withDefaultExtension(choice->fileName, spec.defaultExt);
  return choice;
}

std::optional<FileChoice> ScriptedDialogService::openFile(const FileDialogSpec& spec) {
  return nextFile(ShownDialog::Kind::OpenFile, spec);
}

std::optional<FileChoice> ScriptedDialogService::saveFile(const FileDialogSpec& spec) {
  return nextFile(ShownDialog::Kind::SaveFile, spec);
}

std::optional<PrintChoice> ScriptedDialogService::print(const PrintDialogSpec& spec) {
  shown_.append({ShownDialog::Kind::Print, QStringLiteral("Skriv ut"), QStringLiteral("Skriv ut"), Icon::None,
                 Buttons::OkCancel, {}, spec});
  if (prints_.empty()) return std::nullopt;
  auto choice = prints_.front();
  prints_.pop_front();
  return choice;
}

}  // namespace ui
