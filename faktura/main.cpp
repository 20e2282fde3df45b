#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <cstdio>

#include "faktura/invoicing/Hoved.h"
#include "platform/machine/system.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/scripted_dialogs.h"
#include "shared/Tavlundcommon.h"

namespace {

// On Qt's offscreen platform nobody can answer a dialog: its text goes to stderr, questions get No.
class UnattendedDialogs : public ui::ScriptedDialogService {
 public:
  void message(const QString& text, ui::Icon icon, const QString& title) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    ScriptedDialogService::message(text, icon, title);
  }
  ui::Answer ask(const QString& text, const QString& title, ui::Buttons buttons, ui::Icon icon) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return ScriptedDialogService::ask(text, title, buttons, icon);
  }
  void error(const QString& text) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    ScriptedDialogService::error(text);
  }
};

// The contact database module (Tavlund Total's contacts) is created here, after the main
// window, once it exists.
void createDBModule(TfrmHoved& /*frmHoved*/) {}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetTavlundProgram(TavlundProgram::Devared);
  QApplication::setApplicationName(QStringLiteral("Devared"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tavlund Devared"));
  QApplication::setApplicationVersion(machine::programVersion());
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));

  UnattendedDialogs unattended;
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
