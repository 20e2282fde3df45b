/*
 * Adds to a report the page header and the detail band that the unpaid-invoice printouts share,
 * both built from static tables of titles and fields that the caller passes in as spans.
 */
#include "faktura/invoicing/Forfallsrapport.h"

using report::BandType;
using report::mmRect;

namespace forfallsrapport {

void leggTilSidehode(report::Report& rapport, const QString& prefix, double bredde, std::span<const Tittel> titler) {
  // The 22 mm band holds the 8 mm dated heading at the top and the 6 mm frame from 14 to 20 mm, so
  // each 5 mm title, placed at y 15, sits 1 mm inside the frame's top.
  report::Band& hode = rapport.addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(22));
  auto& overskrift =
      hode.addSysData(QStringLiteral("QRSysData1"), mmRect(0, 0, bredde, 8), report::SysData::Kind::Date);
  overskrift.prefix = prefix;
  overskrift.font.size = 14;
  overskrift.font.bold = true;
  // The frame is 190 mm wide whatever `bredde` is.
  hode.addShape(QStringLiteral("QRShape1"), mmRect(0, 14, 190, 6), report::Shape::Kind::Rectangle);
  for (const auto& t : titler) {
    auto& l = hode.addLabel(QString::fromLatin1(t.navn), mmRect(t.x, 15, t.w, 5), QString::fromUtf8(t.tekst));
    l.font.bold = true;
    l.align = t.align;
  }
}

void leggTilDetalj(report::Report& rapport, report::RowSource* rader, std::span<const Felt> felter) {
  report::Band& detalj = rapport.addBand(BandType::Detail, QStringLiteral("DetailBand1"), report::mm(5));
  for (const auto& f : felter) {
    auto& d =
        detalj.addDataText(QString::fromLatin1(f.navn), mmRect(f.x, 0, f.w, 5), rader, QString::fromLatin1(f.felt));
    d.align = f.align;
    d.format = QString::fromLatin1(f.format);
  }
}

}  // namespace forfallsrapport
