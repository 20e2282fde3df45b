#pragma once
// Printing the current voucher: the one-page giro form when the voucher fits one page, else the
// summary page followed by the detail pages. The print and the PDF commands share it.
#include "faktura/invoicing/Giroskjema.h"

struct Bilagsutskrift {
  int sider = 0;         // pages printed, summary page included
  bool todelt = false;   // summary page and detail pages
  bool avbrutt = false;  // the output dropped a job (its save dialog cancelled)
};

// Lays the voucher out on the one-page form; one page prints as it is. Otherwise the summary and
// the detail form are laid out, N = their pages goes into both forms' `qelblSider` (the detail
// pages numbered on from the summary's, which carries the one giro), and the summary form
// and the detail form print as two jobs, each with the settings' copies; the detail job goes on
// with the summary job's output. A dropped summary job prints no detail pages.
Bilagsutskrift SkrivUtBilag(const GiroKilde& kilde, const report::PrinterSettings& skriver);
