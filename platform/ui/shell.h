#pragma once
// The shell's "open": a file or an address handed to the desktop.
#include <QString>
#include <functional>

namespace ui {

// Opens a file or an address with the desktop's handler; false when it cannot.
bool shellOpen(const QString& fileOrUrl);
// Tests replace the handler.
void setShellOpenHandlerForTesting(std::function<bool(const QString&)> handler);

}  // namespace ui
