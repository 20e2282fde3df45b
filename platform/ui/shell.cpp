#include "platform/ui/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ui {
namespace {

std::function<bool(const QString&)>& shellHandler() {
  static std::function<bool(const QString&)> handler;
  return handler;
}

}  // namespace

bool shellOpen(const QString& fileOrUrl) {
  if (shellHandler()) return shellHandler()(fileOrUrl);
  const QUrl url = QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
  return QDesktopServices::openUrl(url);
}

void setShellOpenHandlerForTesting(std::function<bool(const QString&)> handler) { shellHandler() = std::move(handler); }

}  // namespace ui
