/*
 * Guards picker writes: a voucher must exist and its window must allow editing.
 */
#include "faktura/links/Kundemottak.h"

#include "platform/ui/dialogs.h"

bool KanHenteKunde(const Kundemottak& mottak) {
  if (mottak.bilag && mottak.kanEndres && mottak.kanEndres()) return true;
  ui::dialogs().message(kBilagKanIkkeEndres);
  return false;
}
