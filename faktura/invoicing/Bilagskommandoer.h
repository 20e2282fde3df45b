#pragma once
// The voucher commands of the main window without the windows: a new invoice or blank credit
// note, the save, the edit, the line delete, the reminders, the credit note and the copy of the
// voucher shown, its deletion and the printed mark, with their questions and refusals. The main
// window routes its actions here; the invoice window is reached through `Fakturavindu` only.
#include <QString>
#include <functional>
#include <optional>

#include "faktura/invoicing/Bilagsregler.h"
#include "faktura/invoicing/okFakturaData.h"

namespace data {
class Connection;
class Dataset;
}  // namespace data

namespace bilagskommandoer {

// What the commands use of the invoice window: its datasets (the voucher, its lines, the
// company) and the hand-over `VisBilag`, and these. A field is named by the voucher column its
// control shows ("Kunde", "KundeNr", "Dato", "Forfall", "LevDato", "Purredato", "Betalt").
class Fakturavindu : public TFakturaData {
 public:
  // Set while a new voucher is being made.
  bool NyttBilag = false;

  // The control of the field takes the focus (enabled first, so that the focus stays in the
  // window when the read-only state then disables it).
  virtual void fokuser(const QString& felt) = 0;
  // The field's text as its control shows it, typed but perhaps not yet in the voucher.
  virtual QString feltTekst(const QString& felt) const = 0;
  // Reports the error of what the field's control holds ("Ikke gyldig dato.") and answers false;
  // true when it has none. The reminder date has none where the voucher's layout hides it.
  virtual bool sjekkFelt(const QString& felt) = 0;
  // The terms text of these credit days among the window's terms; "" when none has them.
  virtual QString FinnForfallsBet(int days) = 0;
  // The voucher's terms changed: its due date follows.
  virtual void betingelserEndret() = 0;
  // Takes the layout of the current voucher's kind.
  virtual void VisOppsett() = 0;
};

// What the commands use of the main window.
struct Hoved {
  data::Connection* db = nullptr;
  data::Dataset* bedrift = nullptr;        // the company row: credit days, reminder fee
  data::Dataset* fakturaTeller = nullptr;  // the company's vouchers, read again for a new invoice
  int aktivBedriftID = 1;
  Fakturavindu* vindu = nullptr;  // nullptr until the invoice window exists
  // The edit state of the commands and the invoice window, and the read-only state.
  std::function<void()> tillatEndre, ikkeEndre;
};

// --- The rules ---

// Credit notes and credited vouchers are neither reminded nor credited.
bool KreditertEllerKreditnota(const data::Dataset* bilag);
// A printed voucher is locked (bilag::kSkrevetUt).
bool ErLast(const data::Dataset& bilag);
// The values every new row of the company gets today.
bilag::Opprettelse Opprettelse(const Hoved& h);

// A new invoice in `bilag` with the next invoice number, in one write transaction.
void LagNyFaktura(data::Connection& db, data::Dataset& bilag, const bilag::Opprettelse& o);
// A blank credit note in `bilag` with the next credit-note number, in one write transaction.
void LagBlankKreditnota(data::Connection& db, data::Dataset& bilag, const bilag::Opprettelse& o);

// The PDF file a voucher is saved as: its kind ("Kreditnota.pdf"), "Devared.pdf" without one.
QString PdfFilnavn(const data::Dataset& bilag);

// The voucher the window shows; nullptr when it shows none.
data::Dataset* VisteBilag(const Hoved& h);
// The window, or a failure when it does not exist yet.
Fakturavindu& Vindu(Fakturavindu* vindu);

// --- The commands ---

// "Ny faktura": the reuse question, else a new invoice opened for editing.
void NyFaktura(const Hoved& h);
// "Lagre faktura": the checks, each stopping the save in the edit state with the focus on its
// field, then the voucher's pending change stored (a payment status over its number); false when
// refused. A voucher the file holds printed (another program printed it meanwhile) is not changed:
// the edit is dropped with the print lock's message and the voucher shown as stored, read-only.
bool Lagre(const Hoved& h);
// "Endre faktura": the edit state, refused for a printed voucher.
void Endre(const Hoved& h);
// "Ny vare": the VAT a new line starts with, the company's.
double MvaForNyLinje(const Hoved& h);
// "Endre vare": the current line's id; none, after telling the user, for a voucher without lines.
std::optional<qint64> LinjeSomEndres(const Hoved& h);
// "Slett vare": the question, then the current line deleted; kept, with the print lock's message,
// when the file holds its voucher printed.
void SlettLinje(const Hoved& h);
// A reminder or collection notice of the voucher shown, shown itself; refused, with the voucher
// shown as it is now, when it is credited or a credit note as the file holds it. A
// bilagskopi::KopiFeil passes on with nothing stored.
void Purring(const Hoved& h, bilag::Bilagsart art);
// "Krediter aktiv faktura": a credit note of the voucher shown, shown itself.
void Krediter(const Hoved& h);
// "Ny kreditnota": a blank credit note opened for editing.
void NyKreditnota(const Hoved& h);
// "Lag kopi": the question (false on No).
bool SporOmKopi();
// A copy of the voucher shown, shown itself.
void Kopier(const Hoved& h);
// The copy shown: told, dated today and opened for editing.
void ApneKopi(const Hoved& h);
// "Slett faktura": the question, then the voucher shown deleted and the whole table shown again.
void Slett(const Hoved& h);
// After a print: the voucher read again and shown, and marked printed when the user says the
// print came out right.
void EtterUtskrift(const Hoved& h);

}  // namespace bilagskommandoer
