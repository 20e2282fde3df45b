#pragma once
// The main window's two states around a voucher: read-only, where a voucher is chosen, printed and
// reported on, and edit, where it and its lines are changed and saved. One table says which of
// the main window's controls each state enables.
#include <QObject>
#include <span>

namespace hoved {

struct Tilstandskontroll {
  const char* navn;  // an action, a menu or a tool button of the main window
  bool iRedigering;  // enabled in the edit state; the read-only state enables the others
};

// Every control the two states switch, each once.
std::span<const Tilstandskontroll> Tilstandskontroller();

// Enables and disables the table's controls among `hoved`'s children for the edit state
// (`redigering`) or the read-only state. std::logic_error names a control the window lacks.
void SettTilstand(QObject& hoved, bool redigering);

}  // namespace hoved
