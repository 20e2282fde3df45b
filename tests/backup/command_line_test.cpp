// The unattended command line without a window: the target, the product, the overwrite permission
// and the usage message each run's parameters give.
#include <gtest/gtest.h>

#include <QStringList>
#include <optional>
#include <ostream>

#include "backup/command_line.h"

namespace {

using tlbackup::Product;

// The usage lines that parseCommandLine appends after any error text; every expected errors value
// below is its error text followed by these lines, and a run without errors gets neither.
const QString kUsage =
    "\n\nGyldige parametere:\n"
    "MAAL - Full sti med filnavn for sikkerhetskopien. F.eks C:\\Backup\\Sikkerhetskopi.ttb\n"
    "PROG - Hvilket program som skal sikkerhetskopieres. Må være: TLT, Prisverk, Prisverk2 eller Devared.\n"
    "OVERSKRIV - Overskriver eksisterende sikkerhetskopi om den finnes fra før.\n\n"
    "Eksempel: TLBackup.exe MAAL=C:\\backup\\Sikkerhetskopi.tkb PROG=Prisverk OVERSKRIV";
// Error text for a PROG that is absent, empty, unknown or written without a separator; when MAAL
// is also missing it comes first, as the NothingValid case shows.
const char* const kBadProgram = "Ikke gyldig parameter for program.\n";
// Error text for a MAAL that is absent or empty; it follows kBadProgram when both apply.
const char* const kNoTarget = "\nMålfil for sikkerhetskopien må defineres.";

// One row of the table: the arguments after the program path, the product whose button was checked
// before parsing, and the target, product, overwrite flag and error text parseCommandLine must
// give for them.
struct ParseCase {
  const char* name;
  QStringList args;                // after the program's path
  // Passed as parseCommandLine's second argument; it decides whether a PROG changes the target's
  // extension. Prisverk already checked and PROG=PRISVERK2 keeps ".zip", while no button checked
  // and PROG=tlt turns "/k/y.zip" into "/k/y.ttb".
  std::optional<Product> checked;  // the button detection left checked
  const char* target;
  std::optional<Product> product;
  bool overwrite;
  // Empty means line.errors must be a null QString. Otherwise the expected value is this text with
  // kUsage appended.
  QString errors;  // before the usage lines; "" for none
};

// Makes gtest print only the case name in failure messages instead of dumping the bytes of the
// struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTargetProductOverwriteAndErrors) {
  const ParseCase& c = GetParam();
  // "tlbackup" is put in front as argument 0 because parseCommandLine skips the program's path.
  // The second test shows that argument 0 is never parsed, whatever it holds.
  const tlbackup::CommandLine line = tlbackup::parseCommandLine(QStringList{"tlbackup"} + c.args, c.checked);
  EXPECT_EQ(line.target, QString::fromUtf8(c.target));
  EXPECT_EQ(line.product, c.product);
  EXPECT_EQ(line.overwrite, c.overwrite);
  // The usage lines appear only together with an error, so a case without an error expects an
  // empty QString rather than kUsage alone.
  EXPECT_EQ(line.errors, c.errors.isEmpty() ? QString() : c.errors + kUsage);
}

// Means both "no button checked" in the checked column and "no product parsed" in the product
// column.
constexpr std::optional<Product> kNone;
using enum Product;

