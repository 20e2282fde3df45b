#pragma once
// Event handlers never let an exception reach Qt. Two catch rules exist:
// the error report ("Class::Handler: " + message + " ") and the application's standard error dialog.
#include <QString>
#include <exception>
#include <functional>

namespace ui {

// The message of an exception in flight or captured; "" for none.
QString exceptionMessage(const std::exception_ptr& error);

// "TfrmHoved::actNyFakturaExecute: "
QString errorReportPrefix(const QString& className, const QString& handler);

// Runs body; an exception shows prefix + message + " " in the message dialog. False when one was caught.
bool guardReport(const QString& prefix, const std::function<void()>& body);
inline bool guardReport(const QString& className, const QString& handler, const std::function<void()>& body) {
  return guardReport(errorReportPrefix(className, handler), body);
}

// Runs body; an exception goes to the application's standard error dialog. False when one was caught.
bool guardStandard(const std::function<void()>& body);

}  // namespace ui
