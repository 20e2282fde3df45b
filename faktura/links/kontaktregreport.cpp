/*
 * Builds a printout of one contact in code and fills it from two queries. The constructor lays out
 * the bands once: a page header with the contact's name, a detail band of caption and field pairs
 * fed by kontakt_, a note band and a persons heading chained beneath it as children, a sub-detail
 * band repeated for each row of personer_, and a page-number footer. Forbered must run before
 * printing: it sets the category label, then leaves ADOQuery1 on the contact and ADOQuery2 on its
 * persons. Lukk, which the destructor also runs, closes both.
 */
#include "faktura/links/kontaktregreport.h"

using report::BandType;
using report::mmRect;

TrepKontaktregister::TrepKontaktregister(data::Connection* tilkobling)
    : Report(QStringLiteral("repKontaktregister")),
      ADOQuery1(tilkobling),
      ADOQuery2(tilkobling),
      kontakt_(ADOQuery1),
      personer_(ADOQuery2) {
  title = QStringLiteral("Kontaktopplysninger");
  setMargins(report::mm(10));
  dataSource = &kontakt_;

  report::Band& hode = addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(12));
  auto& kontaktTittel = hode.addLabel(QStringLiteral("QRLabel1"), mmRect(0, 2, 25, 7), QStringLiteral("Kontakt:"));
  kontaktTittel.font.size = 14;
  kontaktTittel.font.bold = true;
  auto& kontaktNavn =
      hode.addDataText(QStringLiteral("QRDBText1"), mmRect(26, 2, 164, 7), &kontakt_, QStringLiteral("navn"));
  kontaktNavn.font.size = 14;
  kontaktNavn.font.bold = true;
  hode.addShape(QStringLiteral("QRShape1"), mmRect(0, 10, 190, 0), report::Shape::Kind::HorizontalLine);

  const struct {
    const char* tekst;
    const char* felt;
  } par[] = {{"Navn", "navn"},
             {"Besøksadresse", "besoksadresse"},
             {"Postadresse", "adresse"},
             {"Postnr", "postnr"},
             {"Poststed", "poststed"},
             {"Land", "land"},
             {"Telefon", "telefon"},
             {"Faks", "fax"},
             {"Mobil", "mobil"},
             {"E-post", "epost"},
             {"Web", "url"},
             {"Org.nr.", "orgnr"},
             {"Vårt kundenr", "kundenr"}};
  const double linje = 5.5;
  // Each row is 5.5 mm high, and the band holds the category row plus the 13 pairs, with 2 mm
  // above and below: 2 + 5.5 × 14 + 2 = 81 mm.
  report::Band& detalj =
      addBand(BandType::Detail, QStringLiteral("DetailBand1"), report::mm(2 + linje * (std::size(par) + 1) + 2));
  auto& kategori = detalj.addLabel(QStringLiteral("QRLabel2"), mmRect(0, 2, 40, 5), QStringLiteral("Kategori:"));
  kategori.font.bold = true;
  // Left blank here. Forbered finds it by this object name and writes the category into it, so the
  // two names must match.
  detalj.addLabel(QStringLiteral("qrlblKategori"), mmRect(42, 2, 148, 5), QString());
  // Numbering goes on after the header's QRLabel1 and QRDBText1 and the category's QRLabel2. The
  // pairs become QRLabel3–QRLabel15 and QRDBText2–QRDBText14, with y running from 7.5 mm to 73.5
  // mm.
  int n = 3;
  double y = 2 + linje;
  for (const auto& p : par) {
    auto& l = detalj.addLabel(QStringLiteral("QRLabel%1").arg(n), mmRect(0, y, 40, 5), QString::fromUtf8(p.tekst));
    l.font.bold = true;
    detalj.addDataText(QStringLiteral("QRDBText%1").arg(n - 1), mmRect(42, y, 148, 5), &kontakt_,
                       QString::fromLatin1(p.felt));
    ++n;
    y += linje;
  }

  report::Band& notat = detalj.addChild(QStringLiteral("ChildBand1"), report::mm(14));
  auto& notatTittel = notat.addLabel(QStringLiteral("QRLabel16"), mmRect(0, 1, 40, 5), QStringLiteral("Notat"));
  notatTittel.font.bold = true;
  auto& notatTekst =
      notat.addDataText(QStringLiteral("QRDBText15"), mmRect(0, 7, 190, 5), &kontakt_, QStringLiteral("notat"));
  notatTekst.wordWrap = true;
  notatTekst.stretch = true;

  report::Band& personHode = notat.addChild(QStringLiteral("ChildBand2"), report::mm(16));
  auto& personTittel =
      personHode.addLabel(QStringLiteral("QRLabel17"), mmRect(0, 2, 80, 6), QStringLiteral("Kontaktpersoner"));
  personTittel.font.size = 12;
  personTittel.font.bold = true;
  const struct {
    const char* tekst;
    const char* felt;
    double x, w;
  } kolonner[] = {{"Navn", "navn", 0, 60},
                  {"Funksjon", "funksjon", 61, 40},
                  {"Telefon", "tlf_jobb", 102, 29},
                  {"Mobil", "tlf_mobil", 132, 29},
                  {"Privat", "tlf_privat", 162, 28}};
  // Headings continue at QRLabel18, after QRLabel17. The same kolonner table later places the
  // sub-detail cells, so headings and values share x and width.
  n = 18;
  for (const auto& k : kolonner) {
    auto& l =
        personHode.addLabel(QStringLiteral("QRLabel%1").arg(n++), mmRect(k.x, 9, k.w, 5), QString::fromUtf8(k.tekst));
    l.font.bold = true;
  }
  personHode.addShape(QStringLiteral("QRShape2"), mmRect(0, 15, 190, 0), report::Shape::Kind::HorizontalLine);

  report::Band& personer = addSubDetail(QStringLiteral("QRSubDetail1"), report::mm(5), &personer_);
  // Value cells become QRDBText16–QRDBText20, after the note's QRDBText15.
  n = 16;
  for (const auto& k : kolonner)
    personer.addDataText(QStringLiteral("QRDBText%1").arg(n++), mmRect(k.x, 0, k.w, 5), &personer_,
                         QString::fromLatin1(k.felt));

  report::Band& fot = addBand(BandType::PageFooter, QStringLiteral("PageFooterBand1"), report::mm(8));
  auto& side = fot.addSysData(QStringLiteral("QRSysData1"), mmRect(150, 2, 40, 5), report::SysData::Kind::PageNumber);
  side.align = report::Align::Right;
}

