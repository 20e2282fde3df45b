#include "platform/ui/fitted_label.h"

#include <QFontMetricsF>
#include <QLabel>

namespace ui {

void setTextShrunkToFit(QLabel* label, const QString& text) {
  // Kept on the label, so a short text after a long one goes back to the laid-out size.
  const char* const kOwnSize = "ownPointSize";
  if (!label->property(kOwnSize).isValid()) label->setProperty(kOwnSize, label->font().pointSizeF());
  QFont font = label->font();
  font.setPointSizeF(label->property(kOwnSize).toReal());
  const int width = label->contentsRect().width() - 2 * label->margin();
  while (font.pointSizeF() > 1 && QFontMetricsF(font).horizontalAdvance(text) > width)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  label->setFont(font);
  label->setText(text);
}

}  // namespace ui
