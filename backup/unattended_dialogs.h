#pragma once
// Dialogs of an unattended run: notices are recorded and written to the error output instead of
// waiting for a person; questions are still asked, as an interactive run would ask them.
#include "platform/ui/scripted_dialogs.h"

class UnattendedDialogService : public ui::ScriptedDialogService {
 public:
  void message(const QString& text, ui::Icon icon, const QString& title) override;
  void error(const QString& text) override;
  ui::Answer ask(const QString& text, const QString& title, ui::Buttons buttons, ui::Icon icon) override;
};
