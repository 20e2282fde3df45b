#include "platform/ui/help.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <stdexcept>

#include "platform/ui/dialogs.h"
#include "platform/ui/shell.h"
#include "platform/ui/stacking.h"

namespace ui {
namespace {
QString& file() {
  static QString value;
  return value;
}

// Our own help window, for a machine whose desktop cannot show a page: the pages are plain HTML
// that Qt's text browser reads, links between them included. One window, shown again each time.
class HelpWindow : public QWidget {
 public:
  HelpWindow() {
    setObjectName(QStringLiteral("frmHjelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("txtHjelp"));
    browser_->setOpenExternalLinks(true);  // a web address goes to the desktop
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
      const QString title = browser_->documentTitle();
      setWindowTitle(title.isEmpty() ? QStringLiteral("Hjelp") : title);
    });
    if (QCoreApplication::instance())
      connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    resize(720, 560);
  }
  void showPage(const QString& page) {
    browser_->setSource(QUrl::fromLocalFile(page));
    placeAbove(this);
    show();
    raise();
    activateWindow();
  }

 private:
  QTextBrowser* browser_;
};

void showInOwnWindow(const QString& page) {
  static QPointer<HelpWindow> window;
  if (!window) window = new HelpWindow;
  window->showPage(page);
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
  // A page the desktop cannot show opens in our own window; only a help file that is no page of
  // ours is left unopened. The desktop's opener may say so only later.
  const bool ourPage = page.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive);
  const QString unopened = QStringLiteral("Kan ikke åpne hjelpefilen %1.").arg(path);
  const bool handedOver = ui::shellOpenWatched(page, [=] {
    if (ourPage)
      showInOwnWindow(page);
    else
      ui::dialogs().error(unopened);
  });
  if (handedOver) return;
  if (!ourPage) throw std::runtime_error(unopened.toStdString());
  showInOwnWindow(page);
}

void openHelpFor(const QWidget* window) {
  for (const QWidget* w = window; w; w = w->parentWidget()) {
    const QVariant context = w->property("helpContext");
    if (context.isValid()) return openHelp(context.toInt());
  }
  openHelp(0);
}

}  // namespace ui
