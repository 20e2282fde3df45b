#include "faktura/invoicing/Bilagskommandoer.h"

#include <QCursor>

#include "faktura/invoicing/Bilagskopi.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/wait_cursor.h"

namespace bilagskommandoer {

namespace {

qint64 bilagsId(const data::Dataset* rad) {
  return rad ? rad->fieldByName(QStringLiteral("FakturaID")).asLargeInt() : 0;
}

bool ja(const QString& tekst, const QString& tittel, ui::Icon ikon) {
  return ui::dialogs().ask(tekst, tittel, ui::Buttons::YesNo, ikon) == ui::Answer::Yes;
}

// A new row of the kind in the window's voucher table; the flag is down again on failure.
void startNyttBilag(Fakturavindu& f, const std::function<void()>& lag) {
  f.NyttBilag = true;
  try {
    lag();
  } catch (...) {
    f.NyttBilag = false;
    throw;
  }
}

}  // namespace

bool KreditertEllerKreditnota(const data::Dataset* bilag) {
  return bilag && (bilag->fieldByName(QStringLiteral("Kreditert")).asBoolean() ||
                   bilag->fieldByName(QStringLiteral("Kreditnota")).asBoolean());
}

bool ErLast(const data::Dataset& bilag) { return bilag.fieldByName(QStringLiteral("SkrevetUt")).asBoolean(); }

bilag::Opprettelse Opprettelse(const Hoved& h) {
  bilag::Opprettelse o;
  o.idag = QDate::currentDate();
  o.kredittDager = h.bedrift->fieldByName(QStringLiteral("KredittPrDager")).asInteger();
  o.bedriftId = h.aktivBedriftID;
  return o;
}

void LagNyFaktura(data::Connection& db, data::Dataset& bilag, const bilag::Opprettelse& o) {
  // Every field empty but what the kind gives: no column default remains.
  bilag::LagNyttBilag(db, bilag, bilag::Bilagsart::Faktura, o,
                      [id = o.bedriftId](data::Connection& c) { return bilag::NyttFakturaNummer(c, id).nummer; });
}

void LagBlankKreditnota(data::Connection& db, data::Dataset& bilag, const bilag::Opprettelse& o) {
  bilag::LagNyttBilag(db, bilag, bilag::Bilagsart::BlankKreditnota, o,
                      [id = o.bedriftId](data::Connection& c) { return QVariant(bilag::NyttKreditnotaNr(c, id)); });
}

QString PdfFilnavn(const data::Dataset& bilag) {
  return (bilag.isActive() && !bilag.isEmpty() ? bilag.fieldByName(QStringLiteral("Type")).asString()
                                               : QStringLiteral("Devared")) +
         QStringLiteral(".pdf");
}

data::Dataset* VisteBilag(const Hoved& h) { return h.vindu && h.vindu->harBilag() ? h.vindu->adotFaktura : nullptr; }

Fakturavindu& Vindu(Fakturavindu* vindu) {
  if (!vindu) throw data::DbError("Fakturavinduet er ikke åpent.");
  return *vindu;
}

void NyFaktura(const Hoved& h) {
  Fakturavindu& f = Vindu(h.vindu);
  f.adotFaktura->setFiltered(false);
  h.tillatEndre();
  h.fakturaTeller->close();
  h.fakturaTeller->open();

  const bilag::NyFaktura ny = bilag::NyttFakturaNummer(*h.db, h.aktivBedriftID);
  if (ny.tomFakturaId && ja(QStringLiteral("Du har allerede opprettet en faktura uten kundenavn og/eller varelinjer. "
                                           "Ønsker du å bruke den?"),
                            QStringLiteral("Opprette faktura?"), ui::Icon::Question)) {
    f.NyttBilag = false;
    f.VisBilag(int(*ny.tomFakturaId));
    return;
  }

  bilag::Opprettelse o = Opprettelse(h);
  o.betalingsBet = f.FinnForfallsBet(o.kredittDager);
  startNyttBilag(f, [&] { LagNyFaktura(*h.db, *f.adotFaktura, o); });

  f.fokuser(QStringLiteral("KundeNr"));
  f.NyttBilag = false;
  f.adotFaktura->edit();
  // The invoice's own layout, whatever kind of voucher was shown before.
  f.VisOppsett();
}

bool Lagre(const Hoved& h) {
  Fakturavindu& f = Vindu(h.vindu);
  auto stopp = [&f](const QString& felt, const QString& melding) {
    ui::dialogs().message(melding);
    f.fokuser(felt);
    return false;
  };
  try {
    // The dates as typed; the purring date only where the window shows it.
    for (const char* felt : {"Dato", "Forfall", "LevDato", "Purredato"}) {
      if (!f.sjekkFelt(QString::fromLatin1(felt))) {
        f.fokuser(QString::fromLatin1(felt));
        return false;
      }
    }
    if (f.feltTekst(QStringLiteral("Kunde")).trimmed().isEmpty())
      return stopp(QStringLiteral("Kunde"), QStringLiteral("Kundenavn må fylles ut."));
  } catch (...) {
    // A check that fails by itself stops nothing: the save goes on.
  }

  data::Dataset& bilag = *f.adotFaktura;
  bilag.updateRecord();  // what the fields show is what is saved
  if (bilag.fieldByName(QStringLiteral("Dato")).isNull()) {
    // Nothing is posted, so the windows stay open for the date rather than leave the edit pending.
    return stopp(QStringLiteral("Dato"), QStringLiteral("Feltet for fakturadato må fylles ut."));
  }
  bool lagret = true;
  try {
    f.endring.lagre();
  } catch (const bilag::SkrevetUt& e) {
    // Printed by another program while it was edited here: the lock holds, the edit goes.
    f.endring.forkast();
    ui::dialogs().message(QString::fromUtf8(e.what()));
    lagret = false;
  }
  f.fokuser(QStringLiteral("Kunde"));
  h.ikkeEndre();
  return lagret;
}

void Endre(const Hoved& h) {
  Fakturavindu& f = Vindu(h.vindu);
  if (!f.harBilag()) return;  // nothing to edit
  if (ErLast(*f.adotFaktura)) {
    ui::dialogs().message(QString::fromUtf8(bilag::kSkrevetUt));
    return;
  }
  h.tillatEndre();
}

double MvaForNyLinje(const Hoved& h) {
  return Vindu(h.vindu).adotBedrift->fieldByName(QStringLiteral("MvaProsent")).asFloat();
}

std::optional<qint64> LinjeSomEndres(const Hoved& h) {
  const data::Dataset* linjer = Vindu(h.vindu).adoqPoster;
  if (!linjer->isActive() || linjer->isEmpty()) {
    ui::dialogs().message(QStringLiteral("Det er ingen varer å endre på denne fakturaen."));
    return std::nullopt;
  }
  return linjer->fieldByName(QStringLiteral("PostID")).asLargeInt();
}

void SlettLinje(const Hoved& h) {
  if (!ja(QStringLiteral("Er du sikker på at du vil slette valgt vare fra denne faktura?"),
          QStringLiteral("Slett vare"), ui::Icon::None))
    return;
  Fakturavindu& f = Vindu(h.vindu);
  QString melding;
  {
    ui::WaitCursor wait;  // gone before any message or report
    data::Dataset& linjer = *f.adoqPoster;
    if (!linjer.isActive() || linjer.isEmpty()) {
      melding = QStringLiteral("Det er ingen flere varer å slette på denne fakturaen.");
    } else {
      try {
        // Printed by another program during the edit: the line stays.
        data::Transaction t(*h.db);
        bilag::SjekkIkkeSkrevetUt(*h.db, linjer.fieldByName(QStringLiteral("FakturaID")).asLargeInt());
        linjer.deleteRecord();
        t.commit();
        f.adotFaktura->refresh();  // the lines and sums follow
      } catch (const bilag::SkrevetUt& e) {
        melding = QString::fromUtf8(e.what());
      }
    }
  }
  if (!melding.isEmpty()) ui::dialogs().message(melding);
}

void Purring(const Hoved& h, bilag::Bilagsart art) {
  const bilagskopi::Purretekster& tekster = bilagskopi::Purring(art);
  data::Dataset* kilde = VisteBilag(h);
  if (KreditertEllerKreditnota(kilde)) {
    ui::dialogs().message(QString::fromUtf8(tekster.avvisning));
    return;
  }
  if (!ja(QString::fromUtf8(tekster.sporsmal), QString::fromUtf8(tekster.tittel), ui::Icon::None)) return;
  if (!kilde || kilde->fieldByName(QStringLiteral("FakturaNr")).isNull()) {
    ui::dialogs().message(QStringLiteral("Du må velge fakturaen du ønsker å purre på."));
    return;
  }
  bilag::Opprettelse o = Opprettelse(h);
  o.betalingsBet = h.vindu->FinnForfallsBet(o.kredittDager);
  const double gebyr = h.bedrift->fieldByName(QStringLiteral("purregebyr")).asFloat();
  qint64 nyId = 0;
  try {
    nyId = bilagskopi::LagPurring(*h.db, art, bilagsId(kilde), o, gebyr);
  } catch (const bilagskopi::KanIkkePurre& e) {
    // Credited by another program since it was shown: show it as it is now.
    kilde->refresh();
    ui::dialogs().message(QString::fromUtf8(e.what()));
    return;
  }
  h.vindu->VisBilag(int(nyId));
}

void Krediter(const Hoved& h) {
  data::Dataset* kilde = VisteBilag(h);
  if (KreditertEllerKreditnota(kilde)) {
    ui::dialogs().message(QString::fromUtf8(bilagskopi::kKanIkkeKreditere));
    return;
  }
  if (!ja(QStringLiteral("Er du sikker på at du vil lage en kreditnota for denne faktura?"),
          QStringLiteral("Opprette kreditnota"), ui::Icon::None))
    return;
  qint64 nyId = 0;
  try {
    nyId = bilagskopi::LagKreditnota(*h.db, bilagsId(kilde), Opprettelse(h));
  } catch (const bilagskopi::KanIkkeKreditere& e) {
    // Credited by another program since it was shown: show it as it is now.
    kilde->refresh();
    ui::dialogs().message(QString::fromUtf8(e.what()));
    return;
  }
  // The invoice window takes the credit-note labels from the row it now shows.
  h.vindu->VisBilag(int(nyId));
}

void NyKreditnota(const Hoved& h) {
  Fakturavindu& f = Vindu(h.vindu);
  data::Dataset* rad = f.adotFaktura;
  rad->setFiltered(false);
  h.tillatEndre();
  try {
    startNyttBilag(f, [&] { LagBlankKreditnota(*h.db, *rad, Opprettelse(h)); });
  } catch (...) {
    // No voucher left open for editing that was not opened for it.
    h.ikkeEndre();
    throw;
  }
  f.fokuser(QStringLiteral("KundeNr"));
  f.NyttBilag = false;
  // Read again, so the window lays itself out as a credit note.
  rad->refresh();
  rad->edit();
}

bool SporOmKopi() {
  return ja(QStringLiteral("Er du sikker på at du vil kopiere den valgte fakturaen?\n"), QStringLiteral("Advarsel"),
            ui::Icon::Question);
}

void Kopier(const Hoved& h) {
  Fakturavindu& f = Vindu(h.vindu);
  const qint64 nyId = bilagskopi::LagKopi(*h.db, bilagsId(VisteBilag(h)), Opprettelse(h));
  f.VisBilag(int(nyId));
}

void ApneKopi(const Hoved& h) {
  ui::dialogs().message(QStringLiteral("Fakturen er kopiert, du kan nå gjøre ønskede endringer."));
  Fakturavindu& f = Vindu(h.vindu);
  data::Dataset* kopi = f.adotFaktura;
  kopi->edit();
  kopi->fieldByName(QStringLiteral("Dato")).setAsDate(QDate::currentDate());
  kopi->post();
  h.tillatEndre();
  f.betingelserEndret();
}

void Slett(const Hoved& h) {
  if (!ja(QStringLiteral("Er du helt sikker på at du vil slette denne faktura?"), QStringLiteral("Advarsel"),
          ui::Icon::Warning))
    return;
  data::Dataset* rad = VisteBilag(h);
  if (!rad) throw data::DbError("Det finnes ingen rad å slette.");
  bilagskopi::SlettBilag(*h.db, bilagsId(rad));
  // The whole table again, without the deleted row.
  if (rad->filtered())
    rad->setFiltered(false);
  else
    rad->refresh();
}

void EtterUtskrift(const Hoved& h) {
  Fakturavindu& f = Vindu(h.vindu);
  data::Dataset* bilag = f.adotFaktura;
  if (bilag->isEditing()) bilag->post();
  const qint64 utskrevet = bilagsId(VisteBilag(h));
  // Read again, its lines and sums following. The filter need not hold this voucher alone (after
  // a new invoice, after start-up): the reopened table would stand on its first row, so the
  // printed voucher is shown again by its id, and that is the one the answer marks.
  bilag->close();
  bilag->open();
  if (utskrevet) f.VisBilag(int(utskrevet));
  if (ja(QStringLiteral("Ble utskriften riktig?"), QStringLiteral("Utskrift"), ui::Icon::Question) && utskrevet &&
      bilagsId(VisteBilag(h)) == utskrevet) {
    bilag->edit();
    bilag->fieldByName(QStringLiteral("SkrevetUt")).setAsBoolean(true);
    bilag->post();
  }
}

}  // namespace bilagskommandoer
