#pragma once
// Where the test build's end-to-end tests and benchmarks step into the program: one object,
// filled from the test build's flags (lib/main.cpp, src/probe/). The shipped program sets
// none, and each point then costs one load.
#include <string_view>

namespace qiro::host {

struct TestHooks {
  // On a lane's worker, just before a command's handler runs there.
  void (*beforeCommand)(std::string_view command) = nullptr;
  // The core's own time of each timed command (lib/commands/core_time.h), for the benchmarks.
  void (*coreTime)(std::string_view command, double seconds) = nullptr;
  // The screen capture finds no DISPLAY, as on a desktop without X11.
  bool captureWithoutDisplay = false;
};

// `hooks` must outlive the program's workers.
void setTestHooks(const TestHooks* hooks) noexcept;
[[nodiscard]] const TestHooks* testHooks() noexcept;

}  // namespace qiro::host
