#include "lib/portal_request.h"

#include <gio/gio.h>

#include <memory>

#include "vault/document.h"

namespace qiro::host {

std::string portalRequestPath(std::string_view uniqueName, std::string_view token) {
  std::string sender(uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  std::string path = "/org/freedesktop/portal/desktop/request/";
  path.append(sender).append("/").append(token);
  return path;
}

std::string portalToken() {
  std::string token = "qiro_" + newUuid();
  for (char& c : token) {
    if (c == '-') c = '_';
  }
  return token;
}

ScreenshotAnswer screenshotAnswer(std::uint32_t code, std::string_view uri) {
  if (code == 1) return {PortalAnswer::Cancelled, {}};
  if (code != 0) return {};
  const std::string text(uri);
  gchar* host = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> path(g_filename_from_uri(text.c_str(), &host, nullptr),
                                                 g_free);
  const bool local = host == nullptr || std::string_view(host) == "localhost";
  g_free(host);
  if (!path || !local || !g_path_is_absolute(path.get())) return {};
  return {PortalAnswer::Picture, path.get()};
}

}  // namespace qiro::host
