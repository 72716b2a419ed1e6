#pragma once
// How long the core itself takes for a few commands (codes, a camera frame). The test build
// hands each figure to a benchmark (TestHooks::coreTime), which sets the bridge's whole round
// trip beside it; without one (the shipped program) nothing reads the clock.
#include <chrono>
#include <string_view>

namespace qiro::host {

// Times its own lifetime and reports it under `command`.
class CoreTimer {
 public:
  explicit CoreTimer(std::string_view command) noexcept;
  ~CoreTimer();
  CoreTimer(const CoreTimer&) = delete;
  CoreTimer& operator=(const CoreTimer&) = delete;

 private:
  std::string_view command_;
  void (*sink_)(std::string_view command, double seconds);
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qiro::host
