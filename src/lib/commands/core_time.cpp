#include "lib/commands/core_time.h"

#include <atomic>

namespace qiro::host {

namespace {
std::atomic<CoreTimeSink> coreTimeSink{nullptr};
}  // namespace

void setCoreTimeSink(CoreTimeSink sink) noexcept { coreTimeSink.store(sink); }

CoreTimer::CoreTimer(std::string_view command) noexcept
    : command_(command), sink_(coreTimeSink.load()) {
  if (sink_ != nullptr) start_ = std::chrono::steady_clock::now();
}

CoreTimer::~CoreTimer() {
  if (sink_ == nullptr) return;
  sink_(command_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
}

}  // namespace qiro::host
