/*
 * Switches the main window's controls between the read-only and edit states using one fixed table
 * of object names and flags. SettTilstand walks the table and enables each entry whose flag
 * matches the requested state, disabling the rest. It looks each name up first as a QAction and
 * then as a widget, and throws if neither exists. Tilstandskontroller exposes the same table.
 */
#include "faktura/invoicing/HovedTilstand.h"

#include <QAction>
#include <QWidget>
#include <stdexcept>

namespace hoved {
namespace {

constexpr Tilstandskontroll kKontroller[] = {
    {"actNyFaktura", false},   {"actEndreFaktura", false},  {"actSkrivUt", false},
    {"actLagreFaktura", true}, {"actnyVare", true},         {"actSlettVare", true},
    {"actEndreVare", true},    {"btnLagreSomPdf", false},   {"Rapport1", false},
    {"Vis1", false},           {"Purring1", false},         {"Kreditnota1", false},
    {"Fakturaliste1", false},  {"mnuKopierFaktura", false}, {"mnuSlettFaktura", false},
    {"HentfraKalkyle1", true},
};

}  // namespace

std::span<const Tilstandskontroll> Tilstandskontroller() { return kKontroller; }

void SettTilstand(QObject& hoved, bool redigering) {
  for (const Tilstandskontroll& k : kKontroller) {
    const QString navn = QString::fromLatin1(k.navn);
    // The flag is compared with the state, so with redigering false, actSkrivUt (false) is enabled
    // and actLagreFaktura (true) is disabled; with redigering true it is the other way round.
    const bool aktiv = k.iRedigering == redigering;
    // Menus are switched through their menu action, which carries the menu's name too.
    if (auto* action = hoved.findChild<QAction*>(navn))
      action->setEnabled(aktiv);
    else if (auto* widget = hoved.findChild<QWidget*>(navn))
      widget->setEnabled(aktiv);
    else
      throw std::logic_error("no control " + navn.toStdString() + " to switch");
  }
}

}  // namespace hoved
