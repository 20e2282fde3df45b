#include "platform/ui/shell.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace ui {
namespace {

std::function<bool(const QString&)>& shellHandler() {
  static std::function<bool(const QString&)> handler;
  return handler;
}

QUrl urlOf(const QString& fileOrUrl) {
  return QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
}

// Openers still running. Never freed: an opener outlives the program when it must (deleting its
// QProcess would kill it), and stays reachable meanwhile.
QSet<QProcess*>& runningOpeners() {
  static auto* running = new QSet<QProcess*>;
  return *running;
}

}  // namespace

bool shellOpen(const QString& fileOrUrl) {
  if (shellHandler()) return shellHandler()(fileOrUrl);
  return QDesktopServices::openUrl(urlOf(fileOrUrl));
}

bool shellOpenWatched(const QString& fileOrUrl, std::function<void()> failed, int failsWithinMs) {
  if (shellHandler()) return shellHandler()(fileOrUrl);
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;

  auto* process = new QProcess;
  runningOpeners().insert(process);
  // Nothing of the opener or what it starts depends on us: its output goes where ours goes, and
  // it reads nothing from us.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  const auto ended = [process, failed = std::move(failed)](bool failure) {
    runningOpeners().remove(process);
    process->deleteLater();
    if (failure && failed) failed();
  };
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(process, &QProcess::finished, process, [=](int code, QProcess::ExitStatus status) {
    // Ended by a signal (a browser closed that way) is no failure to open.
    ended(status == QProcess::NormalExit && code != 0 && !started->hasExpired(failsWithinMs));
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [=](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) ended(true);
  });
  process->start(opener, {QString::fromUtf8(urlOf(fileOrUrl).toEncoded())});
  return true;
}

void setShellOpenHandlerForTesting(std::function<bool(const QString&)> handler) { shellHandler() = std::move(handler); }

}  // namespace ui
