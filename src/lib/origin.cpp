#include "lib/origin.h"

#include <glib.h>

#include <string>

#include "lib/commands/table.h"
#include "lib/identity.h"

namespace qiro::host {

namespace {

// Scheme (which GUri lower-cases) and host (which it leaves as written) of an address.
template <class Check>
bool schemeAndHost(std::string_view uri, Check check) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool ok = check(std::string_view(scheme != nullptr ? scheme : ""),
                        std::string_view(host != nullptr ? host : ""));
  g_uri_unref(parsed);
  return ok;
}

}  // namespace

bool isAssetOrigin(std::string_view uri) {
  return schemeAndHost(uri, [](std::string_view scheme, std::string_view host) {
    return (scheme == kAssetScheme && host == kAssetHost) ||
           ((scheme == "http" || scheme == "https") && host == kAssetWebHost);
  });
}

bool isServedPage(std::string_view uri) {
  return schemeAndHost(uri, [](std::string_view scheme, std::string_view host) {
    return scheme == kAssetScheme && host == kAssetHost;
  });
}

bool isPageDocument(std::string_view uri) {
  if (!isServedPage(uri)) return false;
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const std::string_view path = g_uri_get_path(parsed);
  const bool ok = path == kEntryPath && g_uri_get_query(parsed) == nullptr &&
                  g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return ok;
}

bool isGranted(std::string_view window_label, std::string_view page_uri, std::string_view command) {
  if (findCommand(command) == nullptr) return false;
  return window_label == kMainWindowLabel && isAssetOrigin(page_uri);
}

}  // namespace qiro::host
