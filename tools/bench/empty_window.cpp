// The yardstick of a start: an empty Qt window, shown the way Devared shows its main window.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setObjectName(QStringLiteral("emptyWindow"));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
  w.showMaximized();
  return QApplication::exec();
}
