/*
 * Shows two fixed collection agencies as HTML in the two labels of a dialog, each with a mail link
 * that carries a prepared subject and body. agencyHtml turns one Agency entry into escaped HTML in
 * three parts: a header table, the presentation paragraphs with the advantages listed after the
 * last of them, and a terms table. The terms table pairs each term with its label in kTermNames by
 * index. Links clicked in either label go to the desktop shell, and the dialog's only own action
 * is closing.
 */
#include "faktura/links/SendTilInkassoselskap.h"

#include <QUrl>

#include "faktura/links/ui_SendTilInkassoselskap.h"
#include "platform/ui/shell.h"

namespace {

const QString kSubject = QStringLiteral("Inkassosak sendt fra Grenvik Tavlund Devared");
const QString kBody = QStringLiteral(
    "Denne teksten må du bytte ut med informasjon til inkassoselskapet. Husk også å legge ved relevante vedlegg. "
    "(Devared, purringer og inkassovarsel)");

// The agencies of the agreements in force; replace their entries when the agreements change.
struct Agency {
  const char* name;
  const char* staff;
  const char* town;
  const char* web;
  const char* mail;
  // The second text may be empty, in which case the heading stands alone.
  QList<QPair<const char*, const char*>> presentation;  // heading and text
  // Listed after the last presentation paragraph; an empty list writes no list at all.
  QStringList advantages;
  // Matched by index to kTermNames; both hold eight because agencyHtml reads exactly eight.
  const char* terms[8];
};

const char* const kTermNames[8] = {"Årsgebyr:",
                                   "Purring:",
                                   "Inkasso:",
                                   "Løst sak:",
                                   "Dekningsrekkefølge:",
                                   "Overvåkning/uløst sak:",
                                   "Trekking av feilsendt sak:",
                                   "Tvistesaker:"};

const Agency kAgencies[2] = {
    {"Nordkyst Inkasso AS",
     "45",
     "Trondheim",
     "www.nordkyst-inkasso.example",
     "avtale@nordkyst-inkasso.example",
     {{"Om Nordkyst Inkasso", "Landsdekkende inkassoselskap med lang erfaring fra små og mellomstore bedrifter."},
      {"Dette får du", ""}},
     {"Fast kontaktperson", "Ingen oppstartskostnad", "Saken følges opp til den er løst", "Rapporter på nett",
      "Rask utbetaling av innkrevde beløp", "Juridisk bistand ved behov", "Oppfølging av betalingsavtaler",
      "Personlig og ryddig kontakt med dine kunder"},
     {"Ingen", "Gratis", "Lovbestemte salærer, belastes skyldner", "Ingen kostnad for deg",
      "Hovedstol og renter til deg først", "Gratis langtidsovervåkning", "Gratis innen 14 dager", "Etter avtale"}},
    {"Vestfjord Kreditt AS",
     "20",
     "Bergen",
     "www.vestfjordkreditt.example",
     "kunde@vestfjordkreditt.example",
     {{"Om Vestfjord Kreditt", "Regionalt inkassobyrå for håndverkere og handelsbedrifter."},
      {"Vår arbeidsmåte", "Vi tar kontakt med skyldner på telefon før rettslige skritt."}},
     {},
     {"Kr 0,-", "Kr 35,- pr. purring", "Lovbestemte salærer, belastes skyldner", "Ingen kostnad for deg",
      "Hovedstol først", "Inntil 10 år uten kostnad", "Kr 0,-", "Etter medgått tid"}},
};

QString agencyHtml(const Agency& a) {
  // Every text taken from an entry is escaped, so characters such as & or < show as text and not
  // as markup.
  auto esc = [](const char* text) { return QString::fromUtf8(text).toHtmlEscaped(); };
  QString html = QStringLiteral("<p><span style=\"font-size:14pt; font-weight:bold\">%1</span></p>").arg(esc(a.name));
  html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
  auto row = [&](const QString& label, const QString& value) {
    html += QStringLiteral("<tr><td style=\"white-space:nowrap\">%1</td><td style=\"padding-left:12px\">%2</td></tr>")
                .arg(label, value);
  };
  row(QStringLiteral("Antall ansatte:"), esc(a.staff));
  row(QStringLiteral("Lokalisert:"), esc(a.town));
  row(QStringLiteral("Hjemmeside:"), QStringLiteral("<a href=\"http://%1\">%1</a>").arg(esc(a.web)));
  html += QStringLiteral("</table>");
  for (qsizetype i = 0; i < a.presentation.size(); ++i) {
    const QString text = esc(a.presentation[i].second);
    html +=
        QStringLiteral("<p><b>%1</b>%2</p>").arg(esc(a.presentation[i].first), text.isEmpty() ? text : "<br>" + text);
    // The advantages go after the last paragraph only. With no presentation paragraphs they are
    // not written.
    if (i == a.presentation.size() - 1 && !a.advantages.isEmpty()) {
      html += QStringLiteral("<ul>");
      for (const QString& advantage : a.advantages)
        html += QStringLiteral("<li>%1</li>").arg(advantage.toHtmlEscaped());
      html += QStringLiteral("</ul>");
    }
  }
  html += QStringLiteral("<p><b>Priser og betingelser</b></p><table cellspacing=\"0\" cellpadding=\"1\">");
  for (int i = 0; i < 8; ++i) row(QString::fromUtf8(kTermNames[i]), esc(a.terms[i]));
  html += QStringLiteral("</table>");
  const QString mail = QString::fromUtf8(a.mail);
  // The link is escaped again because it sits inside an attribute; the visible text is the bare
  // address.
  html += QStringLiteral("<p>E-post: <a href=\"%1\">%2</a></p>")
              .arg(InkassoMailLink(mail).toHtmlEscaped(), mail.toHtmlEscaped());
  return html;
}

}  // namespace

QString InkassoMailLink(const QString& address) {
  // The subject and body are percent-encoded from UTF-8, so spaces, commas, parentheses and
  // Norwegian letters survive in the link. The address is appended unencoded.
  return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
         QString::fromLatin1(QUrl::toPercentEncoding(kSubject)) + QStringLiteral("&body=") +
         QString::fromLatin1(QUrl::toPercentEncoding(kBody));
}

TfrmSendTilInkassoselskap::TfrmSendTilInkassoselskap(QWidget* owner)
    : Window(owner), ui(std::make_unique<Ui::TfrmSendTilInkassoselskap>()) {
  ui->setupUi(this);
  ui->HTMLabel1->setText(agencyHtml(kAgencies[0]));
  ui->HTMLabel2->setText(agencyHtml(kAgencies[1]));
  // The labels open their links through the desktop themselves; a failure stays unseen.
  for (QLabel* label : {ui->HTMLabel1, ui->HTMLabel2})
    connect(label, &QLabel::linkActivated, this, [](const QString& link) { ui::shellOpen(link); });
  handle(
      ui->btnClose, &QPushButton::clicked, "btnCloseClick", [this] { btnCloseClick(); }, ui::Standard);
}

TfrmSendTilInkassoselskap::~TfrmSendTilInkassoselskap() = default;

void TfrmSendTilInkassoselskap::btnCloseClick() { close(); }
