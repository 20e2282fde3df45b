#include "faktura/invoicing/FakturaListeTilstand.h"

#include <exception>

#include "platform/machine/registry.h"

namespace fakturaliste {

namespace {

// Reads the values in order into their targets and stops at the first one missing or unreadable.
void lesIRekkefolge(bool lagNokkel, std::initializer_list<std::pair<const char*, int*>> verdier) {
  try {
    machine::RegistryKey reg(machine::RootKey::CurrentUser);
    if (!reg.openKey(kInnstillingsnokkel, lagNokkel)) return;
    for (const auto& [navn, maal] : verdier) {
      const QString name = QString::fromLatin1(navn);
      if (!reg.valueExists(name)) return;
      *maal = reg.readInteger(name);
    }
  } catch (const std::exception&) {
    // The list opens with its defaults.
  }
}

}  // namespace

void LesAarOgLinje(Tilstand& tilstand, int antallAar) {
  tilstand.aarIndeks = antallAar - 1;
  tilstand.linje = 1;
  lesIRekkefolge(true,
                 {{"Fakturaliste_SelectedYear", &tilstand.aarIndeks}, {"Fakturaliste_SelectedLine", &tilstand.linje}});
}

void LesSortering(Tilstand& tilstand) {
  tilstand.sortKolonne = 0;
  tilstand.sortRetning = 0;
  lesIRekkefolge(false,
                 {{"Fakturaliste_SortCol", &tilstand.sortKolonne}, {"Fakturaliste_SortDir", &tilstand.sortRetning}});
}

void Skriv(const Tilstand& tilstand) {
  try {
    machine::RegistryKey reg(machine::RootKey::CurrentUser);
    if (!reg.openKey(kInnstillingsnokkel, true)) return;
    reg.writeInteger(QStringLiteral("Fakturaliste_SortCol"), tilstand.sortKolonne);
    reg.writeInteger(QStringLiteral("Fakturaliste_SortDir"), tilstand.sortRetning);
    reg.writeInteger(QStringLiteral("Fakturaliste_SelectedYear"), tilstand.aarIndeks);
    reg.writeInteger(QStringLiteral("Fakturaliste_SelectedLine"), tilstand.linje);
  } catch (const std::exception&) {
    // The list forgets; nothing else depends on it.
  }
}

}  // namespace fakturaliste
