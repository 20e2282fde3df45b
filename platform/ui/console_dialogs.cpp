/*
 * Passes each notice, error and question to the scripted service first, then writes its text to
 * the error output, flushed at once; in AskThroughQt mode a question is shown in a Qt dialog
 * instead, and that answer is the one returned.
 */
#include "platform/ui/console_dialogs.h"

#include <cstdio>

#include "platform/ui/qt_dialogs.h"

namespace ui {
namespace {

void printLine(const QString& text) {
  std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

}  // namespace

void ConsoleDialogService::message(const QString& text, Icon icon, const QString& title) {
  ScriptedDialogService::message(text, icon, title);
  printLine(text);
}

void ConsoleDialogService::error(const QString& text) {
  ScriptedDialogService::error(text);
  printLine(text);
}

Answer ConsoleDialogService::ask(const QString& text, const QString& title, Buttons buttons, Icon icon) {
  const Answer scripted = ScriptedDialogService::ask(text, title, buttons, icon);
  // The scripted call runs in both modes; here only its answer is dropped.
  if (questions_ == Questions::AskThroughQt) return QtDialogService().ask(text, title, buttons, icon);
  printLine(text);
  return scripted;
}

}  // namespace ui
