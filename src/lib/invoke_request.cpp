#include "lib/invoke_request.h"

#include <glib.h>

#include <string>

#include "lib/origin.h"

namespace qiro::host {

namespace {

// norvo://localhost/invoke and nothing after it: no query, no fragment.
bool isInvokeAddress(std::string_view uri) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return false;
  const char* path = g_uri_get_path(parsed);
  // The path as written, too: an escaped letter names no other address here.
  const bool exact = isServedPage(text) && uri.ends_with(kInvokePath) && path != nullptr &&
                     path == kInvokePath && g_uri_get_query(parsed) == nullptr &&
                     g_uri_get_fragment(parsed) == nullptr &&
                     g_uri_get_userinfo(parsed) == nullptr && g_uri_get_port(parsed) == -1;
  g_uri_unref(parsed);
  return exact;
}

}  // namespace

std::optional<PageRefusal> checkInvokeRequest(const PageRequestFacts& facts) {
  if (const auto refusal = checkPageCaller(facts)) return refusal;
  if (!isInvokeAddress(facts.uri)) return invoke_refusals::kNotFound;
  return std::nullopt;
}

}  // namespace qiro::host
