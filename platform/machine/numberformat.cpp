#include "platform/machine/numberformat.h"

#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace machine {
namespace {

constexpr QChar kDecimal = u',';
constexpr QChar kThousands = u' ';

// The value's decimal digits with 15 significant digits: digits and the position of the point.
struct Decimal {
  QByteArray digits;  // without leading zeros; empty for zero
  int pointPos = 0;   // digits before the decimal point (may be <= 0)
  bool negative = false;
};

Decimal toDecimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));  // d.dddddddddddddde±xx
  const QByteArray text(buf);
  const qsizetype e = text.indexOf('e');
  QByteArray mantissa = text.left(e);
  mantissa.remove(1, 1);  // drop the point
  const int exponent = text.mid(e + 1).toInt();
  while (mantissa.endsWith('0')) mantissa.chop(1);
  if (mantissa.isEmpty() || mantissa == "0") return Decimal{{}, 0, d.negative};
  d.digits = mantissa;
  d.pointPos = exponent + 1;
  return d;
}

// Rounds to `decimals` places, half away from zero.
void roundTo(Decimal& d, int decimals) {
  const int keep = d.pointPos + decimals;
  if (keep >= d.digits.size()) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[keep] >= '5';
  d.digits.truncate(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0)
      d.digits[i] = static_cast<char>(d.digits[i] + 1);
    else {
      d.digits.prepend('1');
      ++d.pointPos;
    }
  }
  while (d.digits.endsWith('0')) d.digits.chop(1);
  if (d.digits.isEmpty()) d.pointPos = 0;
}

// Digit at position p where p = 0 is the first digit before the point, 1 the next to the left,
// -1 the first after the point.
char digitAt(const Decimal& d, int p) {
  const int index = d.pointPos - 1 - p;
  if (index < 0 || index >= d.digits.size()) return '0';
  return d.digits[index];
}

}  // namespace

QString formatFloat(const QString& pattern, double value) {
  QString section = pattern;
  if (!std::isfinite(value)) return floatToStr(value);
  const qsizetype point = section.indexOf(u'.');
  const QString intPart = point < 0 ? section : section.left(point);
  const QString fracPart = point < 0 ? QString() : section.mid(point + 1);
  const bool grouping = intPart.contains(u',');
  int decimals = 0, minFrac = 0;
  for (QChar c : fracPart)
    if (c == u'0' || c == u'#') {
      ++decimals;
      if (c == u'0') minFrac = decimals;
    }

  Decimal d = toDecimal(value);
  roundTo(d, decimals);
  const bool negative = d.negative && !d.digits.isEmpty();
  const int intDigits = std::max(d.pointPos, 0);

  // Integer part: walk the pattern from the right, one digit per placeholder.
  QString placeholders;
  for (QChar c : intPart)
    if (c == u'0' || c == u'#') placeholders.append(c);
  const int slotCount = static_cast<int>(placeholders.size());
  const int firstZero = static_cast<int>(placeholders.indexOf(u'0'));
  const int minDigits = firstZero < 0 ? 0 : slotCount - firstZero;
  const int shown = std::max(intDigits, minDigits);

  QString prefix;  // literals in front of every placeholder ("kr ")
  QString out;
  int p = shown - 1;  // next digit position to write, counting from the point leftwards
  bool started = false;
  auto putDigit = [&](int pos) {
    if (grouping && started && (pos + 1) % 3 == 0) out.append(kThousands);
    out.append(QChar::fromLatin1(digitAt(d, pos)));
    started = true;
  };
  int slot = 0;
  for (QChar c : intPart) {
    if (c == u'0' || c == u'#') {
      const int slotPos = slotCount - 1 - slot;  // the position this placeholder stands for
      ++slot;
      if (slot == 1) {
        // Digits beyond the pattern's width go in front of the first placeholder.
        while (p > slotPos) putDigit(p--);
      }
      if (slotPos <= p) putDigit(p--);
    } else if (c != u',' && started) {
      out.append(c);
    } else if (c != u',' && slot == 0) {
      prefix.append(c);
    }
  }
  while (p >= 0) putDigit(p--);

  // Fraction: '0' always, '#' while significant digits remain.
  QString frac;
  for (int i = 0; i < decimals; ++i) frac.append(QChar::fromLatin1(digitAt(d, -1 - i)));
  while (frac.size() > minFrac && frac.endsWith(u'0')) frac.chop(1);
  if (!frac.isEmpty()) out += kDecimal + frac;
  // Literals after the fraction placeholders (e.g. " kr").
  if (point >= 0) {
    QString tail = fracPart;
    while (!tail.isEmpty() && (tail.front() == u'0' || tail.front() == u'#')) tail.remove(0, 1);
    out += tail;
  }
  if (out.isEmpty()) out = QStringLiteral("0");
  return prefix + (negative ? QStringLiteral("-") + out : out);
}

