#include "platform/report/textlayout.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QThread>
#include <cmath>

namespace report {
namespace {

// A paint device at the layout resolution, so metrics match the PDF.
const QPaintDevice* measuringDevice() {
  static QImage image = [] {
    QImage img(1, 1, QImage::Format_ARGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(kLayoutDpi / 0.0254));
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    return img;
  }();
  return &image;
}

int toHundredths(qreal pixels) { return static_cast<int>(std::ceil(pixels * 2540.0 / kLayoutDpi - 1e-9)); }

QFontMetricsF setUp(const Font& font) { return QFontMetricsF(qtFont(font), measuringDevice()); }

// Setting a font up costs about as much as measuring a text in it, and a report measures every
// item of every row in one of a few fonts: the program's thread keeps the fonts it used last set
// up (Qt's fonts belong to the thread that sets them up). Never freed, so that nothing of Qt's
// font setup is torn down after the application at exit.
QFontMetricsF metricsFor(const Font& font) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return setUp(font);
  struct Kept {
    Font font;
    QFontMetricsF metrics;
  };
  static auto* kept = new QList<Kept>;
  for (qsizetype i = kept->size() - 1; i >= 0; --i) {
    if ((*kept)[i].font == font) {
      kept->move(i, kept->size() - 1);
      return kept->back().metrics;
    }
  }
  if (kept->size() >= 32) kept->removeFirst();
  kept->append({font, setUp(font)});
  return kept->back().metrics;
}

}  // namespace

QFont qtFont(const Font& font) {
  QString family = font.family;
  if (family.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0) {
    static const bool liberation = QFontDatabase::families().contains(QStringLiteral("Liberation Sans"));
    if (liberation) family = QStringLiteral("Liberation Sans");
  }
  QFont f(family);
  f.setPointSizeF(font.size > 0 ? font.size : 10);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

FontMetrics fontMetrics(const Font& font) {
  const QFontMetricsF m = metricsFor(font);
  return FontMetrics{toHundredths(m.ascent()), toHundredths(m.height())};
}

int textWidth(const Font& font, const QString& text) { return TextWidths(font).of(text); }

TextWidths::TextWidths(const Font& font) : metrics_(metricsFor(font)) {}

int TextWidths::of(const QString& text) const {
  if (text.isEmpty()) return 0;
  return toHundredths(metrics_.horizontalAdvance(text));
}

QList<LineSpan> lineSpans(const Font& font, const QString& text, bool wrap, int width) {
  const QFontMetricsF m = metricsFor(font);
  const auto fits = [&](qsizetype start, qsizetype length) {
    return toHundredths(m.horizontalAdvance(text.mid(start, length))) <= width;
  };
  QList<LineSpan> out;
  qsizetype from = 0;
  for (;;) {
    // A paragraph ends at "\r\n", "\r" or "\n".
    qsizetype end = from;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
    if (!wrap) {
      out.append({from, end - from});
    } else {
      // Greedy: words separated by one blank each, so a line is always one piece of the text.
      qsizetype lineStart = from, lineLength = 0;
      for (qsizetype word = from; word <= end;) {
        qsizetype wordEnd = word;
        while (wordEnd < end && text[wordEnd] != u' ') ++wordEnd;
        qsizetype ws = word, wl = wordEnd - word;
        const qsizetype candidateStart = lineLength == 0 ? ws : lineStart;
        const qsizetype candidateLength = ws + wl - candidateStart;
        if (fits(candidateStart, candidateLength)) {
          lineStart = candidateStart;
          lineLength = candidateLength;
        } else {
          if (lineLength > 0) out.append({lineStart, lineLength});
          // A word wider than the column is broken between characters.
          while (wl > 0 && !fits(ws, wl)) {
            qsizetype n = 1;
            while (n < wl && fits(ws, n + 1)) ++n;
            out.append({ws, n});
            ws += n;
            wl -= n;
          }
          lineStart = ws;
          lineLength = wl;
        }
        word = wordEnd + 1;
      }
      out.append({lineStart, lineLength});
    }
    if (end >= text.size()) break;
    from = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
  }
  return out;
}

QStringList layoutLines(const Font& font, const QString& text, bool wrap, int width) {
  QStringList out;
  for (const LineSpan& span : lineSpans(font, text, wrap, width)) out.append(text.mid(span.start, span.length));
  return out;
}

}  // namespace report
