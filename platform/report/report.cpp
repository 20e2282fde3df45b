/*
 * Builds reports from bands and items and lays them out into a Document of pages. Bands and items
 * are created through Report and Band, which claim their names case-insensitively across the whole
 * report. Layout walks the title bands, then the detail and sub-detail bands once per master row,
 * then the summary bands, measuring each band and breaking pages when a band does not fit. Page
 * footer space is reserved at the start of each page. print() lays the report out again and hands
 * the document to an output sink.
 */
#include "platform/report/report.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>

#include "platform/machine/numberformat.h"
#include "platform/report/printers.h"
#include "platform/report/sinks.h"
#include "platform/report/textlayout.h"

namespace report {

// ---------------------------------------------------------------- items

QString DataText::text(const LayoutContext&) const {
  // Without a source or a field name, the text is empty.
  if (!source || field.isEmpty()) return {};
  // Without a format, the dataset's own display text is used; with one, displayValue formats the
  // raw value.
  if (format.isEmpty()) return source->displayText(field);
  return displayValue(source->value(field), format);
}

QString SysData::text(const LayoutContext& context) const {
  switch (kind) {
    // context.page counts from 1 and is set by startPage.
    case Kind::PageNumber: return prefix + QString::number(context.page);
    case Kind::Date: return prefix + machine::formatShortDate(context.printed.date());
    case Kind::Time: return prefix + context.printed.time().toString(QStringLiteral("HH:mm:ss"));
    case Kind::DateTime:
      return prefix + machine::formatShortDate(context.printed.date()) + u' ' +
             context.printed.time().toString(QStringLiteral("HH:mm:ss"));
  }
  // A kind outside the cases above yields just the prefix.
  return prefix;
}

// ---------------------------------------------------------------- bands

template <typename T, typename... Args>
T& Band::add(Args&&... args) {
  auto item = std::make_unique<T>(std::forward<Args>(args)...);
  // The name is claimed before the item joins the band, so a duplicate name throws and the new
  // item is destroyed with its unique_ptr.
  report_.claimName(item->name);
  T& ref = *item;
  items_.push_back(std::move(item));
  return ref;
}

Label& Band::addLabel(const QString& n, const Rect& r, const QString& caption) { return add<Label>(n, r, caption); }
DataText& Band::addDataText(const QString& n, const Rect& r, RowSource* source, const QString& field) {
  return add<DataText>(n, r, source, field);
}
Memo& Band::addMemo(const QString& n, const Rect& r) { return add<Memo>(n, r); }
SysData& Band::addSysData(const QString& n, const Rect& r, SysData::Kind kind) { return add<SysData>(n, r, kind); }
Image& Band::addImage(const QString& n, const Rect& r) { return add<Image>(n, r); }
Shape& Band::addShape(const QString& n, const Rect& r, Shape::Kind kind) { return add<Shape>(n, r, kind); }

Band& Band::addChild(const QString& n, int h) {
  // A band has at most one child. The child is also a band of the report, so its name is claimed
  // too, and it prints only through chain following child().
  if (child_) throw ReportError(QStringLiteral("Båndet «%1» har allerede et underbånd").arg(name));
  child_ = &report_.addBand(BandType::Child, n, h);
  return *child_;
}

Band& Band::addGroupFooter(const QString& n, int h) {
  // Only a sub-detail band may have a group footer, and only one.
  if (type != BandType::SubDetail)
    throw ReportError(QStringLiteral("Bare et underdetaljbånd kan ha en gruppebunntekst («%1»)").arg(name));
  if (footer_) throw ReportError(QStringLiteral("Båndet «%1» har allerede en gruppebunntekst").arg(name));
  footer_ = &report_.addBand(BandType::GroupFooter, n, h);
  return *footer_;
}

// ---------------------------------------------------------------- report

Report::Report(QString n) : name(std::move(n)) {}
Report::~Report() = default;

void Report::claimName(const QString& n) {
  // Empty names are never claimed, so any number of unnamed bands and items may exist; "Sum" and
  // "sum" clash.
  if (n.isEmpty()) return;
  for (const QString& taken : names_)
    if (taken.compare(n, Qt::CaseInsensitive) == 0)
      throw ReportError(QStringLiteral("Navnet «%1» er brukt to ganger i rapporten").arg(n));
  names_.append(n);
}

Band& Report::addBand(BandType type, const QString& n, int height) {
  claimName(n);
  bands_.push_back(std::make_unique<Band>(*this, type, n, height));
  return *bands_.back();
}

Band& Report::addSubDetail(const QString& n, int height, RowSource* source) {
  Band& b = addBand(BandType::SubDetail, n, height);
  b.dataSource = source;
  return b;
}

// The first match wins, searching bands in the order they were added.
Item* Report::findItem(const QString& n) const {
  for (const auto& b : bands_)
    for (const auto& i : b->items())
      if (i->name.compare(n, Qt::CaseInsensitive) == 0) return i.get();
  return nullptr;
}

Item& Report::item(const QString& n) const {
  if (Item* found = findItem(n)) return *found;
  throw ReportError(QStringLiteral("Rapporten «%1» har ikke elementet «%2»").arg(name, n));
}

Band& Report::band(const QString& n) const {
  for (const auto& b : bands_)
    if (b->name.compare(n, Qt::CaseInsensitive) == 0) return *b;
  throw ReportError(QStringLiteral("Rapporten «%1» har ikke båndet «%2»").arg(name, n));
}

// ---------------------------------------------------------------- layout

namespace {

// One visible item as measured for a single print of its band.
struct Placed {
  const Item* item = nullptr;
  Rect rect;          // in the band
  QStringList lines;  // text items
  Font font;          // text items: the item's, or smaller to fit its box
  FontMetrics metrics;
  bool stretches = false;
  QImage image;
  int imageWidth = 0, imageHeight = 0;
};

// A band's height after its stretching texts have grown.
struct Measured {
  const Band* band = nullptr;
  int height = 0;
  std::vector<Placed> items;
};

QImage imageOf(const Image& image) {
  // An unbound item uses its own image. A bound value must be a QImage or encoded image bytes;
  // anything else gives a null image, which measure skips.
  if (!image.source || image.field.isEmpty()) return image.image;
  const QVariant v = image.source->value(image.field);
  if (v.typeId() == QMetaType::QImage) return v.value<QImage>();
  QImage out;
  if (v.typeId() == QMetaType::QByteArray) out.loadFromData(v.toByteArray());
  return out;
}

int naturalSize(int pixels, int dotsPerMeter) {
  // Pixels divided by dots per metre, times 100000, gives hundredths of a mm; without a
  // resolution, 96 dpi is assumed. At 96 dpi (about 3779.5 dots per metre), 378 pixels become
  // 10001, about 100 mm.
  const double dpm = dotsPerMeter > 0 ? dotsPerMeter : 96 / 0.0254;
  return static_cast<int>(std::lround(pixels / dpm * 100000.0));
}

// A line shape without thickness across it: drawn as the thinnest line the output makes.
bool isHairline(const Item& item) {
  // Only a horizontal line with zero height and positive width, or a vertical line with zero width
  // and positive height, counts as a hairline.
  const auto* s = dynamic_cast<const Shape*>(&item);
  if (!s) return false;
  if (s->kind == Shape::Kind::HorizontalLine) return item.rect.h == 0 && item.rect.w > 0;
  if (s->kind == Shape::Kind::VerticalLine) return item.rect.w == 0 && item.rect.h > 0;
  return false;
}

int widestLine(const Font& font, const QStringList& lines) {
  const TextWidths widths(font);
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, widths.of(line));
  return widest;
}

// The font in the largest size, in hundredths of a point, in which every line fits the width.
Font fittingFont(const Font& font, const QStringList& lines, int width) {
  const int widest = widestLine(font, lines);
  // The font is returned unchanged when its lines already fit, or when the width is not positive.
  if (widest <= width || width <= 0) return font;
  const auto in = [&font](int hundredths) {
    Font f = font;
    f.size = hundredths / 100.0;
    return f;
  };
  // The first guess scales the size by width over widest: 10 pt, widest 5000, width 4000 gives 800
  // hundredths. The loops then step down until the lines fit, and step up while a larger size
  // still fits and stays below the original size.
  const auto fits = [&](int hundredths) { return widestLine(in(hundredths), lines) <= width; };
  // Widths grow with the size (no hinting, no kerning): the guess is off by rounding only.
  int size = static_cast<int>(std::lround(font.size * 100.0 * width / widest));
  while (size > 1 && !fits(size)) --size;
  while (size + 1 < std::lround(font.size * 100.0) && fits(size + 1)) ++size;
  return in(size);
}

Measured measure(const Band& band, const LayoutContext& context) {
  // The height starts at the band's design height; only the largest growth of any stretching text
  // is added, not the sum.
  Measured m{&band, band.height, {}};
  int growth = 0;
  for (const auto& owned : band.items()) {
    const Item& item = *owned;
    // Hidden items, and items with no height other than hairlines, are left out of the band.
    if (!item.visible || (item.rect.h <= 0 && !isHairline(item))) continue;
    Placed p;
    p.item = &item;
    p.rect = item.rect;
    if (const auto* t = dynamic_cast<const TextItem*>(&item)) {
      const QString text = t->text(context);
      // An auto-sized, unwrapped text gets the width of its widest line, anchored by its
      // alignment. For example, with x 1000, w 3000 and a widest line of 2000, centred gives x
      // 1500, and right-aligned gives x 2000.
      if (t->autoSize && !t->wordWrap) {
        const int width = widestLine(t->font, layoutLines(t->font, text, false, 0));
        if (t->align == Align::Right)
          p.rect.x = item.rect.right() - width;
        else if (t->align == Align::Center)
          p.rect.x = item.rect.x + (item.rect.w - width) / 2;
        p.rect.w = width;
      } else if (p.rect.w <= 0) {
        continue;
      }
      p.metrics = fontMetrics(t->font);
      p.lines = layoutLines(t->font, text, t->wordWrap, p.rect.w);
      if (t->maxLines > 0 && p.lines.size() > t->maxLines) p.lines.resize(t->maxLines);
      // Shrinking applies only without wrapping. The lines were broken at the item's own font, so
      // a smaller font never rejoins them.
      p.font = t->shrinkToFit && !t->wordWrap ? fittingFont(t->font, p.lines, p.rect.w) : t->font;
      if (t->stretch) {
        p.stretches = true;
        // For example, design height 500 and three lines of 400 give a height of 1200, so the band
        // grows by 700.
        p.rect.h = std::max(item.rect.h, static_cast<int>(p.lines.size()) * p.metrics.lineHeight);
        growth = std::max(growth, p.rect.h - item.rect.h);
      }
    } else if (const auto* i = dynamic_cast<const Image*>(&item)) {
      if (p.rect.w <= 0) continue;
      p.image = imageOf(*i);
      if (p.image.isNull()) continue;
      p.imageWidth = naturalSize(p.image.width(), p.image.dotsPerMeterX());
      p.imageHeight = naturalSize(p.image.height(), p.image.dotsPerMeterY());
    }
    m.items.push_back(std::move(p));
  }
  m.height += growth;
  return m;
}

// Each side the frame asks for becomes one Line op around the rectangle as it is drawn, which in
// split may be a shorter piece.
void addFrame(Page& page, const Item& item, const Rect& r) {
  const Frame& f = item.frame;
  const auto line = [&](int x1, int y1, int x2, int y2) {
    DrawOp op;
    op.kind = DrawOp::Kind::Line;
    op.item = item.name;
    op.rect = Rect{x1, y1, x2 - x1, y2 - y1};
    op.penWidth = f.width;
    page.ops.append(op);
  };
  if (f.top) line(r.x, r.y, r.right(), r.y);
  if (f.bottom) line(r.x, r.bottom(), r.right(), r.bottom());
  if (f.left) line(r.x, r.y, r.x, r.bottom());
  if (f.right) line(r.right(), r.y, r.right(), r.bottom());
}

// Draws one item at the band's place on the page; lines [from, to) of a text.
void drawItem(Page& page, const Placed& p, int left, int top, int height, qsizetype from, qsizetype to) {
  const Item& item = *p.item;
  Rect r{left + p.rect.x, top + p.rect.y, p.rect.w, height};
  DrawOp op;
  op.item = item.name;
  if (const auto* t = dynamic_cast<const TextItem*>(&item)) {
    op.kind = DrawOp::Kind::Text;
    op.rect = r;
    op.lines = p.lines.mid(from, to - from);
    op.font = p.font;
    op.align = t->align;
    op.lineHeight = p.metrics.lineHeight;
    op.ascent = p.metrics.ascent;
    page.ops.append(op);
  } else if (const auto* s = dynamic_cast<const Shape*>(&item)) {
    // A hairline gets pen width 0, whatever the shape's own pen width.
    op.penWidth = isHairline(item) ? 0 : s->penWidth;
    switch (s->kind) {
      case Shape::Kind::Rectangle:
        op.kind = DrawOp::Kind::Rectangle;
        op.rect = r;
        break;
      case Shape::Kind::HorizontalLine:
        op.kind = DrawOp::Kind::Line;
        // A horizontal line runs through the box's vertical middle, and a vertical line through
        // its horizontal middle; for a hairline, the offset is 0.
        op.rect = Rect{r.x, r.y + r.h / 2, r.w, 0};
        break;
      case Shape::Kind::VerticalLine:
        op.kind = DrawOp::Kind::Line;
        op.rect = Rect{r.x + r.w / 2, r.y, 0, r.h};
        break;
    }
    page.ops.append(op);
  } else if (dynamic_cast<const Image*>(&item)) {
    op.kind = DrawOp::Kind::Image;
    op.rect = r;
    op.image = p.image;
    op.imageWidth = p.imageWidth;
    op.imageHeight = p.imageHeight;
    page.ops.append(op);
  }
  // The frame is drawn for every kind of item, after the item itself.
  addFrame(page, item, r);
}

// One run per object. y_ is the next free top on the page; limit_ is the lowest point body bands
// may reach, above the reserved footers; bottom_ is the paper height less the bottom margin;
// bodyTop_ is where the body starts, below the headers.
class Layout {
 public:
  Layout(Report& report, const std::vector<std::unique_ptr<Band>>& bands) : report_(report), bands_(bands) {}

