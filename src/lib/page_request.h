#pragma once
// Requests the page makes to the host's own addresses (norvo://localhost/invoke for commands,
// /qr-frame for camera frames), as the host sees them before it reads a byte of the body.
// Display-free: the GTK half (lib/scheme_response.h) gathers the facts and answers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qiro::host {

struct PageRequestFacts {
  std::string_view method;
  std::string_view uri;                         // the request's own address
  bool from_main_view = false;                  // made by the web view of the window below
  std::string_view window_label;                // that window's label
  std::string_view page_uri;                    // the page that web view shows now
  std::optional<std::uint64_t> content_length;  // when the request states one
};

// An HTTP status and its reason, which is also the body the page reads.
struct PageRefusal {
  int status = 0;
  std::string_view reason;
  friend bool operator==(const PageRefusal&, const PageRefusal&) = default;
};

namespace page_refusals {
inline constexpr PageRefusal kForbidden{403, "Forbidden"};
inline constexpr PageRefusal kNotPost{405, "Method Not Allowed"};
}  // namespace page_refusals

// The caller first (the bridge's access rule: window `main`, its page on the asset origin),
// then POST: nothing else about a stranger's request is looked at.
[[nodiscard]] std::optional<PageRefusal> checkPageCaller(const PageRequestFacts& facts);

}  // namespace qiro::host
