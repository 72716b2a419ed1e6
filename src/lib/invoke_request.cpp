#include "lib/invoke_request.h"

#include <glib.h>

#include <string>

#include "lib/origin.h"

namespace qiro::host {

InvokeKind checkInvokeRequest(const PageRequestFacts& facts) {
  if (const auto refusal = checkPageCaller(facts)) return *refusal;
  const std::string text(facts.uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return invoke_refusals::kNotFound;
  const char* path = g_uri_get_path(parsed);
  const char* query = g_uri_get_query(parsed);
  // The path and query as written, too: an escaped letter names no other address here.
  const std::size_t mark = query != nullptr ? text.find('?') : std::string::npos;
  const std::string_view written = std::string_view(text).substr(0, mark);
  const bool exact = isServedPage(text) && written.ends_with(kInvokePath) && path != nullptr &&
                     path == kInvokePath && g_uri_get_fragment(parsed) == nullptr &&
                     g_uri_get_userinfo(parsed) == nullptr && g_uri_get_port(parsed) == -1;
  std::optional<std::variant<FrameAsk, FrameRefusal>> frame;
  if (exact && mark != std::string::npos) {
    frame = checkFrameQuery(std::string_view(text).substr(mark + 1), facts.content_length);
  }
  g_uri_unref(parsed);
  if (!exact) return invoke_refusals::kNotFound;
  if (query == nullptr) return JsonCommand{};
  if (!frame) return invoke_refusals::kNotFound;
  if (const auto* ask = std::get_if<FrameAsk>(&*frame)) return *ask;
  return std::get<FrameRefusal>(*frame);
}

}  // namespace qiro::host
