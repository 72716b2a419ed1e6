#include "lib/logind_signal.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qiro::host {
namespace {

constexpr std::string_view kOwn = "/org/freedesktop/login1/session/_32";

struct SignalCase {
  const char* name;
  LogindSignal signal;
  std::string_view own_session;
  bool locks;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class LogindSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(LogindSignals, LockOnlyForOurSessionOrSleep) {
  EXPECT_EQ(locksVault(GetParam().signal, GetParam().own_session), GetParam().locks)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LogindSignals,
    ::testing::Values(
        SignalCase{"sleep", {kLogindManager, "PrepareForSleep", kLogindPath, true}, kOwn, true},
        SignalCase{"wake", {kLogindManager, "PrepareForSleep", kLogindPath, false}, kOwn, false},
        SignalCase{"sleep without its argument",
                   {kLogindManager, "PrepareForSleep", kLogindPath, {}},
                   kOwn,
                   false},
        SignalCase{"sleep from another object",
                   {kLogindManager, "PrepareForSleep", kOwn, true},
                   kOwn,
                   false},
        SignalCase{
            "shutdown", {kLogindManager, "PrepareForShutdown", kLogindPath, true}, kOwn, false},
        SignalCase{"our session locks", {kLogindSession, "Lock", kOwn, {}}, kOwn, true},
        SignalCase{"our session unlocks", {kLogindSession, "Unlock", kOwn, {}}, kOwn, false},
        SignalCase{"another session locks",
                   {kLogindSession, "Lock", "/org/freedesktop/login1/session/_7", {}},
                   kOwn,
                   false},
        SignalCase{"a lock while our session is unknown",
                   {kLogindSession, "Lock", "/org/freedesktop/login1/session/_7", {}},
                   "",
                   true},
        SignalCase{
            "another interface", {"org.freedesktop.login1.Seat", "Lock", kOwn, {}}, kOwn, false}));

}  // namespace
}  // namespace qiro::host
