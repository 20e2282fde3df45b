#pragma once
// The unattended command line, read without a window:
//   tlbackup MAAL=/srv/kopi/Sikkerhetskopi.ttb PROG=TLT OVERSKRIV
//
// Rules worth knowing:
// - Parameter 0, the program's path, is not looked at; two parameters or more after it make an
//   unattended run (isUnattendedCommandLine), fewer open the window for interactive use.
// - Each parameter is tested, without regard to letter case, for beginning with "maal", "prog" or
//   "overskriv", in that order; anything else is ignored. A value is what follows the fifth
//   character, so "MAAL:x" is taken like "MAAL=x". A later MAAL or PROG replaces an earlier one.
// - MAAL keeps its letter case (Linux paths are case-sensitive). PROG is compared in lower case
//   with the products' command names ("tlt", "prisverk", "prisverk2", "faktura", "devared").
// - Each PROG that names a product checks its button at once, as a click would: when the button was
//   not checked yet, the target given so far takes the product's extension (its name parts stay).
//   So with MAAL first "x.zip" becomes "x.tkb"; with PROG first, or for the product detection had
//   checked already, the target stays "x.zip" and the backup appends the extension (backupTarget).
// - errors is the message the window shows before it ends the program without a backup: the last
//   PROG names no product (or there is none), or the target is empty; then the usage lines.
#include <QString>
#include <QStringList>
#include <optional>

#include "backup/products.h"

namespace tlbackup {

bool isUnattendedCommandLine(const QStringList& arguments);

struct CommandLine {
  QString target;                  // the target field's text: MAAL's value, with the extension the checks gave it
  std::optional<Product> product;  // the product whose button ends up checked by PROG: the last that named one
  bool overwrite = false;          // OVERSKRIV: an existing archive is replaced without the question
  QString errors;                  // the message with the usage lines; "" when the backup can run
};

// The run's parameters, given the product whose button detection left checked (none when none is).
CommandLine parseCommandLine(const QStringList& arguments, std::optional<Product> checked);

}  // namespace tlbackup
