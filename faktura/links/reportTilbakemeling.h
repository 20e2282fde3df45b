#pragma once
// The feedback form's printout: the sender's details, the e-mail box and the message, which
// stretches over as many pages as it needs.
#include "platform/report/report.h"

// The maker's fax line and company line, shared by the window and its printout.
inline constexpr const char* kTilbakemeldingFaks = "Skjemaet sendes på telefaks til Grenvik Tavlund AS: 71 23 45 60";
inline constexpr const char* kTilbakemeldingFirma = "Grenvik Tavlund AS";

class TrepTilbakemelding {
 public:
  TrepTilbakemelding();
  TrepTilbakemelding(const TrepTilbakemelding&) = delete;
  TrepTilbakemelding& operator=(const TrepTilbakemelding&) = delete;

  report::Report QuickRep1;
  report::Label* QRLabel2;
  report::Label* lblNavn;
  report::Label* lblAdresse;
  report::Label* lblPosnr;
  report::Label* lblSted;
  report::Label* lblTelefon;
  report::Label* lblTelefaks;
  report::Label* lblEpost;
  report::Label* lblChk;
  report::Memo* memMelding;
};
