#pragma once
// The desktop portal's screenshot request, as far as it needs no bus: the object path its
// answer comes on, and what the answer says.
#include <cstdint>
#include <string>
#include <string_view>

namespace qiro::host {

inline constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr std::string_view kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr std::string_view kScreenshotInterface = "org.freedesktop.portal.Screenshot";
inline constexpr std::string_view kRequestInterface = "org.freedesktop.portal.Request";

// The Request object the portal answers on: /org/freedesktop/portal/desktop/request/SENDER/TOKEN,
// SENDER being the caller's unique bus name without its ':' and with every '.' made '_'.
[[nodiscard]] std::string portalRequestPath(std::string_view uniqueName, std::string_view token);

// A token no other caller guesses: letters, digits and '_' only, as an object path element.
[[nodiscard]] std::string portalToken();

enum class PortalAnswer { Picture, Cancelled, Failed };

// The Response signal's code and `uri` result: a picture only for code 0 with a local file
// (a `file:` URI naming an absolute path); the user's cancel is code 1.
struct ScreenshotAnswer {
  PortalAnswer answer = PortalAnswer::Failed;
  std::string path;  // the picture's file, for PortalAnswer::Picture
};
[[nodiscard]] ScreenshotAnswer screenshotAnswer(std::uint32_t code, std::string_view uri);

}  // namespace qiro::host