  Document run() {
    doc_.title = report_.title;
    doc_.orientation = report_.orientation;
    if (report_.orientation == Orientation::Landscape) std::swap(doc_.paperWidth, doc_.paperHeight);
    // One timestamp serves every page of the run.
    context_.printed = QDateTime::currentDateTime();
    context_.page = 0;
    bottom_ = doc_.paperHeight - report_.marginBottom;
    if (bottom_ - report_.marginTop <= 0) throw ReportError(QStringLiteral("Margene er større enn papiret"));

    // The report's beforePrint runs before the master source is rewound.
    if (report_.beforePrint) report_.beforePrint();

    RowSource* master = report_.dataSource;
    if (master) master->first();
    // An empty master source without printIfEmpty produces no pages, so print() returns false.
    // afterPrint still runs.
    if (master && master->eof() && !report_.printIfEmpty) {
      if (report_.afterPrint) report_.afterPrint();
      return doc_;
    }

    startPage();
    for (const Band* b : of(BandType::Title)) chain(*b);
    if (master) {
      // The detail bands run once for each master row; without a master source, they run once.
      for (; !master->eof(); master->next()) details();
    } else {
      details();
    }
    for (const Band* b : of(BandType::Summary)) chain(*b);
    // Only the final page goes through finishPage with last set, which governs its footer.
    finishPage(true);

    if (report_.afterPrint) report_.afterPrint();
    return doc_;
  }

