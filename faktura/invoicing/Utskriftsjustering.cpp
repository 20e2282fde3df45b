/*
 * Reads and writes the two giro offsets in the "Utskrift" section of the INI file. One reader
 * falls back to 0 on bad text, the other throws, and the writer stores both keys.
 */
#include "faktura/invoicing/Utskriftsjustering.h"

#include <stdexcept>

#include "faktura/invoicing/Fakturautils.h"
#include "platform/machine/inifile.h"
#include "platform/machine/paths.h"

namespace {
const QString kSection = QStringLiteral("Utskrift");

// Trims blanks first and gives 0 for text that is no whole number, so "abc" reads as 0.
int whole(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}
// Takes the text as read and throws with it quoted in the message. A missing key still reads as
// "0" and so gives 0.
int strict(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) throw std::runtime_error(QStringLiteral("«%1» er ikke et gyldig heltall.").arg(text).toStdString());
  return value;
}
}  // namespace

QString DevaredIniFil() { return machine::childCaseInsensitive(GetDataFolder(), QStringLiteral("Devared.INI")); }

Utskriftsjustering LesUtskriftsjustering(const QString& iniFil) {
  const machine::IniFile ini(iniFil);
  return {whole(ini.readString(kSection, QStringLiteral("Vertikal"), QStringLiteral("0"))),
          whole(ini.readString(kSection, QStringLiteral("Horisontal"), QStringLiteral("0")))};
}

Utskriftsjustering LesUtskriftsjusteringStrengt(const QString& iniFil) {
  const machine::IniFile ini(iniFil);
  // Vertikal is read first, so a bad Vertikal throws before Horisontal is looked at.
  const int vertikal = strict(ini.readString(kSection, QStringLiteral("Vertikal"), QStringLiteral("0")));
  return {vertikal, strict(ini.readString(kSection, QStringLiteral("Horisontal"), QStringLiteral("0")))};
}

void SkrivUtskriftsjustering(const QString& iniFil, const Utskriftsjustering& justering) {
  machine::IniFile ini(iniFil);
  // Both keys are written every time, even when only one of them changed.
  ini.writeInteger(kSection, QStringLiteral("Vertikal"), justering.vertikal);
  ini.writeInteger(kSection, QStringLiteral("Horisontal"), justering.horisontal);
}
