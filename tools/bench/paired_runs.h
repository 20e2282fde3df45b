#pragma once
// Our work and its yardsticks run alternately (A B A B), so that a machine's changing load falls on
// both alike: one round to warm the caches, then PAIRS rounds (default 7, never fewer). The
// benchmark reports the medians and, per yardstick, the median of the rounds' ratios ours / theirs
// (`x_<yardstick>`, below 1 when ours is faster).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Yardstick {
  std::string name;
  std::function<void()> run;
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline int pairs() { return std::max(7, qEnvironmentVariableIntValue("PAIRS")); }

// Register with ->Iterations(1)->UseManualTime(); the iteration's time is our median. prepare, when
// given, runs untimed before each round (e.g. to put back the state the work starts from).
inline void runPaired(benchmark::State& state, const std::function<void()>& ours,
                      const std::vector<Yardstick>& yardsticks, const std::function<void()>& prepare = {}) {
  const auto seconds = [](const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
  };
  for (auto _ : state) {
    std::vector<double> oursTimes;
    std::vector<std::vector<double>> theirTimes(yardsticks.size()), ratios(yardsticks.size());
    for (int round = 0; round <= pairs(); ++round) {
      if (prepare) prepare();
      const double o = seconds(ours);
      for (std::size_t y = 0; y < yardsticks.size(); ++y) {
        const double t = seconds(yardsticks[y].run);
        if (round == 0) continue;
        theirTimes[y].push_back(t);
        ratios[y].push_back(o / t);
      }
      if (round > 0) oursTimes.push_back(o);
    }
    state.SetIterationTime(median(oursTimes));
    state.counters["ours_ms"] = median(oursTimes) * 1e3;
    for (std::size_t y = 0; y < yardsticks.size(); ++y) {
      state.counters[yardsticks[y].name + "_ms"] = median(theirTimes[y]) * 1e3;
      state.counters["x_" + yardsticks[y].name] = median(ratios[y]);
    }
  }
}

// A shell command line as a yardstick runs it; a failure ends the benchmark.
inline void shell(const QString& command) {
  QProcess p;
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    qFatal("yardstick failed: %s\n%s", qPrintable(command), p.readAllStandardError().constData());
}

}  // namespace bench