QString floatToStr(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  const Decimal d = toDecimal(value);
  if (d.digits.isEmpty()) return QStringLiteral("0");
  const QString sign = d.negative ? QStringLiteral("-") : QString();
  const QString digits = QString::fromLatin1(d.digits);
  if (d.pointPos > 15 || d.pointPos < -4) {
    QString mantissa = digits.left(1);
    if (digits.size() > 1) mantissa += kDecimal + digits.mid(1);
    return sign + mantissa + "E" + QString::number(d.pointPos - 1);
  }
  if (d.pointPos <= 0) return sign + "0" + kDecimal + QString(-d.pointPos, u'0') + digits;
  if (digits.size() <= d.pointPos) return sign + digits + QString(d.pointPos - digits.size(), u'0');
  return sign + digits.left(d.pointPos) + kDecimal + digits.mid(d.pointPos);
}

namespace {
// The text of a number in the C form ("." as the point), "" when the text is not a number:
// [+-]digits[,digits][e[+-]digits] with a digit before or after the comma. Checked by hand, not
// by a pattern: imports read every line's numbers through here.
QByteArray numberText(const QString& text) {
  const QStringView t = QStringView(text).trimmed();
  const qsizetype n = t.size();
  qsizetype i = 0;
  const auto digits = [&] {
    const qsizetype from = i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') ++i;
    return i - from;
  };
  if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
  qsizetype mantissa = digits();
  if (i < n && t[i] == kDecimal) {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return {};
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    if (digits() == 0) return {};
  }
  if (i != n) return {};
  QByteArray out(n, Qt::Uninitialized);
  for (qsizetype k = 0; k < n; ++k) out[k] = t[k] == kDecimal ? '.' : char(t[k].unicode());
  return out;
}
}  // namespace

bool tryStrToFloat(const QString& text, double& value) {
  const QByteArray t = numberText(text);
  if (t.isEmpty()) return false;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (ok) value = v;
  return ok;
}

bool tryStrToExtended(const QString& text, long double& value) {
  const QByteArray t = numberText(text);
  if (t.isEmpty()) return false;
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  errno = 0;
  char* end = nullptr;
  const long double v = strtold_l(t.constData(), &end, c);
  if (end != t.constData() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

QString formatShortDate(const QDate& date) {
  return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString formatDate(const QString& pattern, const QDate& date) {
  if (!date.isValid()) return {};
  const QLocale locale;
  QString out;
  for (qsizetype i = 0; i < pattern.size();) {
    const QChar c = pattern[i];
    if (c == u'\'' || c == u'"') {
      const qsizetype end = pattern.indexOf(c, i + 1);
      out += pattern.mid(i + 1, (end < 0 ? pattern.size() : end) - i - 1);
      i = end < 0 ? pattern.size() : end + 1;
      continue;
    }
    const QChar lower = c.toLower();
    if (lower != u'd' && lower != u'm' && lower != u'y') {
      out += c;
      ++i;
      continue;
    }
    qsizetype n = 1;
    while (i + n < pattern.size() && pattern[i + n].toLower() == lower) ++n;
    i += n;
    if (lower == u'd') {
      if (n == 1)
        out += QString::number(date.day());
      else if (n == 2)
        out += QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
      else if (n == 3)
        out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
      else if (n == 4)
        out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
      else
        out += formatShortDate(date);
    } else if (lower == u'm') {
      if (n == 1)
        out += QString::number(date.month());
      else if (n == 2)
        out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
      else if (n == 3)
        out += locale.monthName(date.month(), QLocale::ShortFormat);
      else
        out += locale.monthName(date.month(), QLocale::LongFormat);
    } else {
      out +=
          n <= 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0')) : QString::number(date.year());
    }
  }
  return out;
}

QDate parseShortDate(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})\\s*$"));
  const auto m = form.match(text);
  if (!m.hasMatch()) return {};
  int year = m.captured(3).toInt();
  if (m.captured(3).size() == 2) year += year < 50 ? 2000 : 1900;  // the locale's two-digit window
  return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

}  // namespace machine
