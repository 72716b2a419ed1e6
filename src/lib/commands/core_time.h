#pragma once
// How long the core itself takes for a few commands (codes, a camera frame). The test build
// hands each figure to a benchmark, which sets the bridge's whole round trip beside it; with
// no sink set (the shipped program) nothing reads the clock.
#include <chrono>
#include <string_view>

namespace qiro::host {

using CoreTimeSink = void (*)(std::string_view command, double seconds);
void setCoreTimeSink(CoreTimeSink sink) noexcept;

// Times its own lifetime and reports it under `command`.
class CoreTimer {
 public:
  explicit CoreTimer(std::string_view command) noexcept;
  ~CoreTimer();
  CoreTimer(const CoreTimer&) = delete;
  CoreTimer& operator=(const CoreTimer&) = delete;

 private:
  std::string_view command_;
  CoreTimeSink sink_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qiro::host
