// Loaded with LD_PRELOAD into a Qt program: once the widget named in TAVLUND_FIRST_PAINT (any
// widget when unset) has been painted, prints "first-paint" and CLOCK_MONOTONIC in nanoseconds
// and ends the process, so that a script can time a start from exec to the first paint.
#include <time.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <cstdio>

namespace {

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!seen_ && e->type() == QEvent::Paint && o->isWidgetType() && (name_.isEmpty() || o->objectName() == name_)) {
      seen_ = true;
      // After this paint and its flush to the screen.
      QMetaObject::invokeMethod(
          qApp,
          [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("first-paint %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
            std::fflush(stdout);
            _exit(0);
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QString name_ = qEnvironmentVariable("TAVLUND_FIRST_PAINT");
  bool seen_ = false;
};

void watch() { qApp->installEventFilter(new FirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)
