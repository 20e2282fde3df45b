#pragma once
// What both programs do with the application object before their first window.
#include <QString>

namespace ui {

// Sets the application's title (the caption of its message boxes, not appended to window
// captions, which are the windows' own), the Norwegian locale, and loads Qt's Norwegian
// translations so that Qt's own dialogs and buttons speak Norwegian.
void setUpApplication(const QString& title);

// Loads Qt's translations for the default locale from Qt's translations folder (Debian:
// qt6-translations-l10n). False when none were found; the texts then stay English.
bool loadQtTranslations();

// True when Qt has nowhere to show a window: no display, no Wayland and no platform chosen.
// Checked before the application object, which would abort.
bool noDisplay();

// Gives Qt a runtime folder when the environment names none (a cron job): a 0700 folder of the
// user's own in the temporary folder, named in XDG_RUNTIME_DIR. Without it Qt warns on the error
// output of every run. Called before the application object.
void provideRuntimeFolder();

}  // namespace ui
