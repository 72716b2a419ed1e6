#pragma once
// A large reply goes back to the page as a call of its function window.__qiroReply(id, text):
// one message to the web process, where a response body crosses in WebKit's 8 KB pieces,
// each a round of its own (a 10000-entry view or 10000 accounts' codes take half as long
// or less). The page asks for it by naming its request (header Qiro-Reply-Id); the response
// then says Qiro-Reply: call and has no body. Replies that hold a setup key never go this way:
// they are padded response bodies (lib/scheme_response.h).
#include <webkit/webkit.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/invoke_request.h"

namespace qiro::host {

// Replies at least this long go by a call when the page asks for it.
inline constexpr std::size_t kCallReplyBytes = 32 * 1024;

// The id the page gave its request (lib/invoke_request.h), else none: the reply is a body.
[[nodiscard]] std::optional<std::string> replyIdOf(WebKitURISchemeRequest* request);

// Calls the page's function with `text`, then answers the request: with Qiro-Reply: call and
// no body once the call returned, or, when it failed (no such function, the page gone), with
// `text` as the body. Every copy of the text the host makes is overwritten when freed.
void replyByCall(WebKitURISchemeRequest* request, const std::string& id, std::string_view text);

}  // namespace qiro::host
