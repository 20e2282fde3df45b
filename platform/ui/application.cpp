#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/ui/dialogs.h"

namespace ui {

void setUpApplication(const QString& title) {
  setApplicationTitle(title);
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  loadQtTranslations();
}

bool loadQtTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Debian delivers Qt's Norwegian only as nynorsk: closer to bokmål than Qt's English.
  QStringList names;
  for (const QString& language : QLocale().uiLanguages()) names << QString(language).replace(u'-', u'_');
  if (QLocale().language() == QLocale::NorwegianBokmal) names << QStringLiteral("nb") << QStringLiteral("no")
                                                              << QStringLiteral("nn");
  for (const QString& name : std::as_const(names)) {
    // "qt_<language>" names the base, widgets and help catalogues of this version of Qt.
    auto* translator = new QTranslator(app);
    if (translator->load(QStringLiteral("qt_") + name, folder)) {
      QCoreApplication::installTranslator(translator);
      return true;
    }
    delete translator;
  }
  return false;
}

}  // namespace ui
