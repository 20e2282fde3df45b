/*
 * A customer list built on the shared register list, with five left-aligned columns and an empty 5
 * mm summary band at the end.
 */
#include "faktura/invoicing/reportKundeliste.h"

namespace {

using report::Align;
// Left edge and width in mm; the columns end at 144 + 46 = 190 mm.
constexpr registerliste::Kolonne kKolonner[] = {
    {"Kundenr.", "KundeNr", 0, 20, Align::Left, ""}, {"Kunde", "Kunde", 21, 64, Align::Left, ""},
    {"Telefon", "Telefon", 86, 28, Align::Left, ""}, {"Telefaks", "Faks", 115, 28, Align::Left, ""},
    {"E-post", "Email", 144, 46, Align::Left, ""},
};

}  // namespace

TrepKundeliste::TrepKundeliste(data::Connection* db)
    : Rapport(db, QStringLiteral("repKundeliste"), QStringLiteral("Kunde"), QStringLiteral("Kundeliste"), kKolonner) {
  qry_.setObjectName(QStringLiteral("qryKunder"));
  addBand(report::BandType::Summary, QStringLiteral("SummaryBand1"), report::mm(5));
}
