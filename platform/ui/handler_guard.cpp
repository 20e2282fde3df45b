/*
 * Runs an event handler's body inside a catch-all and turns any exception into a dialog through
 * dialogs(), so the handler returns normally. exceptionMessage rethrows a captured exception only
 * to read its what() text.
 */
#include "platform/ui/handler_guard.h"

#include "platform/ui/dialogs.h"

namespace ui {

QString exceptionMessage(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // A thrown value that is not a std::exception, such as an int or a string, gets this fixed
    // text.
    return QStringLiteral("Ukjent feil");
  }
}

QString errorReportPrefix(const QString& className, const QString& handler) {
  return className + "::" + handler + ": ";
}

bool guardReport(const QString& prefix, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    dialogs().message(prefix + exceptionMessage(std::current_exception()) + " ");
    return false;
  }
}

bool guardStandard(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    dialogs().error(exceptionMessage(std::current_exception()));
    return false;
  }
}

}  // namespace ui