// Worked extension rule: in MaalFirstReplacesIt the target "/k/Kopi.zip" is parsed first, then
// PROG=Prisverk checks a button that Prisverk2 did not hold, so the target becomes "/k/Kopi.tkb".
// In ProgFirstKeepsIt the target arrives after the PROG and stays "/k/Kopi.zip".
const ParseCase kCases[] = {
    // Each product by each of its names, in any letter case.
    {"TLT", {"MAAL=/k/x.ttb", "PROG=TLT"}, Total, "/k/x.ttb", Total, false, ""},
    {"tlt", {"maal=/k/x.ttb", "prog=tlt"}, Total, "/k/x.ttb", Total, false, ""},
    {"Prisverk", {"MAAL=/k/x.tkb", "PROG=Prisverk"}, Prisverk, "/k/x.tkb", Prisverk, false, ""},
    {"PRISVERK", {"MAAL=/k/x.tkb", "PROG=PRISVERK"}, Prisverk, "/k/x.tkb", Prisverk, false, ""},
    {"Prisverk2", {"MAAL=/k/x.tpvb", "PROG=Prisverk2"}, Prisverk2, "/k/x.tpvb", Prisverk2, false, ""},
    {"pRiSvErK2", {"MAAL=/k/x.tpvb", "Prog=pRiSvErK2"}, Prisverk2, "/k/x.tpvb", Prisverk2, false, ""},
    {"Faktura", {"MAAL=/k/x.tfb", "PROG=Faktura"}, Devared, "/k/x.tfb", Devared, false, ""},
    {"Devared", {"MAAL=/k/x.tfb", "PROG=Devared"}, Devared, "/k/x.tfb", Devared, false, ""},
    {"DEVARED", {"MAAL=/k/x.tfb", "PROG=DEVARED"}, Devared, "/k/x.tfb", Devared, false, ""},
    {"AnySeparator", {"MAAL:/k/x.tkb", "PROG:prisverk"}, Prisverk, "/k/x.tkb", Prisverk, false, ""},
    {"OthersIgnored", {"/k/annet", "MAAL=/k/x.tkb", "-v", "PROG=prisverk"}, Prisverk, "/k/x.tkb", Prisverk, false, ""},

    // What is missing or wrong, with the usage lines.
    {"MissingProg", {"MAAL=/k/x.ttb", "OVERSKRIV"}, Total, "/k/x.ttb", kNone, true, kBadProgram},
    {"UnknownProg", {"MAAL=/k/x.ttb", "PROG=regnskap"}, kNone, "/k/x.ttb", kNone, false, kBadProgram},
    {"EmptyProg", {"MAAL=/k/x.ttb", "PROG="}, kNone, "/k/x.ttb", kNone, false, kBadProgram},
    {"ProgWithoutSeparator", {"MAAL=/k/x.ttb", "PROGtlt"}, kNone, "/k/x.ttb", kNone, false, kBadProgram},
    {"MissingMaal", {"PROG=TLT", "OVERSKRIV"}, Total, "", Total, true, kNoTarget},
    {"EmptyMaal", {"MAAL=", "PROG=tlt"}, kNone, "", Total, false, kNoTarget},
    {"NothingValid", {"x", "y"}, Total, "", kNone, false, QString(kBadProgram) + kNoTarget},
    // The last PROG decides; an earlier one's button stays checked.
    {"UnknownLastProg", {"PROG=tlt", "PROG=ukjent", "MAAL=/k/x.ttb"}, Prisverk, "/k/x.ttb", Total, false, kBadProgram},
    {"LastProgDecides", {"PROG=tlt", "PROG=prisverk", "MAAL=/k/z.tkb"}, Prisverk2, "/k/z.tkb", Prisverk, false, ""},
    {"LastMaalDecides", {"MAAL=/k/a.ttb", "PROG=tlt", "MAAL=/k/b.ttb"}, Total, "/k/b.ttb", Total, false, ""},

    // OVERSKRIV by its first nine letters, in any letter case.
    {"Overskriv", {"MAAL=/k/x.ttb", "PROG=tlt", "OVERSKRIV"}, Total, "/k/x.ttb", Total, true, ""},
    {"overskrivWithMore", {"overskriv=ja", "MAAL=/k/x.ttb", "PROG=tlt"}, Total, "/k/x.ttb", Total, true, ""},
    {"OverskrivShortened", {"MAAL=/k/x.ttb", "PROG=tlt", "OVERSKRI"}, Total, "/k/x.ttb", Total, false, ""},

    // The extension: a PROG that checks a button not yet checked gives the target so far its
    // product's extension; otherwise the backup appends it later (backupTarget).
    {"MaalFirstReplacesIt", {"MAAL=/k/Kopi.zip", "PROG=Prisverk"}, Prisverk2, "/k/Kopi.tkb", Prisverk, false, ""},
    {"ProgFirstKeepsIt", {"prog=prisverk", "maal:/k/Kopi.zip"}, Prisverk2, "/k/Kopi.zip", Prisverk, false, ""},
    {"AlreadyCheckedKeepsIt", {"MAAL=/k/y.zip", "PROG=PRISVERK2"}, Prisverk2, "/k/y.zip", Prisverk2, false, ""},
    {"NothingCheckedReplacesIt", {"MAAL=/k/y.zip", "PROG=tlt"}, kNone, "/k/y.ttb", Total, false, ""},
    {"EachProgChecksInTurn", {"MAAL=/k/x.zip", "PROG=tlt", "PROG=prisverk"}, Prisverk, "/k/x.tkb", Prisverk, false, ""},
    {"UnknownProgKeepsIt", {"MAAL=/k/x.zip", "PROG=ukjent"}, kNone, "/k/x.zip", kNone, false, kBadProgram},
    {"NamePartsStay", {"MAAL=/B/K_Prisverk.ZIP", "PROG=devared"}, Total, "/B/K_Prisverk.tfb", Devared, false, ""},
    {"NoExtensionGetsOne", {"MAAL=/k/mappe.d/f", "PROG=devared"}, kNone, "/k/mappe.d/f.tfb", Devared, false, ""},
};

