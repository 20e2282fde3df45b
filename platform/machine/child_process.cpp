/*
 * Runs another program to its end and collects its output, under limits on time, memory and output
 * size. The environment and the child's resource limits are set first. The process is then started
 * and waited for in a local event loop that only the process's finished signal quits. The output
 * handlers and a single-shot timer kill the child when a limit is passed. The flags they set
 * decide how the end is reported.
 */
#include "platform/machine/child_process.h"

#include <sys/resource.h>

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace machine {

ChildResult runChild(const QString& program, const QStringList& arguments, const ChildLimits& limits) {
  ChildResult result;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (!limits.environment.isEmpty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : limits.environment) {
      const qsizetype eq = pair.indexOf(u'=');
      environment.insert(pair.left(eq), pair.mid(eq + 1));
    }
    process.setProcessEnvironment(environment);
  }
  // A limit of 0 or less is never applied in the child, so 0 means no limit.
  const rlim_t memory = rlim_t(limits.memoryBytes);
  // Runs in the child between fork and exec: system calls only.
  process.setChildProcessModifier([memory] {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (memory > 0) {
      const rlimit space{memory, memory};
      setrlimit(RLIMIT_AS, &space);
    }
  });

  QEventLoop loop;
  bool timedOut = false;
  bool tooLarge = false;
  QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
    result.output += process.readAllStandardOutput();
    // Output already read is kept, so it can exceed maxOutput by up to one read; the flag makes
    // the kill happen once.
    if (limits.maxOutput > 0 && result.output.size() > limits.maxOutput && !tooLarge) {
      tooLarge = true;
      process.kill();
    }
  });
  // A child that floods its standard error must not flood our memory.
  QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
    const QByteArray more = process.readAllStandardError();
    // Keeps only the beginning: with a 64 KiB limit and 60 KiB kept, a 10 KiB read adds 4 KiB;
    // once full, left(0) adds nothing.
    result.errorOutput += more.left(qMax<qint64>(0, limits.maxErrorOutput - result.errorOutput.size()));
  });
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire before the limit
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    process.kill();
  });

  process.setStandardInputFile(QProcess::nullDevice());
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted()) {
    result.startError = process.errorString();
    return result;
  }
  timer.start(limits.timeoutMs);
  // A child that ended before this point has already sent finished, which would leave the loop
  // waiting forever.
  if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  timer.stop();
  // Takes in output still buffered when finished arrived.
  result.output += process.readAllStandardOutput();

  // Timeout and size come before crash because the kill they caused also ends in CrashExit.
  if (timedOut)
    result.end = ChildResult::End::TimedOut;
  else if (tooLarge)
    result.end = ChildResult::End::OutputTooLarge;
  else if (process.exitStatus() == QProcess::CrashExit)
    result.end = ChildResult::End::Crashed;
  else
    result.end = ChildResult::End::Exited;
  result.exitCode = process.exitCode();
  return result;
}

}  // namespace machine
