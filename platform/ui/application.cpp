/*
 * Prepares the Qt application before its first window. setUpApplication stores the message-box
 * title, makes Norwegian Bokmål in Norway the default locale and then loads Qt's own catalogue for
 * that locale. loadQtTranslations needs an existing application object and installs the first
 * catalogue it finds; when that is the nynorsk one under a Bokmål locale, it also installs a small
 * in-code translator after it, so its bokmål texts are asked first. provideRuntimeFolder and
 * noDisplay only read or set environment variables and are meant to run before the application
 * object exists.
 */
#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/ui/dialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace ui {

namespace {

// Debian's Qt catalogue is nynorsk; the texts a user meets most in Qt's own dialogs are given in
// bokmål here, ahead of it.
class BokmalOverlay : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // Reports itself as non-empty, since its texts live in code and no catalogue file is ever loaded
  // into it.
  bool isEmpty() const override { return false; }
  // Looks up by context and source text alone, so a plural or disambiguated text gets the same
  // translation; a null QString means no entry here, and Qt then asks the translators installed
  // before this one, the nynorsk catalogue among them.
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    // Built once, on the first lookup, and shared by every later call.
    static const QHash<QByteArray, QString> texts = {
        {"QPlatformTheme|Open", QStringLiteral("Åpne")},
        {"QPlatformTheme|Save", QStringLiteral("Lagre")},
        {"QPlatformTheme|Save All", QStringLiteral("Lagre alle")},
        {"QPlatformTheme|Close", QStringLiteral("Lukk")},
        {"QPlatformTheme|Cancel", QStringLiteral("Avbryt")},
        {"QPlatformTheme|Discard", QStringLiteral("Forkast")},
        {"QPlatformTheme|Help", QStringLiteral("Hjelp")},
        {"QPlatformTheme|Apply", QStringLiteral("Bruk")},
        {"QPlatformTheme|Reset", QStringLiteral("Tilbakestill")},
        {"QPlatformTheme|Restore Defaults", QStringLiteral("Gjenopprett standard")},
        {"QPlatformTheme|Abort", QStringLiteral("Avbryt")},
        {"QPlatformTheme|Retry", QStringLiteral("Prøv igjen")},
        {"QPlatformTheme|Ignore", QStringLiteral("Ignorer")},
        {"QPlatformTheme|Yes to &All", QStringLiteral("Ja til &alle")},
        {"QPlatformTheme|N&o to All", QStringLiteral("N&ei til alle")},
        {"QFileDialog|Look in:", QStringLiteral("Søk i:")},
        {"QFileDialog|File &name:", QStringLiteral("Fil&navn:")},
        {"QFileDialog|Files of type:", QStringLiteral("Filtype:")},
        {"QFileDialog|&Open", QStringLiteral("&Åpne")},
        {"QFileDialog|&Save", QStringLiteral("&Lagre")},
        {"QFileDialog|Open", QStringLiteral("Åpne")},
        {"QFileDialog|Save As", QStringLiteral("Lagre som")},
        {"QFileDialog|Directory:", QStringLiteral("Mappe:")},
        {"QFileDialog|&Choose", QStringLiteral("&Velg")},
        {"QFileDialog|Back", QStringLiteral("Tilbake")},
        {"QFileDialog|Forward", QStringLiteral("Fremover")},
        {"QFileDialog|Parent Directory", QStringLiteral("Overordnet mappe")},
        {"QFileDialog|Create New Folder", QStringLiteral("Lag ny mappe")},
        {"QFileDialog|New Folder", QStringLiteral("Ny mappe")},
        {"QFileDialog|List View", QStringLiteral("Listevisning")},
        {"QFileDialog|Detail View", QStringLiteral("Detaljvisning")},
        {"QFileDialog|All Files (*)", QStringLiteral("Alle filer (*)")},
        {"QFileDialog|%1 already exists.\nDo you want to replace it?",
         QStringLiteral("%1 finnes fra før.\nVil du erstatte den?")},
        {"QFileSystemModel|Name", QStringLiteral("Navn")},
        {"QFileSystemModel|Size", QStringLiteral("Størrelse")},
        {"QFileSystemModel|Type", QStringLiteral("Type")},
        {"QFileSystemModel|Date Modified", QStringLiteral("Endret")},
        {"QMessageBox|Show Details...", QStringLiteral("Vis detaljer ...")},
        {"QMessageBox|Hide Details...", QStringLiteral("Skjul detaljer ...")},
        {"QLineEdit|&Undo", QStringLiteral("&Angre")},
        {"QLineEdit|&Redo", QStringLiteral("&Gjør om")},
        {"QLineEdit|Cu&t", QStringLiteral("Klipp &ut")},
        {"QLineEdit|&Copy", QStringLiteral("&Kopier")},
        {"QLineEdit|&Paste", QStringLiteral("&Lim inn")},
        {"QLineEdit|Delete", QStringLiteral("Slett")},
        {"QLineEdit|Select All", QStringLiteral("Merk alt")},
        {"QWidgetTextControl|&Undo", QStringLiteral("&Angre")},
        {"QWidgetTextControl|&Redo", QStringLiteral("&Gjør om")},
        {"QWidgetTextControl|Cu&t", QStringLiteral("Klipp &ut")},
        {"QWidgetTextControl|&Copy", QStringLiteral("&Kopier")},
        {"QWidgetTextControl|&Paste", QStringLiteral("&Lim inn")},
        {"QWidgetTextControl|Delete", QStringLiteral("Slett")},
        {"QWidgetTextControl|Select All", QStringLiteral("Merk alt")},
    };
    // The key joins context and source with a bar, e.g. context "QFileDialog" and source "Back"
    // give "QFileDialog|Back".
    const auto found = texts.constFind(QByteArray(context) + '|' + source);
    return found == texts.constEnd() ? QString() : *found;
  }
};

}  // namespace