 private:
  // Bands come back in the order they were added.
  std::vector<const Band*> of(BandType type) const {
    std::vector<const Band*> out;
    for (const auto& b : bands_)
      if (b->type == type) out.push_back(b.get());
    return out;
  }

  // Each enabled sub-detail band runs once per row of its own source, then its group footer prints
  // once, even when that source had no rows.
  void details() {
    for (const Band* b : of(BandType::Detail)) chain(*b);
    for (const Band* sub : of(BandType::SubDetail)) {
      if (!sub->enabled) continue;
      if (RowSource* rows = sub->dataSource) {
        for (rows->first(); !rows->eof(); rows->next()) chain(*sub);
      } else {
        chain(*sub);
      }
      if (sub->groupFooter()) chain(*sub->groupFooter());
    }
  }

  // The band, then its children, as long as each prints.
  void chain(const Band& first) {
    // The chain stops at the first disabled or vetoed band, so that band's children never print.
    // beforePrint runs just before placing, so it sees the current row.
    for (const Band* b = &first; b; b = b->child()) {
      if (!b->enabled) return;
      bool print = true;
      if (b->beforePrint) b->beforePrint(print);
      if (!print) return;
      place(*b);
    }
  }

  void place(const Band& band) {
    Measured m = measure(band, context_);
    // A band that does not fit moves to a new page, unless the page body is still empty; that case
    // goes to split and avoids endless blank pages. It is measured again because page-number texts
    // change with the page.
    if (y_ + m.height > limit_ && y_ > bodyTop_) {
      newPage();
      m = measure(band, context_);
    }
    if (y_ + m.height <= limit_) {
      for (const Placed& p : m.items) drawItem(page(), p, report_.marginLeft, y_, p.rect.h, 0, p.lines.size());
      y_ += m.height;
      return;
    }
    split(m);
  }

