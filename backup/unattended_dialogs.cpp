/*
 * Notices and errors are recorded by the scripted base service and also printed as a flushed line
 * on the error output. Questions are recorded, then asked through a Qt dialog whose answer is
 * returned.
 */
#include "backup/unattended_dialogs.h"

#include <cstdio>

#include "platform/ui/qt_dialogs.h"

namespace {

void printLine(const QString& text) {
  // Encoded in the local 8-bit encoding and flushed at once, so each line is out before anything
  // else happens.
  std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

}  // namespace

void UnattendedDialogService::message(const QString& text, ui::Icon icon, const QString& title) {
  ui::ScriptedDialogService::message(text, icon, title);
  printLine(text);
}

void UnattendedDialogService::error(const QString& text) {
  ui::ScriptedDialogService::error(text);
  printLine(text);
}

ui::Answer UnattendedDialogService::ask(const QString& text, const QString& title, ui::Buttons buttons, ui::Icon icon) {
  ui::ScriptedDialogService::ask(text, title, buttons, icon);  // recorded only
  ui::QtDialogService qt;
  return qt.ask(text, title, buttons, icon);
}
