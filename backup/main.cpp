#include <QApplication>
#include <QLocale>
#include <cstdio>

#include "backup/Main_frm.h"
#include "platform/machine/system.h"
#include "platform/ui/application.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/console_dialogs.h"
#include "shared/Tavlundcommon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TLBackup"));
  ui::setUpApplication(QStringLiteral("Tavlund Sikkerhetskopi"));
  QApplication::setApplicationVersion(machine::programVersion());
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  SetTavlundProgram(TavlundProgram::TLBackup);

  // A scheduled run has nobody to press OK: its notices go to the error output; questions are still asked.
  ui::ConsoleDialogService unattended(ui::ConsoleDialogService::Questions::AskThroughQt);
  if (TfrmMain::isUnattendedCommandLine(QCoreApplication::arguments())) ui::setDialogs(&unattended);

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
