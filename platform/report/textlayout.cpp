#include "platform/report/textlayout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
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

QFontMetricsF metricsFor(const Font& font) { return QFontMetricsF(qtFont(font), measuringDevice()); }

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

int textWidth(const Font& font, const QString& text) {
  if (text.isEmpty()) return 0;
  return toHundredths(metricsFor(font).horizontalAdvance(text));
}

QStringList layoutLines(const Font& font, const QString& text, bool wrap, int width) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  const QStringList paragraphs = normalized.split(u'\n');
  if (!wrap) return paragraphs;

  const QFontMetricsF m = metricsFor(font);
  const auto fits = [&](const QString& s) { return toHundredths(m.horizontalAdvance(s)) <= width; };
  QStringList out;
  for (const QString& paragraph : paragraphs) {
    const QStringList words = paragraph.split(u' ');
    QString line;
    for (QString word : words) {
      const QString candidate = line.isEmpty() ? word : line + u' ' + word;
      if (fits(candidate)) {
        line = candidate;
        continue;
      }
      if (!line.isEmpty()) out.append(line);
      line.clear();
      // A word wider than the column is broken between characters.
      while (!word.isEmpty() && !fits(word)) {
        qsizetype n = 1;
        while (n < word.size() && fits(word.left(n + 1))) ++n;
        out.append(word.left(n));
        word = word.mid(n);
      }
      line = word;
    }
    out.append(line);
  }
  return out;
}

}  // namespace report
