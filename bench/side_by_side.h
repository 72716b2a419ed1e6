#pragma once
// Goals measured side by side on a noisy machine: the sides run in turns, each turn starting
// with a different side so that none always meets the warmer cache, and each side's median
// counts. A goal prints one line `goal NAME RATIO (bound B)`.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace bench_goal {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds `work` takes.
template <class Work>
double timed(Work&& work) {
  const auto start = Clock::now();
  work();
  return secondsSince(start);
}

// The seconds of this thread's CPU time `work` takes: for work that only computes (and reads
// from the page cache), so that waiting for a core on a shared machine counts on neither side.
// CLOCK_PROCESS_CPUTIME_ID counts every thread, for work that starts threads of its own.
template <class Work>
double cpuTimed(Work&& work, clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
  timespec start{}, end{};
  clock_gettime(clock, &start);
  work();
  clock_gettime(clock, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Each side returns the seconds of the part it measures (its set-up left out). Returns the
// median of each side, in the order given.
inline std::vector<double> inTurns(int turns, const std::vector<std::function<double()>>& sides) {
  std::vector<std::vector<double>> seconds(sides.size());
  for (int turn = 0; turn < turns; ++turn) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      const std::size_t side = (k + static_cast<std::size_t>(turn)) % sides.size();
      seconds[side].push_back(sides[side]());
    }
  }
  std::vector<double> medians;
  for (auto& s : seconds) medians.push_back(median(std::move(s)));
  return medians;
}

inline void printGoal(std::string_view name, double ratio, double bound) {
  std::printf("goal %.*s %.2f (bound %g)\n", static_cast<int>(name.size()), name.data(), ratio,
              bound);
  std::fflush(stdout);
}

}  // namespace bench_goal
