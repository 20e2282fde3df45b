#include "faktura/invoicing/Listeutskrift.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <optional>

#include "platform/report/printers.h"
#include "platform/report/report.h"
#include "platform/ui/wait_cursor.h"

namespace listeutskrift {

bool SkrivUtMedRapport(const std::function<std::unique_ptr<report::Report>()>& lagRapport, bool timeglass) {
  if (!report::executePrintDialog()) return false;
  const int papirkilde = report::printers().selected().defaultPaperSource();
  std::optional<ui::WaitCursor> vent;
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
  explicit GridReport(QStringList felter) : Report(QStringLiteral("GridUtskrift")), rader(std::move(felter)) {}
  report::MemoryRowSource rader;
};

report::Align justering(const QVariant& a) {
  const auto flags = Qt::Alignment(a.toInt());
  if (flags & Qt::AlignRight) return report::Align::Right;
  if (flags & Qt::AlignHCenter) return report::Align::Center;
  return report::Align::Left;
}

}  // namespace

std::unique_ptr<report::Report> GridRapport(const QTableView& grid, const QString& tittel) {
  const QAbstractItemModel& model = *grid.model();
  QList<int> kolonner;
  int bredde = 0;
  for (int c = 0; c < model.columnCount(); ++c)
    if (!grid.isColumnHidden(c) && grid.columnWidth(c) > 0) kolonner << c, bredde += grid.columnWidth(c);

  QStringList felter;
  for (int c : kolonner) felter << QStringLiteral("k%1").arg(c);
  auto rapport = std::make_unique<GridReport>(felter);
  rapport->title = tittel;
  rapport->dataSource = &rapport->rader;
  for (int r = 0; r < model.rowCount(); ++r) {
    QVariantList rad;
    for (int c : kolonner) {
      const QModelIndex i = model.index(r, c);
      const QVariant merke = i.data(Qt::CheckStateRole);
      rad << (merke.isValid() ? QVariant(merke.toInt() == Qt::Checked ? QStringLiteral("X") : QString())
                              : i.data(Qt::DisplayRole));
    }
    rapport->rader.addRow(rad);
  }

  // The columns keep the grid's proportions across the page.
  const int side = report::mm(210) - rapport->marginLeft - rapport->marginRight;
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
    const int w = bredde > 0 ? int(qint64(grid.columnWidth(c)) * side / bredde) : side / int(kolonner.size());
    const QString tekst = model.headerData(c, Qt::Horizontal).toString();
    // The title keeps the cell's margins: on paper no grid line parts it from its neighbour.
    report::Label& t =
        hode.addLabel(QStringLiteral("lblKolonne%1").arg(c),
                      report::Rect{x + report::mm(0.5), report::mm(10), w - report::mm(1), report::mm(5)}, tekst);
    t.font.bold = true;
    t.font.size = 9;
    const bool avkrysning = harRader && model.index(0, c).data(Qt::CheckStateRole).isValid();
    const report::Rect celle{x + report::mm(0.5), report::mm(0.5), w - report::mm(1), report::mm(4)};
    if (avkrysning) {
      const int kant = report::mm(3.2);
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
      d.font.size = 9;
      d.align = harRader ? justering(model.index(0, c).data(Qt::TextAlignmentRole)) : report::Align::Left;
      t.align = d.align;
    }
    x += w;
  }
  hode.addShape(QStringLiteral("linTittel"), report::Rect{0, report::mm(15.5), side, 0},
                report::Shape::Kind::HorizontalLine);
  return rapport;
}

bool SkrivUtGrid(const QTableView& grid, const QString& tittel) {
  if (!report::executePrintDialog()) return false;
  const std::unique_ptr<report::Report> rapport = GridRapport(grid, tittel);
  rapport->printerSettings.copies = report::printers().copies();
  rapport->printerSettings.printerIndex = report::printers().printerIndex();
  rapport->print();
  return true;
}

}  // namespace listeutskrift
