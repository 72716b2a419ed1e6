#pragma once
// Shared by every core test program.
#include <exception>
#include <functional>
#include <string>

#include "base/user_error.h"

namespace qiro::test {

// The message of the UserError the call throws; "" when it returns, "<other: …>" when it
// throws anything else.
inline std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("<other: ") + e.what() + ">";
  }
  return {};
}

}  // namespace qiro::test
