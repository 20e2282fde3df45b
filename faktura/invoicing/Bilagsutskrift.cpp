/*
 * Prints the current voucher by laying it out first and counting its pages, then choosing between
 * the one-page form and the two-part print. BeholdLinje keeps the invoice window's current line
 * across the forms' walk over the lines. The summary's page count sets the detail form's first
 * page number, and the sum of both counts goes into each form's page total.
 */
#include "faktura/invoicing/Bilagsutskrift.h"

#include "faktura/invoicing/SammendragGiroUtskrift.h"
#include "faktura/invoicing/Utskrift.h"
#include "faktura/invoicing/Utskrift1side.h"
#include "faktura/invoicing/okFakturaData.h"
#include "platform/data/dataset.h"

namespace {

// The forms walk the invoice window's lines; the window keeps its current line.
class BeholdLinje {
 public:
  // Only an active line set with rows is remembered for restoring; the row is read either way.
  explicit BeholdLinje(data::Dataset* linjer)
      : linjer_(linjer->isActive() && !linjer->isEmpty() ? linjer : nullptr), rad_(linjer->recNo()) {}
  ~BeholdLinje() {
    // Restores the row only while it still lies within the set's current record count.
    if (linjer_ && linjer_->isActive() && rad_ >= 0 && rad_ < linjer_->recordCount()) linjer_->setRecNo(rad_);
  }
  BeholdLinje(const BeholdLinje&) = delete;
  BeholdLinje& operator=(const BeholdLinje&) = delete;

 private:
  data::Dataset* linjer_;
  int rad_;
};

}  // namespace

Bilagsutskrift SkrivUtBilag(const GiroKilde& kilde, const report::PrinterSettings& skriver) {
  const BeholdLinje behold(kilde.faktura->adoqPoster);
  TfrmGiroUtskrift1side enSide(kilde);
  // A layout of exactly one page prints as it is on the one-page form; avbrutt is true when
  // print() reports failure.
  if (enSide.QuickRep1.prepare() == 1) {
    enSide.QuickRep1.printerSettings = skriver;
    return {1, false, !enSide.QuickRep1.print()};
  }
  TfrmSammendragGiroUtskrift sammendrag(kilde);
  sammendrag.QuickRep1.printerSettings = skriver;
  TfrmGiroUtskrift detalj(kilde);
  detalj.QuickRep1.printerSettings = skriver;
  detalj.QuickRep1.printerSettings.continuesOutput = true;
  // Whatever the summary holds, its pages come first and the detail pages go on from there.
  const int sammendragSider = sammendrag.QuickRep1.prepare();
  detalj.forsteSide = sammendragSider + 1;
  const int sider = sammendragSider + detalj.QuickRep1.prepare();
  for (TGiroSkjema* skjema : {static_cast<TGiroSkjema*>(&sammendrag), static_cast<TGiroSkjema*>(&detalj)})
    skjema->QuickRep1.find<report::Label>(QStringLiteral("qelblSider")).caption = QString::number(sider);
  // The || short-circuits: a failed summary print skips the detail print entirely.
  const bool avbrutt = !sammendrag.QuickRep1.print() || !detalj.QuickRep1.print();
  return {sider, true, avbrutt};
}