  // A band taller than a whole page: what fits here, and the stretching texts go on.
  void split(const Measured& m) {
    // done[i] counts the lines of item i already drawn.
    std::vector<qsizetype> done(m.items.size(), 0);
    bool firstPiece = true;
    for (;;) {
      const int space = limit_ - y_;
      int used = 0;
      bool progress = false, remaining = false;
      for (size_t i = 0; i < m.items.size(); ++i) {
        const Placed& p = m.items[i];
        const int top = firstPiece ? p.rect.y : 0;
        if (!p.stretches) {
          // Fixed items are drawn only on the first piece, clipped to the space left below their
          // top.
          const int h = std::min(p.rect.h, space - top);
          if (firstPiece && h > 0) drawItem(page(), p, report_.marginLeft, y_, h, 0, p.lines.size());
          continue;
        }
        const qsizetype left = p.lines.size() - done[i];
        if (left <= 0) continue;
        // Lines that fit below the item's top: with space 2000, top 300 and line height 400, that
        // is 4 lines. A zero line height takes every remaining line at once.
        const qsizetype fit = p.metrics.lineHeight > 0 ? std::max(0, space - top) / p.metrics.lineHeight : left;
        const qsizetype n = std::min(left, fit);
        if (n > 0) {
          Placed piece = p;
          piece.rect.y = top;
          drawItem(page(), piece, report_.marginLeft, y_, static_cast<int>(n) * p.metrics.lineHeight, done[i],
                   done[i] + n);
          done[i] += n;
          progress = true;
          used = std::max(used, top + static_cast<int>(n) * p.metrics.lineHeight);
        }
        if (done[i] < p.lines.size()) remaining = true;
      }
      if (!remaining) {
        // The first piece advances by at least the band's height, clipped to the space left; later
        // pieces advance only by the lines they drew.
        y_ += firstPiece ? std::max(used, std::min(m.band->height, space)) : used;
        return;
      }
      // No line fitted on a fresh page, so another page would not help either.
      if (!progress && y_ == bodyTop_)
        throw ReportError(QStringLiteral("Båndet «%1» får ikke plass på en side").arg(m.band->name));
      firstPiece = false;
      newPage();
    }
  }

