#pragma once
// Setup links over one key, for the link reader's tests and the entry tests built on it.
#include <string>
#include <string_view>

namespace qiro::test {

inline constexpr std::string_view kKey = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

inline std::string totp(std::string_view label, std::string_view query) {
  return "otpauth://totp/" + std::string(label) + "?secret=" + std::string(kKey) +
         std::string(query);
}
inline std::string hotp(std::string_view label, std::string_view query) {
  return "otpauth://hotp/" + std::string(label) + "?secret=" + std::string(kKey) +
         std::string(query);
}

}  // namespace qiro::test