// The locale must be the default before loadQtTranslations, which picks its catalogue names from
// QLocale().
void setUpApplication(const QString& title) {
  setApplicationTitle(title);
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  loadQtTranslations();
}

bool loadQtTranslations() {
  auto* app = QCoreApplication::instance();
  // Without an application object there is nothing to install a translator into.
  if (!app) return false;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Debian delivers Qt's Norwegian only as nynorsk: closer to bokmål than Qt's English.
  QStringList names;
  // Catalogue files use underscores, so a UI language of "nb-NO" is tried as "qt_nb_NO".
  for (const QString& language : QLocale().uiLanguages()) names << QString(language).replace(u'-', u'_');
  // These fallbacks come after the locale's own names, so an exact catalogue still wins and
  // nynorsk is tried last.
  if (QLocale().language() == QLocale::NorwegianBokmal)
    names << QStringLiteral("nb") << QStringLiteral("no") << QStringLiteral("nn");
  for (const QString& name : std::as_const(names)) {
    // "qt_<language>" names the base, widgets and help catalogues of this version of Qt.
    auto* translator = new QTranslator(app);
    // The first name that loads ends the search, so at most one catalogue is installed.
    if (translator->load(QStringLiteral("qt_") + name, folder)) {
      QCoreApplication::installTranslator(translator);
      // Installed last, asked first.
      if (name == QLatin1String("nn") && QLocale().language() == QLocale::NorwegianBokmal)
        QCoreApplication::installTranslator(new BokmalOverlay(app));
      return true;
    }
    // A translator that found no file is deleted at once rather than left as a child of the
    // application until exit.
    delete translator;
  }
  return false;
}

void provideRuntimeFolder() {
  // Any value already set is left as it is, usable or not.
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  // Qt takes a runtime folder only when it is the user's own and closed to others.
  const auto usable = [](const QByteArray& path) {
    // lstat does not follow a symbolic link, so a link at that path is not a directory here and
    // counts as unusable.
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
  };
  // The user id in the name keeps users apart, e.g. uid 1000 with temporary folder /tmp gives
  // /tmp/tavlund-runtime-1000.
  QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/tavlund-runtime-" + QByteArray::number(::getuid());
  // mkdir fails on every run after the first because the folder exists; that folder is then
  // accepted if it passes the checks.
  if (::mkdir(folder.constData(), 0700) != 0 && !usable(folder)) {
    // Someone else's folder under that name: one of our own beside it.
    folder += "-XXXXXX";
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with mode
    // 0700; if that fails, no variable is set.
    if (::mkdtemp(folder.data()) == nullptr) return;
  }
  // Checked again after creating it, since the umask can narrow the mode below 0700 and Qt would
  // then refuse the folder.
  if (usable(folder)) qputenv("XDG_RUNTIME_DIR", folder);
}

// Any one of the three variables being set counts as somewhere to show a window.
bool noDisplay() {
  return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace ui
