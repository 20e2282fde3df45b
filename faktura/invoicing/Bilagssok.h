#pragma once
// The voucher search without its window: the column of the chosen field, the pattern of the
// match mode and the statement. The user's text is bound: "%" and "_" stay wildcards, a quote is
// only a quote.
#include <QString>

namespace bilagssok {

enum class Felt { KundeNr, Kunde, FakturaNr };

// "KundeNr", "Kunde" or "FakturaNr".
QString Kolonne(Felt felt);

// "Begynner med": the text and "%"; "Inneholder": "%", the text, "%"; any other mode text
// ("Lik" or whatever was typed into the box): the text alone, so the whole value must match.
QString Monster(const QString& modus, const QString& tekst);

// Every voucher whose column is like `:monster` (without regard to case, Norwegian letters), by
// invoice number, with `SkrevetUt` also as the text "Ja"/"Nei" in `Fakturert`.
QString SokSql(Felt felt);

}  // namespace bilagssok
