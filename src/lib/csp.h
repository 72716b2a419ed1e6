#pragma once
// The content-security policy of the page: sent as a response header with every asset and
// written into the entry document's meta element (the build inserts this same text).
#include <string_view>

namespace qiro::host {

// connect-src names the bridge endpoint in its two forms; the bridge itself is a script
// message handler, so the page can fetch nothing at all.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self'; connect-src ipc: http://ipc.localhost; "
    "media-src blob:; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'";

}  // namespace qiro::host
