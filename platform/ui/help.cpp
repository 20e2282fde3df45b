#include "platform/ui/help.h"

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

void openHelp(int context) {
  (void)context;
  const QString path = helpFile();
  if (path.isEmpty() || !QFileInfo(path).exists())
    throw std::runtime_error(QStringLiteral("Finner ikke hjelpefilen %1.").arg(path).toStdString());
  if (!machine::shellOpen(path))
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
