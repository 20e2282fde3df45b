#pragma once
// The layout the two printouts of unpaid invoices share (rapUtestaende, rapIkkeBetalt): a dated
// heading over a framed row of column titles, and one detail line a row.
#include <span>

#include "platform/report/report.h"

namespace forfallsrapport {

struct Tittel {
  const char* navn;
  const char* tekst;
  double x, w;
  report::Align align;
};

struct Felt {
  const char* navn;
  const char* felt;
  double x, w;
  report::Align align;
  const char* format;
};

// The page header: "<prefix><date>" in bold 14 pt, `bredde` mm wide, and the titles in a frame.
void leggTilSidehode(report::Report& rapport, const QString& prefix, double bredde, std::span<const Tittel> titler);

// The detail band, one data text a field of `rader`.
void leggTilDetalj(report::Report& rapport, report::RowSource* rader, std::span<const Felt> felter);

}  // namespace forfallsrapport
