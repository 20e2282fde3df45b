#pragma once
// Pages 2 to N of a voucher that needs more than one page: letterhead and every line with the
// sums, no giro. The caller writes the total page count into `qelblSider`; the pages count
// themselves from `forsteSide`.
#include "faktura/invoicing/Giroskjema.h"

class TfrmGiroUtskrift : public TGiroSkjema {
 public:
  explicit TfrmGiroUtskrift(const GiroKilde& kilde);

  // The number of the first detail page: 2, or more when the summary needed more than a page.
  int forsteSide = 2;

  void QuickRep1BeforePrint();
  void QuickRep1EndPage();
  void QRSubDetail1BeforePrint();
};
