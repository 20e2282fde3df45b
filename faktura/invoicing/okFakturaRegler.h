#pragma once
// The invoice window's rules that need no window: payment-term days and due dates, the giro
// amount split, the company's and the lines' calculated texts, the layout by voucher kind and
// the remark limit.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace faktura {

// The days of a payment-terms text: "0" followed by every decimal digit of the text, read as one
// number ("Omgående" 0, "Netto pr. 10 dg" 10, "30 dager 2" 302). No value when the digits do not
// fit an integer.
std::optional<int> dagerITekst(const QString& text);

// The first text of `terms` whose days equal `days`, "" when none does. A text whose digits do not
// fit an integer throws (std::runtime_error), as its days cannot be read.
QString tekstForDager(const QStringList& terms, int days);

// Due date = voucher date + days; no date when the voucher has none.
QDate forfallsdato(const QDate& dato, int days);

// The three giro amount texts.
struct GiroBelop {
  QString belop;   // "125,50"
  QString kroner;  // "125", "-0" for a total between -1 and 0
  QString ore;     // "50", always two digits
};
// From the voucher total (null when it has no lines: 0), any finite one, taken to whole øre as the
// voucher's sum shows it, so the kroner and øre always add up to the amount shown.
GiroBelop giroBelop(const QVariant& total);

// Calculated fields of the company row.
QString postNrSted(const QString& postNr, const QString& sted);
QString telefonFaks(const QString& telefon, const QString& faks, const QString& mobil);
QString orgNr(const QString& foretaksnummer);

// A line's discount as shown: "kr" the amount "0.00", "%" the shortest text and "%", else "".
QString visRabatt(const QString& rabattType, double rabatt);

// What the window shows for the current voucher's kind; an empty optional leaves that part as it is.
struct BilagOppsett {
  bool kreditnotaNrSynlig = true;          // lblKreditnotaNr and dbKretitNotaNr
  std::optional<QString> kreditnotaTekst;  // caption of lblKreditnotaNr
  std::optional<QString> kreditnotaFelt;   // field dbKretitNotaNr shows
  std::optional<QString> forfallTekst;     // caption of lblForfall
  std::optional<bool> purreDatoSynlig;     // lblPurreDato and dbePurreDato
  std::optional<QString> vindusTekst;      // window caption
};
// The credit-note test comes before the reminder test, so a row with both flags ends as a reminder.
BilagOppsett oppsettFor(bool devared, bool kreditnota, bool purring);

// The remark holds at most this many lines as the voucher prints them (wrapped in its column),
// so that every remark the window takes leaves room for the giro on the first page.
constexpr int kMerknadLinjer = 16;
inline const QString kMerknadFull = QStringLiteral("Det er ikke plass til flere linjer i merknadsfeltet!");
// Cuts the text to its first kMerknadLinjer printed lines; true when lines were removed.
bool begrensMerknad(QString& text);

}  // namespace faktura