// Each case's name becomes its test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Parameters, CommandLineParse, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Per these checks, the program path plus one parameter is not an unattended run; with two
// parameters it is.
TEST(CommandLineParseTest, TwoParametersMakeAnUnattendedRunAndTheProgramIsNotOne) {
  EXPECT_FALSE(tlbackup::isUnattendedCommandLine({"tlbackup"}));
  EXPECT_FALSE(tlbackup::isUnattendedCommandLine({"tlbackup", "MAAL=/k/x.ttb"}));
  EXPECT_TRUE(tlbackup::isUnattendedCommandLine({"tlbackup", "MAAL=/k/x.ttb", "PROG=tlt"}));
  // Parameter 0 is the program's path, whatever it reads.
  const tlbackup::CommandLine line = tlbackup::parseCommandLine({"/srv/prog=tlt/maal=x", "OVERSKRIV", "-v"}, kNone);
  EXPECT_EQ(line.product, kNone);
  EXPECT_EQ(line.target, "");
  EXPECT_EQ(line.errors, kBadProgram + QString(kNoTarget) + kUsage);
}

// backupTarget appends the product's extension unless the file name already ends with it, compared
// without regard to letter case. "/k/y.tkb" with Prisverk2 gains ".tpvb" because ".tkb" belongs to
// Prisverk, and "/k/mappe.ttb/f" gains ".ttb" because the folder's extension does not count.
TEST(CommandLineParseTest, BackupAppendsTheExtensionTheTargetLacks) {
  const struct {
    const char* target;
    Product product;
    const char* written;
  } cases[] = {
      {"/k/Kopi.zip", Product::Prisverk, "/k/Kopi.zip.tkb"},
      {"/k/y.TKB", Product::Prisverk, "/k/y.TKB"},  // any letter case
      {"/k/y.tkb", Product::Prisverk2, "/k/y.tkb.tpvb"},
      {"/k/mappe.ttb/f", Product::Total, "/k/mappe.ttb/f.ttb"},  // the file name's own extension only
      {"/k/f", Product::Devared, "/k/f.tfb"},
  };
  // The target is streamed into each failure message so a failing row can be told apart.
  for (const auto& c : cases)
    EXPECT_EQ(tlbackup::backupTarget(c.target, c.product), QString::fromUtf8(c.written)) << c.target;
}

}  // namespace
