#include "lib/commands/core_time.h"

#include "lib/test_hooks.h"

namespace qiro::host {

CoreTimer::CoreTimer(std::string_view command) noexcept
    : command_(command), sink_(testHooks() != nullptr ? testHooks()->coreTime : nullptr) {
  if (sink_ != nullptr) start_ = std::chrono::steady_clock::now();
}

CoreTimer::~CoreTimer() {
  if (sink_ == nullptr) return;
  sink_(command_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
}

}  // namespace qiro::host