  Page& page() { return doc_.pages.back(); }

  void startPage() {
    doc_.pages.append(Page{});
    ++context_.page;
    y_ = report_.marginTop;
    // Footers are measured without their beforePrint, so every enabled footer reserves space, even
    // one vetoed when the page is finished.
    const std::vector<const Band*> footers = of(BandType::PageFooter);
    int reserved = 0;
    for (const Band* f : footers)
      if (f->enabled) reserved += measure(*f, context_).height;
    limit_ = bottom_ - reserved;
    // The header goes on the first page only when firstPageHeader is set. Header bands are placed
    // without any fit check.
    if (context_.page > 1 || report_.firstPageHeader) {
      // The header is placed as it is; it never moves to another page.
      for (const Band* h : of(BandType::PageHeader)) {
        for (const Band* b = h; b; b = b->child()) {
          if (!b->enabled) break;
          bool print = true;
          if (b->beforePrint) b->beforePrint(print);
          if (!print) break;
          const Measured m = measure(*b, context_);
          for (const Placed& p : m.items) drawItem(page(), p, report_.marginLeft, y_, p.rect.h, 0, p.lines.size());
          y_ += m.height;
        }
      }
    }
    // The headers must leave room for at least some body above the footers.
    if (y_ >= limit_) throw ReportError(QStringLiteral("Sidehodet og sidefoten fyller hele siden"));
    bodyTop_ = y_;
  }

