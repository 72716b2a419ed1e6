#pragma once
// The content-security policy of the page: sent as a response header with every asset and
// written into the entry document's meta element (the build inserts this same text).
#include <string_view>

namespace qiro::host {

// The page may fetch one address only, the host's command address (lib/invoke_request.h; a
// path without a trailing slash matches that path alone, whatever its query). No frame of
// any kind: only the top frame is ever meant to call the bridge.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self'; "
    "connect-src norvo://localhost/invoke; "
    "media-src blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-src 'none'; child-src 'none'";

}  // namespace qiro::host
