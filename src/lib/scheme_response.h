#pragma once
// The GTK half of the page's requests to the host's addresses (lib/page_request.h): what a
// request tells about its caller, and the answer.
#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "lib/host.h"
#include "lib/page_request.h"

namespace qiro::host {

// The facts of `request` (views into it and into `main`); `main` is the window whose web view
// made it, nullptr when none did.
[[nodiscard]] PageRequestFacts pageRequestFacts(WebKitURISchemeRequest* request,
                                                const MainWindow* main);

// Answers with `body`. Our copy of the body is overwritten once WebKit has read it.
void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string_view body, const char* type);

inline void refuse(WebKitURISchemeRequest* request, const PageRefusal& refusal) {
  respond(request, refusal.status, refusal.reason, refusal.reason, "text/plain");
}

}  // namespace qiro::host
