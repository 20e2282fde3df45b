#pragma once
// The shell's "open": a file or an address handed to the desktop.
#include <QString>
#include <functional>

namespace ui {

// Opens a file or an address with the desktop's handler; false when it cannot.
bool shellOpen(const QString& fileOrUrl);

// How long after its start an opener that ends with a failure status counts as having shown
// nothing. Later, it ran what it opened in the foreground (a browser without a desktop session
// runs until it is closed), and its status says nothing about the opening.
inline constexpr int kOpenerFailsWithinMs = 10000;

// Hands a file or an address to the desktop's opener (xdg-open) and returns at once; false when
// there is no opener. The opener is watched: `failed` runs later, on this thread, when it cannot
// start, or ends with a failure status within `failsWithinMs` (3: it found no handler). Qt's own
// open reports success as soon as xdg-open has started. An opener still running is never waited
// for, nor ended when the program ends.
bool shellOpenWatched(const QString& fileOrUrl, std::function<void()> failed, int failsWithinMs = kOpenerFailsWithinMs);

// Tests replace the handler of both opens; it answers at once, and `failed` never runs.
void setShellOpenHandlerForTesting(std::function<bool(const QString&)> handler);

}  // namespace ui
