#pragma once
// Small widget helpers for windows built in code.
#include <QFont>
#include <QLabel>

namespace ui {

// A label child with an object name, so tests and the window find it by name.
inline QLabel* namedLabel(QWidget* parent, const char* name, const QString& text, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

}  // namespace ui
