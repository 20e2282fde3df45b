/*
 * A landscape report of contacts. One detail band holds the title and the column headings, and a
 * sub-detail band repeats one line per row of `qryKontakter` through `rader_`. `Forbered` builds
 * and opens the query. `SettTittel` reads the category name from the query's first row, so it must
 * run after `Forbered`.
 */
#include "faktura/links/kontaktlistereport.h"

using report::BandType;
using report::mmRect;

TrapKontaktListe::TrapKontaktListe(data::Connection* tilkobling)
    : Report(QStringLiteral("QuickRep1")), qryKontakter(tilkobling), rader_(qryKontakter) {
  title = QStringLiteral("Kontaktregister");
  orientation = report::Orientation::Landscape;
  setMargins(report::mm(12.7));

  addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(5));

  report::Band& detalj = addBand(BandType::Detail, QStringLiteral("DetailBand1"), report::mm(20));
  auto& tittel = detalj.addLabel(QStringLiteral("QRLabel1"), mmRect(0, 1, 200, 8), QString());
  tittel.font.size = 14;
  tittel.font.bold = true;
  // One table gives each heading and its data field the same x position and width in mm; for
  // example, Postnr. sits at 122 mm and is 16 mm wide in both bands.
  const struct {
    const char* tekst;
    const char* felt;
    double x, w;
  } kolonner[] = {{"Navn", "navn", 0, 60},           {"Adresse", "adresse", 61, 60},  {"Postnr.", "postnr", 122, 16},
                  {"Poststed", "poststed", 139, 40}, {"Telefon", "telefon", 180, 25}, {"Mobil", "mobil", 206, 25},
                  {"Faks", "fax", 232, 25}};
  // The headings are named QRLabel2 to QRLabel8, since QRLabel1 is the title.
  int n = 2;
  for (const auto& k : kolonner) {
    auto& l =
        detalj.addLabel(QStringLiteral("QRLabel%1").arg(n++), mmRect(k.x, 13, k.w, 5), QString::fromUtf8(k.tekst));
    l.font.bold = true;
  }
  // The line lies at 19 mm, under the headings, inside the 20 mm band.
  detalj.addShape(QStringLiteral("QRShape1"), mmRect(0, 19, 271, 0), report::Shape::Kind::HorizontalLine);

  report::Band& linje = addSubDetail(QStringLiteral("QRSubDetail1"), report::mm(5), &rader_);
  n = 1;
  for (const auto& k : kolonner)
    linje.addDataText(QStringLiteral("QRDBText%1").arg(n++), mmRect(k.x, 0, k.w, 5), &rader_,
                      QString::fromLatin1(k.felt));

  addBand(BandType::PageFooter, QStringLiteral("PageFooterBand1"), report::mm(5));
}

// The query is closed when the report is destroyed.
TrapKontaktListe::~TrapKontaktListe() { qryKontakter.close(); }

void TrapKontaktListe::Forbered(int kategoriId) {
  QString sql = QStringLiteral(
      "SELECT kontakt.*, kategori.kategori_id AS kategoriid, kategori.navn AS kategori_navn "
      "FROM kategori INNER JOIN kontakt_kategori ON kategori.kategori_id = kontakt_kategori.kategori_id INNER JOIN "
      "kontakt ON kontakt_kategori.kontakt_id = kontakt.kontakt_id");
  qryKontakter.close();
  // With 0 there is no filter, so a contact with several category links appears once per link.
  if (kategoriId != 0) {
    sql += QStringLiteral(" WHERE (kategori.kategori_id = :kategori)");
    qryKontakter.setParam(QStringLiteral("kategori"), kategoriId);
  }
  qryKontakter.setSql(sql);
  qryKontakter.open();
}

void TrapKontaktListe::SettTittel(int kategoriId) {
  QString tekst = QStringLiteral("Kontakter");
  if (kategoriId != 0) {
    // Under the filter every row carries the same `kategori_navn`, so the first row gives the
    // title.
    qryKontakter.first();
    tekst = qryKontakter.fieldByName(QStringLiteral("kategori_navn")).asString();
  }
  // `QRLabel1` is the title label created in the constructor.
  find<report::Label>(QStringLiteral("QRLabel1")).caption = tekst;
}
