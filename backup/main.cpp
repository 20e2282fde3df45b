#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QStringList>
#include <cstdio>

#include "backup/Main_frm.h"
#include "backup/command_line.h"
#include "platform/machine/system.h"
#include "platform/ui/application.h"
#include "platform/ui/console_dialogs.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "shared/Tavlundcommon.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const bool unattendedRun = tlbackup::isUnattendedCommandLine(arguments);
  ui::provideRuntimeFolder();
  // A scheduled run may have no display; Qt would abort looking for one.
  if (ui::noDisplay()) {
    if (!unattendedRun) {
      // The window cannot open; say what a run without a display needs instead of Qt's abort.
      std::fputs(
          "Ingen skjerm å vise Tavlund Sikkerhetskopiering på.\n"
          "Uten skjerm, for eksempel fra cron, tar programmet en sikkerhetskopi når det får både MAAL= og PROG=:\n"
          "  tlbackup MAAL=/srv/kopi/Sikkerhetskopi.ttb PROG=TLT OVERSKRIV\n",
          stderr);
      return TfrmMain::kExitInvalidParameters;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TLBackup"));
  ui::setUpApplication(QStringLiteral("Tavlund Sikkerhetskopi"));
  QApplication::setApplicationVersion(machine::programVersion());
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  SetTavlundProgram(TavlundProgram::TLBackup);

  // A scheduled run has nobody to press OK: its notices go to the error output. A question is asked
  // on the display when there is one; without one nobody can answer, so it is printed and answered No.
  const QString platform = QGuiApplication::platformName();
  const bool nobodyToAsk = platform == u"offscreen" || platform == u"minimal";
  ui::ConsoleDialogService unattended(nobodyToAsk ? ui::ConsoleDialogService::Questions::AnswerUnattended
                                                  : ui::ConsoleDialogService::Questions::AskThroughQt);
  if (unattendedRun) ui::setDialogs(&unattended);

  int code = 0;
  ui::guardStandard([&] {
    TfrmMain window;
    frmMain = &window;
    window.show();
    app.exec();
    code = window.exitCode();
  });
  ui::setDialogs(nullptr);
  return code;
}
