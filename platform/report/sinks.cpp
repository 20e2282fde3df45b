#include "platform/report/sinks.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "platform/report/textlayout.h"

namespace report {
namespace {

QPageSize pageSizeOf(const Document& doc) {
  const bool landscape = doc.orientation == Orientation::Landscape;
  const int w = landscape ? doc.paperHeight : doc.paperWidth;
  const int h = landscape ? doc.paperWidth : doc.paperHeight;
  if (w == mm(210) && h == mm(297)) return QPageSize(QPageSize::A4);
  return QPageSize(QSizeF(toMm(w), toMm(h)), QPageSize::Millimeter);
}

void setPaper(QPagedPaintDevice& device, const Document& doc) {
  device.setPageSize(pageSizeOf(doc));
  device.setPageOrientation(doc.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

class PagePainter {
 public:
  PagePainter(QPainter& painter, double dpi) : p_(painter), scale_(dpi / 2540.0) {}

  void draw(const Page& page) {
    for (const DrawOp& op : page.ops) {
      p_.save();
      switch (op.kind) {
        case DrawOp::Kind::Text: text(op); break;
        case DrawOp::Kind::Line:
          p_.setPen(pen(op.penWidth));
          p_.drawLine(QPointF(px(op.rect.x), px(op.rect.y)), QPointF(px(op.rect.right()), px(op.rect.bottom())));
          break;
        case DrawOp::Kind::Rectangle:
          p_.setPen(pen(op.penWidth));
          p_.setBrush(Qt::NoBrush);
          p_.drawRect(rect(op.rect));
          break;
        case DrawOp::Kind::Image:
          p_.setClipRect(rect(op.rect));
          p_.drawImage(QRectF(px(op.rect.x), px(op.rect.y), px(op.imageWidth), px(op.imageHeight)), op.image);
          break;
      }
      p_.restore();
    }
  }

 private:
  double px(int hundredths) const { return hundredths * scale_; }
  QRectF rect(const Rect& r) const { return QRectF(px(r.x), px(r.y), px(r.w), px(r.h)); }
  QPen pen(int width) const {
    QPen pen(Qt::black);
    // Width 0 is Qt's cosmetic pen: one device pixel, a PDF's hairline.
    pen.setWidthF(width == 0 ? 0.0 : std::max(1.0, px(width)));
    return pen;
  }

  void text(const DrawOp& op) {
    p_.setClipRect(rect(op.rect));
    p_.setFont(qtFont(op.font));
    p_.setPen(Qt::black);
    for (qsizetype i = 0; i < op.lines.size(); ++i) {
      const QString& line = op.lines[i];
      if (line.isEmpty()) continue;
      const int w = textWidth(op.font, line);
      int x = op.rect.x;
      if (op.align == Align::Right)
        x = op.rect.right() - w;
      else if (op.align == Align::Center)
        x = op.rect.x + (op.rect.w - w) / 2;
      const int baseline = op.rect.y + op.ascent + static_cast<int>(i) * op.lineHeight;
      p_.drawText(QPointF(px(x), px(baseline)), line);
    }
  }

  QPainter& p_;
  double scale_;
};

}  // namespace

const RecordingSink::Job& RecordingSink::lastJob() const {
  if (jobs_.isEmpty()) throw ReportError(QStringLiteral("Ingen utskrift er tatt opp"));
  return jobs_.back();
}

void renderDocument(const QList<const Document*>& documents, QPagedPaintDevice& device) {
  if (documents.isEmpty()) return;
  setPaper(device, *documents.front());
  QPainter painter;
  if (!painter.begin(&device)) throw ReportError(QStringLiteral("Kan ikke starte utskriften"));
  const double dpi = device.logicalDpiX();
  bool first = true;
  for (const Document* doc : documents) {
    for (const Page& page : doc->pages) {
      if (!first) {
        setPaper(device, *doc);
        device.newPage();
      }
      first = false;
      PagePainter(painter, dpi).draw(page);
    }
  }
  painter.end();
}

void writePdf(const QString& path, const QList<const Document*>& documents, const QString& title) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw ReportError(QStringLiteral("Kan ikke skrive PDF-filen «%1»: %2").arg(path, file.errorString()));
  {
    QPdfWriter writer(&file);
    writer.setResolution(kLayoutDpi);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Grenvik Tavlund"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    renderDocument(documents, writer);
  }
  if (!file.commit())
    throw ReportError(QStringLiteral("Kan ikke skrive PDF-filen «%1»: %2").arg(path, file.errorString()));
}

void PdfFileSink::print(const Document& document, const JobOptions&) { writePdf(path_, {&document}, document.title); }

namespace {

// Windows bin numbers and Qt's paper sources.
struct BinPair {
  int bin;
  QPrinter::PaperSource source;
};
const char* binName(int bin) {
  switch (bin) {
    case 1: return "Øvre skuff";
    case 2: return "Nedre skuff";
    case 3: return "Midtre skuff";
    case 4: return "Manuell mating";
    case 5: return "Konvolutt";
    case 6: return "Manuell konvoluttmating";
    case 7: return "Automatisk valg";
    case 8: return "Traktormating";
    case 9: return "Lite format";
    case 10: return "Stort format";
    case 11: return "Stor kapasitet";
    case 14: return "Kassett";
    default: return "Skriverens standard";
  }
}
constexpr BinPair kBins[] = {
    {1, QPrinter::OnlyOne},     {2, QPrinter::Lower},          {3, QPrinter::Middle},         {4, QPrinter::Manual},
    {5, QPrinter::Envelope},    {6, QPrinter::EnvelopeManual}, {7, QPrinter::Auto},           {8, QPrinter::Tractor},
    {9, QPrinter::SmallFormat}, {10, QPrinter::LargeFormat},   {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource},
};

}  // namespace

QList<ui::PaperSource> QtPrinterSink::paperSources() const {
  // Qt does not list a CUPS queue's trays: the common ones are offered and the driver maps them.
  QList<ui::PaperSource> out;
  for (const int bin : {7, 1, 2, 4}) out.append({QString::fromUtf8(binName(bin)), bin});
  return out;
}

int QtPrinterSink::defaultPaperSource() const {
  if (chosenBin_ != 0) return chosenBin_;
  QPrinter printer(info_);
  for (const BinPair& b : kBins)
    if (b.source == printer.paperSource()) return b.bin;
  return 0;
}

void QtPrinterSink::print(const Document& document, const JobOptions& options) {
  QPrinter printer(info_, QPrinter::HighResolution);
  printer.setDocName(document.title);
  printer.setCopyCount(options.copies);
  printer.setFullPage(true);
  if (options.useCustomBin)
    for (const BinPair& b : kBins)
      if (b.bin == options.customBin) printer.setPaperSource(b.source);
  renderDocument({&document}, printer);
  if (printer.printerState() == QPrinter::Error)
    throw ReportError(QStringLiteral("Utskriften til «%1» mislyktes").arg(info_.printerName()));
}

}  // namespace report
