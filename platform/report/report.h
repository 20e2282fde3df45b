#pragma once
// A banded report laid out in hundredths of a millimetre. Forms are written as code: create the
// bands and items from their tables, then change any property at run time (items and bands are
// found by name).
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/report/document.h"
#include "platform/report/geometry.h"
#include "platform/report/rowsource.h"

namespace report {

class OutputSink;
class Report;

struct Frame {
  bool top = false, bottom = false, left = false, right = false;
  int width = mm(0.26);
  static Frame all() { return Frame{true, true, true, true}; }
};

// Everything an item needs while it is laid out.
struct LayoutContext {
  int page = 1;
  QDateTime printed;  // when the run started
};

class Item {
 public:
  Item(QString name, Rect rect) : name(std::move(name)), rect(rect) {}
  virtual ~Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  QString name;
  Rect rect;  // from the band's top-left corner
  bool visible = true;
  Frame frame;
};

// Labels, data texts, memos and system data share the text layout.
class TextItem : public Item {
 public:
  using Item::Item;
  // The text as it prints.
  virtual QString text(const LayoutContext& context) const = 0;

  Font font;
  Align align = Align::Left;
  bool autoSize = false;  // width from the text, keeping the left, right or centre per alignment
  bool wordWrap = false;
  bool stretch = false;  // grows downwards to hold all its lines (the band grows with it)
  int maxLines = 0;      // prints at most this many of its lines; 0 all
  // A line wider than the box prints in the largest smaller size that fits it, on the baseline of
  // the design size (a number cut at its box would print as another number). Not with wordWrap.
  bool shrinkToFit = false;
};

class Label : public TextItem {
 public:
  Label(QString name, Rect rect, QString caption) : TextItem(std::move(name), rect), caption(std::move(caption)) {}
  QString text(const LayoutContext&) const override { return caption; }
  QString caption;
};

// A field of a row source, shown with the field's display text or with its own pattern.
class DataText : public TextItem {
 public:
  DataText(QString name, Rect rect, RowSource* source, QString field)
      : TextItem(std::move(name), rect), source(source), field(std::move(field)) {}
  QString text(const LayoutContext&) const override;
  RowSource* source;
  QString field;
  QString format;  // a display pattern for numbers ("### ### ##0.00"); empty: the source's text
};

// Lines of text that wrap and stretch.
class Memo : public TextItem {
 public:
  Memo(QString name, Rect rect) : TextItem(std::move(name), rect) { wordWrap = stretch = true; }
  QString text(const LayoutContext&) const override { return lines.join(u'\n'); }
  QStringList lines;
};

class SysData : public TextItem {
 public:
  enum class Kind { PageNumber, Date, Time, DateTime };
  SysData(QString name, Rect rect, Kind kind) : TextItem(std::move(name), rect), kind(kind) {}
  QString text(const LayoutContext& context) const override;
  Kind kind;
  QString prefix;  // printed before the value
};

// A picture in a box: natural size from the box's top-left corner, clipped, never stretched.
class Image : public Item {
 public:
  using Item::Item;
  QImage image;
  // When set, the picture comes from this field (image bytes or a QImage).
  RowSource* source = nullptr;
  QString field;
};

class Shape : public Item {
 public:
  enum class Kind { Rectangle, HorizontalLine, VerticalLine };
  Shape(QString name, Rect rect, Kind kind) : Item(std::move(name), rect), kind(kind) {}
  Kind kind;
  int penWidth = mm(0.26);
};

enum class BandType { PageHeader, Title, Detail, SubDetail, GroupFooter, Summary, PageFooter, Child };

class Band {
 public:
  Band(Report& report, BandType type, QString name, int height)
      : type(type), name(std::move(name)), height(height), report_(report) {}
  Band(const Band&) = delete;
  Band& operator=(const Band&) = delete;

