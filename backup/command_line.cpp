/*
 * Turns the argument list into a CommandLine in one pass. A PROG that names a product renames the
 * target gathered so far and becomes the checked product for the next PROG. After the loop, the
 * last PROG and the target are checked, and any error gets the usage lines.
 */
#include "backup/command_line.h"

namespace tlbackup {
namespace {

// Returns the first row whose command names, skipping null entries, exactly equal the lower-cased
// name; nullptr for an unknown or empty name.
const ProductInfo* productNamed(const QString& name) {
  for (const ProductInfo& row : kProducts)
    for (const char* commandName : row.commandNames)
      if (commandName && name == QLatin1String(commandName)) return &row;
  return nullptr;
}

const QString kUsage = QStringLiteral(
    "\n\nGyldige parametere:\nMAAL - Full sti med filnavn for sikkerhetskopien. F.eks C:\\Backup\\Sikkerhetskopi.ttb"
    "\nPROG - Hvilket program som skal sikkerhetskopieres. Må være: TLT, Prisverk, Prisverk2 eller Devared."
    "\nOVERSKRIV - Overskriver eksisterende sikkerhetskopi om den finnes fra før."
    "\n\nEksempel: TLBackup.exe MAAL=C:\\backup\\Sikkerhetskopi.tkb PROG=Prisverk OVERSKRIV");

}  // namespace

bool isUnattendedCommandLine(const QStringList& arguments) { return arguments.size() >= 3; }

CommandLine parseCommandLine(const QStringList& arguments, std::optional<Product> checked) {
  CommandLine line;
  QString program;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& parameter = arguments[i];
    const QString lower = parameter.toLower();
    if (lower.startsWith(u"maal")) {
      line.target = parameter.mid(5);
    } else if (lower.startsWith(u"prog")) {
      program = lower.mid(5);
      if (const ProductInfo* row = productNamed(program)) {
        // checked carries over from one PROG to the next, so MAAL=x.zip PROG=tlt PROG=tlt renames
        // the target only once.
        if (checked != row->product) line.target = renamedTarget(line.target, row->product, true);
        checked = line.product = row->product;
      }
    } else if (lower.startsWith(u"overskriv")) {
      line.overwrite = true;
    }
  }
  // program holds the last PROG's value whether or not it named a product, so a valid PROG
  // followed by an invalid one still reports an error.
  if (!productNamed(program)) line.errors += QStringLiteral("Ikke gyldig parameter for program.\n");
  if (line.target.isEmpty()) line.errors += QStringLiteral("\nMålfil for sikkerhetskopien må defineres.");
  if (!line.errors.isEmpty()) line.errors += kUsage;
  return line;
}

}  // namespace tlbackup
