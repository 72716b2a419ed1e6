#pragma once
// Points at which the test build's end-to-end tests hold work in progress (src/probe/). The
// shipped program sets no hooks, and each point then costs one load.
#include <string_view>

namespace qiro::host {

struct TestHooks {
  // On a lane's worker, just before a command's handler runs there.
  void (*beforeCommand)(std::string_view command) = nullptr;
};

// `hooks` must outlive the program's workers.
void setTestHooks(const TestHooks* hooks) noexcept;
[[nodiscard]] const TestHooks* testHooks() noexcept;

}  // namespace qiro::host
