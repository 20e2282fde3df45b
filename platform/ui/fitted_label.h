#pragma once
// Texts in boxes of a fixed picture (the invoice window's giro) that must show whole.
#include <QString>

class QLabel;

namespace ui {

// Shows the text in the label's own font size, or in the largest smaller one where it fits the
// label's width. The own size is the one the label had at the first call.
void setTextShrunkToFit(QLabel* label, const QString& text);

}  // namespace ui
