#pragma once
// Page 1 of a voucher that needs more than one page: letterhead, "Sammendrag" with the sums, the
// fixed invoice text and the giro. The caller writes the total page count into `qelblSider`.
// A remark that pushes the sums onto a second page leaves the giro on the first page only:
// one voucher, one giro.
#include "faktura/invoicing/Giroskjema.h"

class TfrmSammendragGiroUtskrift : public TGiroSkjema {
 public:
  explicit TfrmSammendragGiroUtskrift(const GiroKilde& kilde);

  void QuickRep1BeforePrint();

 private:
  int side_ = 1;  // the page being laid out
};
