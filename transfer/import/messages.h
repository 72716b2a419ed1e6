#pragma once
// What the user reads about an encrypted export.
#include <string>
#include <string_view>

namespace qiro::encrypted_messages {

inline constexpr const char* kWrongPassword = "Wrong password, or the export is damaged.";
inline constexpr const char* kDamaged = "This export is damaged.";
inline constexpr const char* kTooMuchWork =
    "This export asks for more work to decrypt than Qiro Auth allows.";

inline std::string prompt(std::string_view app) {
  return std::string(app) + " export, encrypted. Enter the password it was exported with.";
}
inline std::string unsupportedVersion(std::string_view app) {
  return "This " + std::string(app) + " export version is not supported.";
}

}  // namespace qiro::encrypted_messages
