#pragma once
// The result of a check step: either ok with its payload, or the user-facing reason why not.
#include <string>
#include <utility>

namespace qiro {

template <class Payload>
struct [[nodiscard]] CheckResult {
  bool ok = false;
  std::string why;    // user-facing message, set when !ok
  Payload payload{};  // meaningful only when ok

  static CheckResult fail(std::string message) { return {false, std::move(message), Payload{}}; }
  static CheckResult pass(Payload p) { return {true, {}, std::move(p)}; }
};

}  // namespace qiro
