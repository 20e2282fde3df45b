#include <QApplication>
#include <QScreen>

#include "faktura/invoicing/Hoved.h"
#include "platform/machine/system.h"
#include "platform/ui/application.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/console_dialogs.h"
#include "shared/Tavlundcommon.h"

namespace {

// The contact database module (Tavlund Total's contacts) is created here, after the main
// window, once it exists.
void createDBModule(TfrmHoved& /*frmHoved*/) {}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetTavlundProgram(TavlundProgram::Devared);
  QApplication::setApplicationName(QStringLiteral("Devared"));
  QApplication::setApplicationVersion(machine::programVersion());
  ui::setUpApplication(QStringLiteral("Tavlund Devared"));

  // On Qt's offscreen platform nobody can answer a dialog: texts go to stderr, questions get No.
  ui::ConsoleDialogService unattended(ui::ConsoleDialogService::Questions::AnswerUnattended);
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) ui::setDialogs(&unattended);

  int result = 0;
  const bool ran = ui::guardStandard([&] {
    TfrmHoved frmHoved;
    if (!frmHoved.FormCreate()) {
      result = 1;
      return;
    }
    createDBModule(frmHoved);
    // Without a window manager (a bare X server) maximising does nothing: take the screen first.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) frmHoved.setGeometry(screen->availableGeometry());
    frmHoved.showMaximized();
    result = QApplication::exec();
  });
  ui::setDialogs(nullptr);
  return ran ? result : 1;
}
