/*
 * A product register list built on the shared register list, with four columns and the price
 * right-aligned as "0.00".
 */
#include "faktura/invoicing/reportVareliste.h"

namespace {

using report::Align;
// Left edge and width in mm; the columns end at 158 + 32 = 190 mm.
constexpr registerliste::Kolonne kKolonner[] = {
    {"Varenummer", "VareNr", 0, 25, Align::Left, ""},
    {"Beskrivelse/navn", "Beskrivelse", 26, 110, Align::Left, ""},
    {"Enhet", "Enhet", 137, 20, Align::Left, ""},
    {"Pris", "Pris", 158, 32, Align::Right, "0.00"},
};

}  // namespace

TrapVareliste::TrapVareliste(data::Connection* db)
    : Rapport(db, QStringLiteral("rapVareliste"), QStringLiteral("Vare"), QStringLiteral("Vareregister"), kKolonner) {
  qry_.setObjectName(QStringLiteral("qryVareliste"));
}
