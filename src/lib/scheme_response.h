#pragma once
// The GTK half of the page's requests to the host's addresses (lib/page_request.h): what a
// request tells about its caller, and the answer.
#include <webkit/webkit.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/host.h"
#include "lib/page_request.h"

namespace qiro::host {

// The facts of `request` (views into it and into `main`); `main` is the window whose web view
// made it, nullptr when none did.
[[nodiscard]] PageRequestFacts pageRequestFacts(WebKitURISchemeRequest* request,
                                                const MainWindow* main);

// A body that holds a secret is padded with JSON white space to this length. WebKit frees its
// own copies of a body without overwriting them; a block this large is memory of its own,
// handed back to the system when freed, not a small block left among others until reused.
// The page pads its requests that may carry one the same way (ui/src/bridge.ts).
inline constexpr std::size_t kSecretBodyBytes = std::size_t{1} << 20;

// A copy of `text` filled up to `size` bytes with `fill`, as bytes that WebKit or GLib may hold
// as long as they need: the copy is overwritten when the last reference goes.
[[nodiscard]] GBytes* wipingBytes(std::string_view text, std::size_t size, char fill);

// A header of the answer besides its type and caching: a name and a value.
struct ExtraHeader {
  const char* name = nullptr;
  const char* value = nullptr;
};

// Answers with `body`, padded with spaces to `padded_to` bytes when shorter. Our copy of the
// body is overwritten once WebKit has read it.
void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string_view body, const char* type, std::size_t padded_to = 0,
             ExtraHeader extra = {});

// The same, taking `body` over (WebKit reads it without a copy); it is overwritten when
// WebKit lets go of it, and a padded copy is made only when it is shorter than `padded_to`.
void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string&& body, const char* type, std::size_t padded_to = 0);

inline void refuse(WebKitURISchemeRequest* request, const PageRefusal& refusal) {
  respond(request, refusal.status, refusal.reason, refusal.reason, "text/plain");
}

}  // namespace qiro::host
