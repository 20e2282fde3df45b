#pragma once
// The one way into a program's help: its Help menu, F1, help buttons and context numbers.
// The help file is a folder of HTML pages under the file name the program has always used
// ("DEVARED.CHM", "TLBackup.chm"): "index.html" is the contents, "kontekst<N>.html" the page of
// context number N. A real file of that name is opened as it is.
#include <QString>

class QWidget;

namespace ui {

// The help file the program ships beside itself; set once at start-up.
void setHelpFile(const QString& file);
QString helpFile();

// The page that context number N (0: the contents) opens in the given help file.
QString helpPage(const QString& file, int context);

// Opens the contents (context 0) or the page of a context number through the desktop; a context
// without a page of its own opens the contents. Where the desktop cannot show the page, it opens
// in a help window of the program's own, also when the desktop's opener says so only after this
// has returned. Throws std::runtime_error naming the file when the help is missing, or when the
// desktop cannot open a help file that is not one of our pages (said later in the application's
// error dialog, when the opener says it later).
void openHelp(int context = 0);

// Opens the page of the window's "helpContext" property (the nearest parent's that has one).
void openHelpFor(const QWidget* window);

}  // namespace ui
