#pragma once
// A laid-out report: pages of drawing operations in hundredths of a millimetre from the paper's
// top-left corner. Every output draws the same document.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/report/geometry.h"

namespace report {

enum class Orientation { Portrait, Landscape };

struct DrawOp {
  enum class Kind { Text, Line, Rectangle, Image };
  Kind kind = Kind::Text;
  QString item;       // name of the item that drew it
  Rect rect;          // Text and Image: the clip box; Rectangle: the outline; Line: from (x, y) to (x + w, y + h)
  QStringList lines;  // Text: one entry per printed line, top down
  Font font;
  Align align = Align::Left;
  int lineHeight = 0;  // Text: distance between baselines
  int ascent = 0;      // Text: from a line's top to its baseline
  int penWidth = 0;    // Line and Rectangle; 0: a hairline, the thinnest line the output draws
  QImage image;        // Image, drawn at its natural size from the box's top-left corner
  int imageWidth = 0;
  int imageHeight = 0;

  QString text() const { return lines.join(u'\n'); }
};

struct Page {
  QList<DrawOp> ops;

  // The first text whose lines joined by blanks or newlines equal text; nullptr when none.
  const DrawOp* findText(const QString& text) const;
  // The ops an item drew on this page.
  QList<const DrawOp*> byItem(const QString& item) const;
  QStringList texts() const;
};

struct Document {
  QString title;  // the print job's name
  Orientation orientation = Orientation::Portrait;
  int paperWidth = mm(210);  // as it lies, landscape swapped
  int paperHeight = mm(297);
  QList<Page> pages;
};

// What a job carries besides its pages.
struct JobOptions {
  int copies = 1;
  bool useCustomBin = false;
  int customBin = 0;  // the Windows paper bin number (7 = automatic)
  // The job goes on with the output of the job before it on the same printer (a voucher's detail
  // pages after its summary page): an output that asks for its file does not ask again.
  bool continuesOutput = false;
};

}  // namespace report
