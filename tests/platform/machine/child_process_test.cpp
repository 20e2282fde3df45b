/*
 * Runs children through a shell and checks how each run ends: a normal exit with its code and both
 * outputs, a program that cannot start, and children that hang, flood an output, crash or run out
 * of memory under the limits given to them.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/machine/child_process.h"

using machine::ChildLimits;
using machine::ChildResult;
using End = machine::ChildResult::End;

namespace {

// Runs the script with /bin/sh -c, so the shell's own exit code, signals and output become the
// child's result.
ChildResult shell(const QString& script, ChildLimits limits = {}) {
  return machine::runChild("/bin/sh", {"-c", script}, limits);
}

}  // namespace

TEST(ChildProcess, AnOrdinaryChildGivesItsExitCodeAndBothOutputs) {
  ChildLimits limits;
  // The value itself holds a second '=', so only the first one may split name from value.
  limits.environment = {"TL_PROVE=æ=1"};
  const ChildResult r = shell("echo ut; echo feil >&2; echo \"$TL_PROVE\"; read x || echo tom; exit 3", limits);
  EXPECT_EQ(r.end, End::Exited);
  EXPECT_EQ(r.exitCode, 3);
  // `read x` fails at once and prints "tom", which shows the child gets an empty standard input
  // rather than a terminal.
  EXPECT_EQ(r.output, "ut\næ=1\ntom\n");  // standard input is empty
  EXPECT_EQ(r.errorOutput, "feil\n");

  // A program that does not exist never starts, and the result carries a reason in startError.
  const ChildResult missing = machine::runChild("/finnes/ikke", {}, {});
  EXPECT_EQ(missing.end, End::NotStarted);
  EXPECT_FALSE(missing.startError.isEmpty());
}

TEST(ChildProcess, AChildThatHangsCrashesFloodsOrEatsMemoryIsStoppedWithinItsLimits) {
  struct Case {
    const char* name;
    QString script;
    ChildLimits limits;
    End end;
  };
  ChildLimits quick;
  quick.timeoutMs = 500;
  ChildLimits smallOutput = quick;
  smallOutput.timeoutMs = 5000;
  smallOutput.maxOutput = 1 << 20;
  ChildLimits smallMemory;
  smallMemory.memoryBytes = 64 << 20;
  const Case cases[] = {
      {"hangs", "sleep 30", quick, End::TimedOut},
      {"floods its standard error", "yes varsel >&2", quick, End::TimedOut},
      {"crashes", "kill -SEGV $$", {}, End::Crashed},
      {"floods its standard output", "yes utdata", smallOutput, End::OutputTooLarge},
      // awk doubles a text towards 256 MB and fails when the memory runs out: not a crash, but not
      // a success.
      {"eats memory", "awk 'BEGIN { s = \"x\"; while (length(s) < 268435456) s = s s }'", smallMemory, End::Exited},
  };
  for (const Case& c : cases) {
    QElapsedTimer clock;
    clock.start();
    const ChildResult r = shell(c.script, c.limits);
    EXPECT_EQ(r.end, c.end) << c.name;
    // Each case must end within its own timeout plus three seconds, so a limit that is not
    // enforced fails here instead of hanging the test.
    EXPECT_LT(clock.elapsed(), c.limits.timeoutMs + 3000) << c.name;
    // Even the child that floods standard error keeps its collected error output within
    // maxErrorOutput.
    EXPECT_LE(r.errorOutput.size(), c.limits.maxErrorOutput) << c.name;
    if (c.end == End::Exited) {
      EXPECT_NE(r.exitCode, 0) << c.name;
    }
  }
}
