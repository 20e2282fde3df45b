/*
 * Pure rules of the invoice window that need no dataset or widget: reading the days out of
 * payment-term texts and matching a day count back to its text, the due date, splitting a total
 * into giro kroner and øre through its formatted text, the display texts of the company row and of
 * a line, the field layout by voucher kind, and cutting a remark to the lines the print has room
 * for.
 */
#include "faktura/invoicing/okFakturaRegler.h"

#include <limits>
#include <stdexcept>

#include "faktura/invoicing/Giroskjema.h"
#include "platform/machine/numberformat.h"
#include "platform/report/textlayout.h"

namespace faktura {

std::optional<int> dagerITekst(const QString& text) {
  // qint64 lets one more digit on a value up to the int limit be held before the check, so the
  // check cannot itself overflow; "30 dager 2" runs 3, 30, 302, and a text with no digits gives 0.
  qint64 days = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') continue;
    days = days * 10 + (c.unicode() - u'0');
    if (days > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return int(days);
}

QString tekstForDager(const QStringList& terms, int days) {
  for (const QString& t : terms) {
    const auto d = dagerITekst(t);
    // Texts are read in order and the loop stops at the first match, so an unreadable text after
    // the match is never checked.
    if (!d) throw std::runtime_error(QStringLiteral("«%1» er ikke et gyldig heltall.").arg(t).toStdString());
    if (*d == days) return t;
  }
  return {};
}

QDate forfallsdato(const QDate& dato, int days) { return dato.isValid() ? dato.addDays(days) : QDate(); }

GiroBelop giroBelop(const QVariant& total) {
  const double value = total.isNull() ? 0.0 : total.toDouble();
  // Rounded as the voucher's sum shows it, in text: no integer holds the largest totals, and
  // splitting the double itself shows "100" øre for 2.9999999999999996.
  const QString belop = machine::formatFloat(QStringLiteral("0.00"), value);
  // "125,50" splits into kroner "125" and øre "50"; with no comma in the text, kroner takes all of
  // it and øre stays empty.
  const qsizetype komma = belop.indexOf(u',');
  GiroBelop g;
  g.belop = belop;
  g.kroner = komma < 0 ? belop : belop.left(komma);
  g.ore = komma < 0 ? QString() : belop.mid(komma + 1);
  return g;
}

QString postNrSted(const QString& postNr, const QString& sted) { return postNr + QLatin1Char(' ') + sted; }

QString telefonFaks(const QString& telefon, const QString& faks, const QString& mobil) {
  QString s;
  if (!telefon.isEmpty()) s += QStringLiteral("Telefon: ") + telefon;
  // A separator goes only between two parts that are present: telefon "1" and mobil "2" give
  // "Telefon: 1, Mobil: 2".
  if (!telefon.isEmpty() && (!faks.isEmpty() || !mobil.isEmpty())) s += QStringLiteral(", ");
  if (!faks.isEmpty()) s += QStringLiteral("Faks: ") + faks;
  if (!faks.isEmpty() && !mobil.isEmpty()) s += QStringLiteral(", ");
  if (!mobil.isEmpty()) s += QStringLiteral("Mobil: ") + mobil;
  return s;
}

QString orgNr(const QString& foretaksnummer) {
  return foretaksnummer.isEmpty() ? QString() : QStringLiteral("Foretaksnummer: ") + foretaksnummer;
}

QString visRabatt(const QString& rabattType, double rabatt) {
  if (rabattType == QLatin1String("kr")) return machine::formatFloat(QStringLiteral("0.00"), rabatt);
  if (rabattType == QLatin1String("%")) return machine::floatToStr(rabatt) + QLatin1Char('%');
  return {};
}

BilagOppsett oppsettFor(bool devared, bool kreditnota, bool purring) {
  BilagOppsett o;
  // The devared kind returns early, so its other two flags are ignored; for every other kind
  // kreditnotaNrSynlig stays true.
  if (devared) {
    o.kreditnotaNrSynlig = false;
    o.forfallTekst = QStringLiteral("Forfall:");
    o.purreDatoSynlig = false;
    o.vindusTekst = QStringLiteral("Devared");
    return o;
  }
  if (kreditnota) {
    o.kreditnotaTekst = QStringLiteral("Kreditnotanummer:");
    o.kreditnotaFelt = QStringLiteral("KreditnotaNr");
    o.forfallTekst = QStringLiteral("Kreditdato:");
    o.purreDatoSynlig = false;
    o.vindusTekst = QStringLiteral("Kreditnota");
  }
  if (purring) {
    o.kreditnotaTekst = QStringLiteral("Purrenummer:");
    o.kreditnotaFelt = QStringLiteral("PurreNummer");
    o.forfallTekst = QStringLiteral("Forfall:");
    o.purreDatoSynlig = true;
    o.vindusTekst = QStringLiteral("Purring");
  }
  return o;
}

bool begrensMerknad(QString& text) {
  // Lines are wrapped (true) in the remark font at the column width, as the print wraps them.
  const QList<report::LineSpan> lines = report::lineSpans(MerknadFont(), text, true, report::mm(kMerknadBredde));
  if (lines.size() <= kMerknadLinjer) return false;
  const report::LineSpan& last = lines[kMerknadLinjer - 1];
  // The text is kept up to the end of line kMerknadLinjer: with 20 printed lines it ends where the
  // 16th ends, and true is returned.
  text.truncate(last.start + last.length);
  return true;
}

}  // namespace faktura
