/*
 * Turns laid-out Documents into output. renderDocument paints each page's draw operations on a
 * paged Qt device, scaling hundredths of a millimetre to device pixels. writePdf wraps that in a
 * PDF that is saved in one step. PdfFileSink writes a job straight to its path. CupsPrinterSink
 * writes the PDF into a temporary folder and submits it to a print-service queue, with options
 * built from the document and the job.
 */
#include "platform/report/sinks.h"

#include <unistd.h>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include "platform/report/textlayout.h"

namespace report {
namespace {

QPageSize pageSizeOf(const Document& doc) {
  const bool landscape = doc.orientation == Orientation::Landscape;
  // In landscape the width and height swap; only an exact 210 × 297 mm pair after the swap maps to
  // the named A4 size, and any other pair becomes a custom size in millimetres.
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
  // There are 2540 hundredths of a millimetre per inch, so at 300 dpi a 1000-hundredth (10 mm)
  // length becomes about 118.1 px.
  PagePainter(QPainter& painter, double dpi) : p_(painter), scale_(dpi / 2540.0) {}

  void draw(const Page& page) {
    for (const DrawOp& op : page.ops) {
      // Each operation runs between save and restore, so a clip, pen or brush set for one does not
      // carry over to the next.
      p_.save();
      switch (op.kind) {
        case DrawOp::Kind::Text: text(op); break;
        case DrawOp::Kind::Line:
          p_.setPen(pen(op.penWidth));
          // A line runs from the rectangle's top-left corner to its bottom-right corner; a
          // horizontal line has a height of 0.
          p_.drawLine(QPointF(px(op.rect.x), px(op.rect.y)), QPointF(px(op.rect.right()), px(op.rect.bottom())));
          break;
        case DrawOp::Kind::Rectangle:
          p_.setPen(pen(op.penWidth));
          p_.setBrush(Qt::NoBrush);
          p_.drawRect(rect(op.rect));
          break;
        case DrawOp::Kind::Image:
          p_.setClipRect(rect(op.rect));
          // The picture is drawn at its own stored size from the box's corner, and the clip set
          // above cuts off whatever lies outside the box.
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
      // An empty line draws nothing, but it still takes its place, because the baseline uses the
      // line index.
      if (line.isEmpty()) continue;
      const int w = textWidth(op.font, line);
      int x = op.rect.x;
      if (op.align == Align::Right)
        x = op.rect.right() - w;
      else if (op.align == Align::Center)
        x = op.rect.x + (op.rect.w - w) / 2;
      // The first baseline sits one ascent below the box's top, and each following line is one
      // lineHeight lower.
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
  // With no documents, the painter never begins and the device gets no pages.
  if (documents.isEmpty()) return;
  setPaper(device, *documents.front());
  QPainter painter;
  if (!painter.begin(&device)) throw ReportError(QStringLiteral("Kan ikke starte utskriften"));
  // One dpi value, taken from the X axis, scales both axes of every page.
  const double dpi = device.logicalDpiX();
  bool first = true;
  for (const Document* doc : documents) {
    for (const Page& page : doc->pages) {
      // A new page is started only between pages, so the output never begins with a blank page.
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
  // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed run
  // leaves any existing file untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw ReportError(QStringLiteral("Kan ikke skrive PDF-filen «%1»: %2").arg(path, file.errorString()));
  {
    QPdfWriter writer(&file);
    // This resolution becomes the device dpi that renderDocument passes to PagePainter for its
    // scale.
    writer.setResolution(kLayoutDpi);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Grenvik Tavlund"));
    // Zero margins make the page the whole paper, the layout renderDocument expects.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    renderDocument(documents, writer);
  }
  if (!file.commit())
    throw ReportError(QStringLiteral("Kan ikke skrive PDF-filen «%1»: %2").arg(path, file.errorString()));
}

// The job options do not apply to a file and are ignored here.
void PdfFileSink::print(const Document& document, const JobOptions&) { writePdf(path_, {&document}, document.title); }

namespace {

// Windows numbers a driver's own bins from here on.
constexpr int kFirstDriverBin = 256;

// The paper as CUPS names it: A4, else its size in millimetres.
QString mediaOf(const Document& doc) {
  // Taking the smaller and larger sides ignores orientation, so both 210 × 297 and 297 × 210 are
  // named A4.
  const int w = std::min(doc.paperWidth, doc.paperHeight), h = std::max(doc.paperWidth, doc.paperHeight);
  if (w == mm(210) && h == mm(297)) return QStringLiteral("A4");
  return QStringLiteral("Custom.%1x%2mm").arg(toMm(w)).arg(toMm(h));
}

}  // namespace

const QList<InputSlot>& CupsPrinterSink::trays() const {
  // The trays are asked of the service once and cached, so trays added to the queue later are not
  // seen by this sink.
  if (!trays_) trays_ = printService().inputSlots(queue_);
  return *trays_;
}

QList<ui::PaperSource> CupsPrinterSink::paperSources() const {
  QList<ui::PaperSource> out;
  if (trays().isEmpty()) return out;
  // The automatic entry is offered only when the queue has trays; it is bin 0, and the trays
  // follow as bins 256, 257 and so on.
  out.append({QStringLiteral("Automatisk valg"), 0});
  for (qsizetype i = 0; i < trays().size(); ++i) out.append({trays()[i].text, kFirstDriverBin + int(i)});
  return out;
}

QList<JobOption> CupsPrinterSink::jobOptions(const Document& document, const JobOptions& options) const {
  QList<JobOption> out{{QStringLiteral("copies"), QString::number(std::max(1, options.copies))},
                       {QStringLiteral("media"), mediaOf(document)},
                       {QStringLiteral("sides"), QStringLiteral("one-sided")}};
  // A bin of 257 selects tray 1; bin 0, an unset custom bin, or a number past the last tray gives
  // no InputSlot, so the printer chooses the tray.
  const qsizetype tray = options.useCustomBin ? options.customBin - kFirstDriverBin : -1;
  if (tray >= 0 && tray < trays().size()) out.append({QStringLiteral("InputSlot"), trays()[tray].keyword});
  return out;
}

void CupsPrinterSink::print(const Document& document, const JobOptions& options) {
  PrintService& cups = printService();
  // The queue may have gone, or the service stopped, since the printers were listed.
  if (!cups.hasDestination(queue_))
    throw ReportError(
        QStringLiteral("Skriveren «%1» finnes ikke hos utskriftstjenesten: %2").arg(queue_, cups.lastError()));
  // The process id in the folder name keeps concurrent processes apart; the folder and the PDF
  // inside it are removed when this function returns.
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tavlund-utskrift-%1-XXXXXX").arg(getpid()));
  if (!folder.isValid()) throw ReportError(QStringLiteral("Kan ikke lage en midlertidig fil for utskriften"));
  const QString file = folder.filePath(QStringLiteral("utskrift.pdf"));
  writePdf(file, {&document}, document.title);
  // A job id of zero or less means the service did not accept the job.
  if (cups.submit(queue_, file, document.title, jobOptions(document, options)) <= 0)
    throw ReportError(
        QStringLiteral("Utskriftstjenesten tok ikke imot utskriften til «%1»: %2").arg(queue_, cups.lastError()));
}

}  // namespace report
