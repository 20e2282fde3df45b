#include "platform/ui/help.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <QWidget>
#include <stdexcept>

#include "platform/machine/system.h"

namespace ui {
namespace {
QString& file() {
  static QString value;
  return value;
}
}  // namespace

void setHelpFile(const QString& path) { file() = path; }
QString helpFile() { return file(); }

QString helpPage(const QString& helpFile, int context) {
  const QFileInfo info(helpFile);
  if (!info.isDir()) return helpFile;
  const QDir folder(info.absoluteFilePath());
  if (context > 0) {
    const QString page = folder.filePath(QStringLiteral("kontekst%1.html").arg(context));
    if (QFileInfo(page).isFile()) return page;
  }
  return folder.filePath(QStringLiteral("index.html"));
}

void openHelp(int context) {
  const QString path = helpFile();
  const QString page = path.isEmpty() ? QString() : helpPage(path, context);
  if (page.isEmpty() || !QFileInfo(page).isFile())
    throw std::runtime_error(QStringLiteral("Finner ikke hjelpefilen %1.").arg(path).toStdString());
  if (!machine::shellOpen(page))
    throw std::runtime_error(QStringLiteral("Kan ikke åpne hjelpefilen %1.").arg(path).toStdString());
}

void openHelpFor(const QWidget* window) {
  for (const QWidget* w = window; w; w = w->parentWidget()) {
    const QVariant context = w->property("helpContext");
    if (context.isValid()) return openHelp(context.toInt());
  }
  openHelp(0);
}

}  // namespace ui
