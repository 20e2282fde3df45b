#pragma once
// Another program run to its end under limits, so that a library we do not own, run there,
// cannot take this program down: it may loop, eat memory or crash only in the child.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace machine {

struct ChildLimits {
  int timeoutMs = 10000;              // the child is killed after this long
  qint64 memoryBytes = 0;             // its address space; 0: no limit
  qint64 maxOutput = 0;               // standard output beyond this kills the child; 0: no limit
  qint64 maxErrorOutput = 64 * 1024;  // standard error kept; the rest is dropped
  QStringList environment;            // "NAME=value" added to this program's environment
};

struct ChildResult {
  enum class End { Exited, Crashed, TimedOut, OutputTooLarge, NotStarted };
  End end = End::NotStarted;
  int exitCode = 0;  // when it exited
  QByteArray output;
  QByteArray errorOutput;  // its beginning, up to the limit
  QString startError;      // why it did not start
};

// Runs the program with its standard input closed and waits for it in a local event loop that
// takes no user input. A crash leaves no core file.
ChildResult runChild(const QString& program, const QStringList& arguments, const ChildLimits& limits);

}  // namespace machine
