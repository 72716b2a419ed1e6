#include "lib/test_hooks.h"

#include <atomic>

namespace qiro::host {

namespace {
std::atomic<const TestHooks*> installed{nullptr};
}  // namespace

void setTestHooks(const TestHooks* hooks) noexcept { installed.store(hooks); }

const TestHooks* testHooks() noexcept { return installed.load(); }

}  // namespace qiro::host