// Closes both queries so neither stays open on the connection once the report is gone.
TrepKontaktregister::~TrepKontaktregister() { Lukk(); }

// ADOQuery1 serves twice: first to find the contact's category through kontakt_kategori, then as
// the contact itself. The label takes the name from the row the query stands on after opening, so
// with several categories only one name shows, and with none the label is emptied.
void TrepKontaktregister::Forbered(int kontaktId) {
  ADOQuery1.close();
  ADOQuery1.setSql(
      QStringLiteral("SELECT * FROM kategori WHERE kategori_id IN ( SELECT kategori_id FROM "
                     "kontakt_kategori WHERE (kontakt_id = :kontaktid) )"));
  ADOQuery1.setParam(QStringLiteral("kontaktid"), kontaktId);
  ADOQuery1.open();
  find<report::Label>(QStringLiteral("qrlblKategori")).caption =
      ADOQuery1.isEmpty() ? QString() : ADOQuery1.fieldByName(QStringLiteral("navn")).asString();
  ADOQuery1.close();

  ADOQuery1.setSql(QStringLiteral("SELECT * FROM kontakt WHERE (kontakt_id = :kontaktid)"));
  ADOQuery1.open();
  ADOQuery2.close();
  ADOQuery2.setSql(QStringLiteral("SELECT * FROM kontakt_person WHERE (kontakt_id = :kontaktid)"));
  ADOQuery2.setParam(QStringLiteral("kontaktid"), kontaktId);
  ADOQuery2.open();
}

void TrepKontaktregister::Lukk() {
  ADOQuery1.close();
  ADOQuery2.close();
}
