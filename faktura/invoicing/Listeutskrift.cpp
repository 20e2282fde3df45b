/*
 * Printing helpers. SkrivUtMedRapport runs the print dialog, then builds and prints a caller's
 * report on the chosen printer's default paper source. GridRapport turns a QTableView's visible
 * columns into a report: it copies every cell into an in-memory row source and lays out one title
 * label and one detail field or check box per column. kolonnebredder shares the A4 width between
 * the columns. SkrivUtGrid prints that report after the dialog.
 */
#include "faktura/invoicing/Listeutskrift.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <optional>

#include "platform/report/printers.h"
#include "platform/report/report.h"
#include "platform/report/textlayout.h"
#include "platform/ui/wait_cursor.h"

namespace listeutskrift {

bool SkrivUtMedRapport(const std::function<std::unique_ptr<report::Report>()>& lagRapport, bool timeglass) {
  // A cancelled dialog returns false before any report is built.
  if (!report::executePrintDialog()) return false;
  // The paper source is read from the printer chosen in the dialog, before the report exists.
  const int papirkilde = report::printers().selected().defaultPaperSource();
  std::optional<ui::WaitCursor> vent;
  // The wait cursor lasts through building and printing and ends when the function returns.
  if (timeglass) vent.emplace();
  const std::unique_ptr<report::Report> rapport = lagRapport();
  rapport->printerSettings = report::selectedPrinterSettings(papirkilde);
  rapport->print();
  return true;
}

namespace {

// The grid's texts, kept for as long as the report that prints them.
class GridReport : public report::Report {
 public:
  // The report owns its rows, so the data source it points to lives exactly as long as the report.
  explicit GridReport(QStringList felter) : Report(QStringLiteral("GridUtskrift")), rader(std::move(felter)) {}
  report::MemoryRowSource rader;
};

report::Align justering(const QVariant& a) {
  const auto flags = Qt::Alignment(a.toInt());
  // Right wins over horizontal centring; any other flag prints left-aligned.
  if (flags & Qt::AlignRight) return report::Align::Right;
  if (flags & Qt::AlignHCenter) return report::Align::Center;
  return report::Align::Left;
}

// Room on either side of a column's texts, so that neighbouring columns never touch.
constexpr int kLuft = report::mm(1);

// The columns keep the grid's proportions across the page, but each is as wide as its title and
// its longest text (`behov`, room around included); the room they lack is taken from the columns
// wider than they need. When the page cannot hold every column whole, the widest (long names) are
// cut to one width and every other column is whole.
QList<int> kolonnebredder(const QTableView& grid, const QList<int>& kolonner, const QList<int>& behov, int side) {
  qint64 alt = 0;
  for (int b : behov) alt += b;
  // When the widths needed exceed the page, a common cap is found over the needs in ascending
  // order. For example, needs 10, 20 and 100 on 90 leave 80, then 60, and 100 > 60 gives a cap of
  // 60, so the widths are 10, 20 and 60.
  if (alt > side) {
    QList<int> stigende = behov;
    std::sort(stigende.begin(), stigende.end());
    int plass = side, tak = 0;
    for (qsizetype n = 0; n < stigende.size(); ++n) {
      const qsizetype igjen = stigende.size() - n;
      if (qint64(stigende[n]) * igjen > plass) {
        tak = int(plass / igjen);
        break;
      }
      plass -= stigende[n];
    }
    QList<int> bredder;
    for (int b : behov) bredder << std::min(b, tak);
    return bredder;
  }

  qint64 vekt = 0;
  for (int c : kolonner) vekt += grid.columnWidth(c);
  QList<int> bredder;
  // The page is shared in proportion to the on-screen widths; an even split is used only if those
  // widths sum to 0.
  for (int c : kolonner)
    bredder << (vekt > 0 ? int(qint64(grid.columnWidth(c)) * side / vekt) : side / int(kolonner.size()));
  int mangler = 0, overskudd = 0;
  for (qsizetype n = 0; n < bredder.size(); ++n) {
    if (bredder[n] < behov[n])
      mangler += behov[n] - bredder[n];
    else
      overskudd += bredder[n] - behov[n];
  }
  // When no column lacks room, or none has room to spare, the proportional widths stand.
  if (mangler == 0 || overskudd == 0) return bredder;
  const int tas = std::min(mangler, overskudd);
  // Short columns get their full need, and each wide column gives up a share of `tas` in
  // proportion to its excess. For example, widths 50 and 50 with needs 70 and 20 give mangler 20,
  // overskudd 30 and tas 20, so the result is 70 and 50 − 20 = 30.
  for (qsizetype n = 0; n < bredder.size(); ++n) {
    if (bredder[n] < behov[n])
      bredder[n] = behov[n];
    else
      bredder[n] -= int(qint64(bredder[n] - behov[n]) * tas / overskudd);
  }
  return bredder;
}

}  // namespace

std::unique_ptr<report::Report> GridRapport(const QTableView& grid, const QString& tittel) {
  const QAbstractItemModel& model = *grid.model();
  QList<int> kolonner;
  for (int c = 0; c < model.columnCount(); ++c)
    if (!grid.isColumnHidden(c) && grid.columnWidth(c) > 1) kolonner << c;  // one pixel: kept out of sight

  report::Font tittelfont;
  tittelfont.bold = true;
  tittelfont.size = 9;
  report::Font cellefont;
  cellefont.size = 9;

  QStringList felter;
  QList<int> behov;  // each column's title and longest text, with room around
  for (int c : kolonner) {
    felter << QStringLiteral("k%1").arg(c);
    // Each column's need starts at its title's width in the bold title font.
    behov << report::textWidth(tittelfont, model.headerData(c, Qt::Horizontal).toString());
  }
  const report::TextWidths cellebredde(cellefont);
  auto rapport = std::make_unique<GridReport>(felter);
  rapport->title = tittel;
  rapport->dataSource = &rapport->rader;
  for (int r = 0; r < model.rowCount(); ++r) {
    QVariantList rad;
    for (qsizetype n = 0; n < kolonner.size(); ++n) {
      const QModelIndex i = model.index(r, kolonner[n]);
      const QVariant merke = i.data(Qt::CheckStateRole);
      // A check-state cell prints as "X" or empty and does not count toward the column's width.
      rad << (merke.isValid() ? QVariant(merke.toInt() == Qt::Checked ? QStringLiteral("X") : QString())
                              : i.data(Qt::DisplayRole));
      if (!merke.isValid()) behov[n] = std::max(behov[n], cellebredde.of(report::displayValue(rad.back())));
    }
    rapport->rader.addRow(rad);
  }
  // The margin around each column is added once, after every row has been measured.
  for (int& b : behov) b += 3 * kLuft;

  // The printable width is A4's 210 mm less the report's left and right margins.
  const int side = report::mm(210) - rapport->marginLeft - rapport->marginRight;
  const QList<int> bredder = kolonnebredder(grid, kolonner, behov, side);
  report::Band& hode =
      rapport->addBand(report::BandType::PageHeader, QStringLiteral("PageHeaderBand1"), report::mm(16));
  report::Label& overskrift =
      hode.addLabel(QStringLiteral("lblTittel"), report::Rect{0, 0, side, report::mm(7)}, tittel);
  overskrift.font.size = 12;
  overskrift.font.bold = true;
  report::Band& detalj = rapport->addBand(report::BandType::Detail, QStringLiteral("DetailBand1"), report::mm(5));
  const bool harRader = model.rowCount() > 0;
  int x = 0;
  for (int n = 0; n < kolonner.size(); ++n) {
    const int c = kolonner[n];
    const int w = bredder[n];
    const QString tekst = model.headerData(c, Qt::Horizontal).toString();
    report::Label& t = hode.addLabel(QStringLiteral("lblKolonne%1").arg(c),
                                     report::Rect{x + kLuft, report::mm(10), w - 2 * kLuft, report::mm(5)}, tekst);
    t.font = tittelfont;
    // Only the first row decides whether a column prints as check boxes; without rows, every
    // column is left-aligned text.
    const bool avkrysning = harRader && model.index(0, c).data(Qt::CheckStateRole).isValid();
    const report::Rect celle{x + kLuft, report::mm(0.5), w - 2 * kLuft, report::mm(4)};
    if (avkrysning) {
      const int kant = report::mm(3.2);
      // A 3.2 mm box is centred in the column, with the X text placed in the same rectangle.
      const report::Rect boks{x + (w - kant) / 2, report::mm(0.9), kant, kant};
      detalj.addShape(QStringLiteral("shpKolonne%1").arg(c), boks, report::Shape::Kind::Rectangle);
      report::DataText& kryss =
          detalj.addDataText(QStringLiteral("txtKolonne%1").arg(c), boks, &rapport->rader, felter[n]);
      kryss.align = report::Align::Center;
      kryss.font.size = 8;
      t.align = report::Align::Center;
    } else {
      report::DataText& d =
          detalj.addDataText(QStringLiteral("txtKolonne%1").arg(c), celle, &rapport->rader, felter[n]);
      d.font = cellefont;
      // The first row's alignment applies to the whole column, and its title follows it.
      d.align = harRader ? justering(model.index(0, c).data(Qt::TextAlignmentRole)) : report::Align::Left;
      t.align = d.align;
    }
    x += w;
  }
  // The rule under the titles sits at 15.5 mm, inside the 16 mm header band.
  hode.addShape(QStringLiteral("linTittel"), report::Rect{0, report::mm(15.5), side, 0},
                report::Shape::Kind::HorizontalLine);
  return rapport;
}

bool SkrivUtGrid(const QTableView& grid, const QString& tittel) {
  if (!report::executePrintDialog()) return false;
  const std::unique_ptr<report::Report> rapport = GridRapport(grid, tittel);
  // Only the copy count and the printer index are carried over; no paper source is set, unlike in
  // SkrivUtMedRapport.
  rapport->printerSettings.copies = report::printers().copies();
  rapport->printerSettings.printerIndex = report::printers().printerIndex();
  rapport->print();
  return true;
}

}  // namespace listeutskrift
