#include "lib/origin.h"

#include <glib.h>

#include <array>
#include <string>

#include "lib/identity.h"

namespace qiro::host {

bool isAssetOrigin(std::string_view uri) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme_c = g_uri_get_scheme(parsed);
  const char* host_c = g_uri_get_host(parsed);
  const std::string_view scheme = scheme_c != nullptr ? scheme_c : "";
  const std::string_view host = host_c != nullptr ? host_c : "";
  // GUri lower-cases neither; the comparison is exact on purpose.
  const bool ok = (scheme == kAssetScheme && host == kAssetHost) ||
                  ((scheme == "http" || scheme == "https") && host == kAssetWebHost);
  g_uri_unref(parsed);
  return ok;
}

std::optional<std::string_view> permissionFor(std::string_view command) {
  static constexpr std::array<std::string_view, 7> kAuthCommands{
      "auth_start", "auth_store_path", "auth_submit", "auth_cancel", "auth_dispatch", "auth_idle",
      "auth_lock"};
  if (command == "norvo_window") return kAllowWindow;
  for (std::string_view name : kAuthCommands) {
    if (command == name) return kAllowAuthSession;
  }
  return std::nullopt;
}

bool isGranted(std::string_view window_label, std::string_view page_uri,
               std::string_view command) {
  const auto permission = permissionFor(command);
  if (!permission || *permission == kDenyWindow) return false;
  return window_label == kMainWindowLabel && isAssetOrigin(page_uri);
}

}  // namespace qiro::host
