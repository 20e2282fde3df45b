#pragma once
// A line edit repaints its whole panel, background and antialiased frame, for every change of its
// text; on a page of many edits that is most of a move's paint. Edits given this style draw their
// panel once for each size, state and palette and copy it after.
#include <QList>

class QLineEdit;

namespace ui {

// The edits keep the application's style, their panels drawn from the cache.
void cachePanels(const QList<QLineEdit*>& edits);

}  // namespace ui
