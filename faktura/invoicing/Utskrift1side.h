#pragma once
// The one-page giro form: letterhead, customer and voucher data, every line, the sums, the
// company's fixed invoice text and the giro at the foot of the page.
#include "faktura/invoicing/Giroskjema.h"

class TfrmGiroUtskrift1side : public TGiroSkjema {
 public:
  explicit TfrmGiroUtskrift1side(const GiroKilde& kilde);

  void QuickRep1BeforePrint();
  void QRSubDetail1BeforePrint();
};
