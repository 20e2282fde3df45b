#pragma once
// Where a new window or dialog stands: above the window the user is working in and above the
// program's stay-on-top windows, whoever owns it. A modal window behind a stay-on-top one would
// leave the program looking frozen: the window in front takes no clicks while the modal one runs.
class QWidget;

namespace ui {

// The window a new one opens over: the active window; while there is none (a dialog has just
// closed and the window system has not handed the activation back yet), the visible window that
// was active last; else the modal window in front. Null when the program shows no window.
QWidget* activeTopWindow();

// Called before a window is shown: it stands over activeTopWindow() (its owner, which frees it,
// stays as it is) and, while another window of the program stays on top, stays on top too.
void placeAbove(QWidget* window);

}  // namespace ui
