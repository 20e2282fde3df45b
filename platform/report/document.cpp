/*
 * Searches and lists a page's drawing operations in drawing order. findText accepts a text op
 * whose lines equal the wanted text when joined either by newlines or by blanks.
 */
#include "platform/report/document.h"

namespace report {

const DrawOp* Page::findText(const QString& text) const {
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::Text && (op.text() == text || op.lines.join(u' ') == text)) return &op;
  return nullptr;
}

QList<const DrawOp*> Page::byItem(const QString& item) const {
  QList<const DrawOp*> out;
  for (const DrawOp& op : ops)
    if (op.item == item) out.append(&op);
  return out;
}

QStringList Page::texts() const {
  QStringList out;
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::Text) out.append(op.text());
  return out;
}

}  // namespace report
