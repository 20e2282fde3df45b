#pragma once
// Font metrics in hundredths of a millimetre, measured at the resolution the PDF is written in.
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include "platform/report/geometry.h"

namespace report {

// The resolution of measuring and of PDF output.
constexpr int kLayoutDpi = 1200;

// The Qt font for a report font; "Arial" becomes Liberation Sans, which has its metrics.
QFont qtFont(const Font& font);

struct FontMetrics {
  int ascent = 0;
  int lineHeight = 0;
};
FontMetrics fontMetrics(const Font& font);
int textWidth(const Font& font, const QString& text);
// The widths of many texts in one font, as textWidth gives them, without setting the font up for each.
class TextWidths {
 public:
  explicit TextWidths(const Font& font);
  int of(const QString& text) const;

 private:
  QFontMetricsF metrics_;
};

// Lines of text as printed: split at line breaks, and with wrap at blanks (a word wider than
// the width is broken between characters).
QStringList layoutLines(const Font& font, const QString& text, bool wrap, int width);
// The same lines as pieces of the text: where each starts and how long it is (a blank or a
// line break between two lines is in neither).
struct LineSpan {
  qsizetype start = 0;
  qsizetype length = 0;
};
QList<LineSpan> lineSpans(const Font& font, const QString& text, bool wrap, int width);

}  // namespace report