  BandType type;
  QString name;
  int height;                       // design height; stretching items add to it
  bool enabled = true;              // a disabled band prints neither itself nor its children
  RowSource* dataSource = nullptr;  // sub-detail: one print per row
  // Before each print of the band (per row for details); clearing print skips it and its children.
  std::function<void(bool& print)> beforePrint;

  Label& addLabel(const QString& name, const Rect& rect, const QString& caption);
  DataText& addDataText(const QString& name, const Rect& rect, RowSource* source, const QString& field);
  Memo& addMemo(const QString& name, const Rect& rect);
  SysData& addSysData(const QString& name, const Rect& rect, SysData::Kind kind);
  Image& addImage(const QString& name, const Rect& rect);
  Shape& addShape(const QString& name, const Rect& rect, Shape::Kind kind);

  // The next band of this band's chain, printed right after it.
  Band& addChild(const QString& name, int height);
  Band* child() const { return child_; }
  // Sub-detail: the band printed after its rows (also when there are none).
  Band& addGroupFooter(const QString& name, int height);
  Band* groupFooter() const { return footer_; }

  const std::vector<std::unique_ptr<Item>>& items() const { return items_; }

 private:
  template <typename T, typename... Args>
  T& add(Args&&... args);

  Report& report_;
  std::vector<std::unique_ptr<Item>> items_;
  Band* child_ = nullptr;
  Band* footer_ = nullptr;
};

// How the job goes out (the forms set these before Print).
struct PrinterSettings {
  int customBinCode = 0;
  bool useCustomBinCode = false;
  int copies = 1;
  int printerIndex = -1;         // in the printer list; -1: the printer list's selected printer
  bool continuesOutput = false;  // see JobOptions
};

class Report {
 public:
  explicit Report(QString name = QStringLiteral("QuickRep1"));
  virtual ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  QString name;
  QString title;  // the print job's name
  Orientation orientation = Orientation::Portrait;
  int marginLeft = mm(10), marginTop = mm(10), marginRight = mm(10), marginBottom = mm(10);
  bool printIfEmpty = true;         // with a data source and no rows: print the other bands all the same
  bool firstPageHeader = true;      // the page header also on the first page
  bool lastPageFooter = true;       // the page footer also on the last page
  RowSource* dataSource = nullptr;  // the detail band prints once per row; without, once
  PrinterSettings printerSettings;

  std::function<void()> beforePrint;      // at the start of every layout run
  std::function<void()> afterPrint;       // at the end of every layout run
  std::function<void(int page)> endPage;  // after each page

  void setMargins(int all) { marginLeft = marginTop = marginRight = marginBottom = all; }

  // A band of the report; for Child use Band::addChild, for GroupFooter Band::addGroupFooter.
  Band& addBand(BandType type, const QString& name, int height);
  Band& addSubDetail(const QString& name, int height, RowSource* source);

  // By name (without regard to case); ReportError when missing or of another kind.
  Item& item(const QString& name) const;
  template <typename T>
  T& find(const QString& name) const;
  Item* findItem(const QString& name) const;
  Band& band(const QString& name) const;

  // Lays the report out and gives the number of pages.
  int prepare();
  int pageCount() const { return static_cast<int>(document_.pages.size()); }
  // The latest layout.
  const Document& document() const { return document_; }

  // Lays out again and sends one job to the printer of printerSettings.printerIndex. False when
  // no job went out: no pages, or the output dropped it (the user cancelled its save dialog).
  bool print();
  // Lays out again and sends one job to this output; false as above.
  bool print(OutputSink& output);

  // Used by Band while it gets items: every name once per report.
  void claimName(const QString& name);

 private:
  friend class Band;
  void layout();

  std::vector<std::unique_ptr<Band>> bands_;
  QStringList names_;
  Document document_;
};

template <typename T>
T& Report::find(const QString& name) const {
  Item& found = item(name);
  if (auto* typed = dynamic_cast<T*>(&found)) return *typed;
  throw ReportError(QStringLiteral("Elementet «%1» er av en annen type").arg(name));
}

}  // namespace report
