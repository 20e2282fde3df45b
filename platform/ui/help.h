#pragma once
// The one way into a program's help: its Help menu, F1, help buttons and context numbers.
#include <QString>

class QWidget;

namespace ui {

// The help file the program ships beside itself; set once at start-up.
void setHelpFile(const QString& file);
QString helpFile();

// Opens the contents (context 0) or the page of a context number through the desktop.
// Throws std::runtime_error naming the file when the help is missing or cannot be opened.
void openHelp(int context = 0);

// Opens the page of the window's "helpContext" property (the nearest parent's that has one).
void openHelpFor(const QWidget* window);

}  // namespace ui
