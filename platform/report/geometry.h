#pragma once
// Report geometry in whole hundredths of a millimetre: integer sums never drift, so a band that
// fits with 0.01 mm to spare fits on every run.
#include <QString>
#include <cmath>
#include <stdexcept>

namespace report {

// Hundredths of a millimetre from millimetres (nearest).
constexpr int mm(double millimetres) {
  return static_cast<int>(millimetres >= 0 ? millimetres * 100.0 + 0.5 : millimetres * 100.0 - 0.5);
}
inline double toMm(int hundredths) { return hundredths / 100.0; }

struct Rect {
  int x = 0;  // left, from the band's (or page's) left edge
  int y = 0;  // top, from the band's (or page's) top edge
  int w = 0;
  int h = 0;

  int right() const { return x + w; }
  int bottom() const { return y + h; }
  bool operator==(const Rect&) const = default;
};

// A rectangle given in millimetres, as the forms' tables give them.
constexpr Rect mmRect(double x, double y, double w, double h) { return Rect{mm(x), mm(y), mm(w), mm(h)}; }

enum class Align { Left, Right, Center };

struct Font {
  QString family = QStringLiteral("Arial");
  double size = 10;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const Font&) const = default;
};

// A failure of the report engine or an output; the message is for the user.
class ReportError : public std::runtime_error {
 public:
  explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace report
