#pragma once
// Dialogs of a run that nobody may be watching: notices and errors are recorded and written to the
// error output instead of waiting for a click. Questions are either still asked through Qt (a
// person answers them, as an unattended backup's overwrite question) or printed and answered as
// a scripted service answers them (No or Cancel).
#include "platform/ui/scripted_dialogs.h"

namespace ui {

class ConsoleDialogService : public ScriptedDialogService {
 public:
  enum class Questions { AskThroughQt, AnswerUnattended };
  explicit ConsoleDialogService(Questions questions) : questions_(questions) {}

  void message(const QString& text, Icon icon, const QString& title) override;
  void error(const QString& text) override;
  Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
  bool nobodyAnswers() const override { return questions_ == Questions::AnswerUnattended; }

 private:
  Questions questions_;
};

}  // namespace ui
