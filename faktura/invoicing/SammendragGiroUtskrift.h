#pragma once
// Page 1 of a voucher that needs more than one page: letterhead, "Sammendrag" with the sums, the
// fixed invoice text and the giro. The caller writes the total page count into `qelblSider`.
#include "faktura/invoicing/Giroskjema.h"

class TfrmSammendragGiroUtskrift : public TGiroSkjema {
 public:
  explicit TfrmSammendragGiroUtskrift(const GiroKilde& kilde);

  void QuickRep1BeforePrint();
};
