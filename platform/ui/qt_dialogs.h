/*
 * The dialog service that shows real Qt dialogs: messages and questions in a plain-text message
 * box, file dialogs, and a print dialog of its own, each opened above the active window.
 */
#pragma once
#include "platform/ui/dialogs.h"

namespace ui {

class QtDialogService : public DialogService {
 public:
  void message(const QString& text, Icon icon, const QString& title) override;
  Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
  void error(const QString& text) override;
  std::optional<FileChoice> openFile(const FileDialogSpec& request) override;
  std::optional<FileChoice> saveFile(const FileDialogSpec& request) override;
  std::optional<PrintChoice> print(const PrintDialogSpec& request) override;
};

}  // namespace ui
