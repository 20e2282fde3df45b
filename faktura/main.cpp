#include <QApplication>
#include <QScreen>
#include <cstdio>

#include "faktura/invoicing/Hoved.h"
#include "faktura/links/DataBaseModul.h"
#include "platform/machine/system.h"
#include "platform/ui/application.h"
#include "platform/ui/console_dialogs.h"
#include "platform/ui/handler_guard.h"
#include "shared/Tavlundcommon.h"

namespace {

// The contact database module (Tavlund Total's contacts), after the main window; the application
// owns it, so it outlives every window that uses its connection.
void createDBModule(TfrmHoved& frmHoved) {
  new TDBModule(frmHoved.KontaktDbTilkoblet, qApp);
  frmHoved.kontaktOppslag = [](const QString& kundeNr) -> std::optional<KundeFelter> {
    const auto kontakt = FinnKontaktKunde(kundeNr);
    if (!kontakt) return std::nullopt;
    return KundeFelter{kontakt->navn, kontakt->adresse, QString(), kontakt->postnr, kontakt->poststed};
  };
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the window cannot open; say how to run it instead of Qt's abort.
  if (ui::noDisplay()) {
    std::fputs(
        "Ingen skjerm å vise Tavlund Devared på.\n"
        "Start programmet i en skrivebordsøkt, i en virtuell X-server (xvfb-run -a devared) eller med\n"
        "QT_QPA_PLATFORM=offscreen eller QT_QPA_PLATFORM=vnc.\n",
        stderr);
    return 2;
  }
  QApplication app(argc, argv);
  SetTavlundProgram(TavlundProgram::Devared);
  QApplication::setApplicationName(QStringLiteral("Devared"));
  QApplication::setApplicationVersion(machine::programVersion());
  ui::setUpApplication(QStringLiteral("Tavlund Devared"));

  // On Qt's offscreen platform nobody can answer a dialog: texts go to stderr, questions get No.
  ui::ConsoleDialogService unattended(ui::ConsoleDialogService::Questions::AnswerUnattended);
  const bool nobodyToAsk = QGuiApplication::platformName() == QLatin1String("offscreen");
  if (nobodyToAsk) ui::setDialogs(&unattended);

  int result = 0;
  const bool ran = ui::guardStandard([&] {
    TfrmHoved frmHoved;
    if (!frmHoved.FormCreate()) {
      result = 1;
      return;
    }
    createDBModule(frmHoved);
    frmHoved.Uovervaket = nobodyToAsk;
    // Without a window manager (a bare X server) maximising does nothing: take the screen first.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) frmHoved.setGeometry(screen->availableGeometry());
    frmHoved.showMaximized();
    result = QApplication::exec();
  });
  ui::setDialogs(nullptr);
  return ran ? result : 1;
}