  void finishPage(bool last) {
    // The last page gets footers only when lastPageFooter is set.
    if (!last || report_.lastPageFooter) {
      std::vector<Measured> footers;
      int height = 0;
      for (const Band* f : of(BandType::PageFooter)) {
        if (!f->enabled) continue;
        bool print = true;
        if (f->beforePrint) f->beforePrint(print);
        if (!print) continue;
        footers.push_back(measure(*f, context_));
        height += footers.back().height;
      }
      // Pinned to the bottom margin.
      int y = bottom_ - height;
      for (const Measured& m : footers) {
        for (const Placed& p : m.items) drawItem(page(), p, report_.marginLeft, y, p.rect.h, 0, p.lines.size());
        y += m.height;
      }
    }
    // endPage runs for every page, footer or not.
    if (report_.endPage) report_.endPage(context_.page);
  }

  void newPage() {
    finishPage(false);
    startPage();
  }

  Report& report_;
  const std::vector<std::unique_ptr<Band>>& bands_;
  Document doc_;
  LayoutContext context_;
  int y_ = 0, limit_ = 0, bottom_ = 0, bodyTop_ = 0;
};

}  // namespace

// Each call lays the report out from scratch, replacing the previous document.
void Report::layout() { document_ = Layout(*this, bands_).run(); }

int Report::prepare() {
  layout();
  return pageCount();
}

bool Report::print(OutputSink& output) {
  layout();
  // A layout with no pages sends nothing and reports false.
  if (document_.pages.isEmpty()) return false;
  JobOptions options;
  // At least one copy is asked for. A dropped job returns false; any other error propagates to the
  // caller.
  options.copies = std::max(1, printerSettings.copies);
  options.useCustomBin = printerSettings.useCustomBinCode;
  options.customBin = printerSettings.customBinCode;
  options.continuesOutput = printerSettings.continuesOutput;
  try {
    output.print(document_, options);
  } catch (const JobDropped&) {
    return false;
  }
  return true;
}

bool Report::print() {
  PrinterList& list = printers();
  // A non-negative printerIndex in the settings overrides the list's selection. Either index
  // outside the list throws through at.
  const int index = printerSettings.printerIndex >= 0 ? printerSettings.printerIndex : list.printerIndex();
  return print(list.at(index));
}

}  // namespace report
