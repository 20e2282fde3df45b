/*
 * Keeps two process-wide settings in function-local statics: the installed dialog service, with a
 * Qt service built on first use as fallback, and the message-box title. Also turns file names and
 * filter strings written the windows' way into what Qt's file dialogs take.
 */
#include "platform/ui/dialogs.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/machine/paths.h"
#include "platform/ui/qt_dialogs.h"

namespace ui {
namespace {

DialogService*& installed() {
  static DialogService* service = nullptr;
  return service;
}

}  // namespace

DialogService& dialogs() {
  if (installed()) return *installed();
  static QtDialogService qtService;
  return qtService;
}

void setDialogs(DialogService* service) { installed() = service; }

QString withDefaultExtension(const QString& fileName, const QString& defaultExt) {
  // An empty name or extension leaves the name unchanged.
  if (fileName.isEmpty() || defaultExt.isEmpty()) return fileName;
  if (!machine::extractFileExt(fileName).isEmpty()) return fileName;
  return fileName + "." + defaultExt;
}

QStringList qtFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList out;
  // Labels and masks come in pairs; a last part without its mask is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // Qt reads the patterns from the label's trailing parentheses, so they must be the masks
    // themselves, blank-separated, whatever the label showed ("*.ttb, *.tkb").
    QString label = parts[i].trimmed();
    // E.g. "Tekster (*.ttb, *.tkb)|*.ttb;*.tkb" becomes "Tekster (*.ttb *.tkb)".
    if (label.endsWith(u')') && label.contains(u'(')) label = label.left(label.lastIndexOf(u'(')).trimmed();
    const QString masks = QString(parts[i + 1]).replace(u';', u' ').simplified();
    out.append(label + " (" + masks + ")");
  }
  return out;
}

namespace {
QString& title() {
  static QString text;
  return text;
}
}  // namespace

void setApplicationTitle(const QString& text) { title() = text; }

QString applicationTitle() { return title().isEmpty() ? QCoreApplication::applicationName() : title(); }

}  // namespace ui
