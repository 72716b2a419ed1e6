#pragma once
// Camera frames reach the host as raw bytes, not as a bridge message: the page POSTs a
// frame's grey pixels to norvo://localhost/qr-frame?width=W&height=H and gets the decoded
// text back as JSON (a string, or null). A 1280 × 720 frame as JSON text was 1.6 MB of
// base64 in a command message; as a request body it is its 0.9 MB of bytes.
// This is the display-free half: which requests are served, and the decode itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "lib/page_request.h"

namespace qiro::host {

inline constexpr std::string_view kFramePath = "/qr-frame";
inline constexpr std::string_view kFrameUri = "norvo://localhost/qr-frame";
inline constexpr int kMaxFrameHeight = 8192;

// What the host knows of a request to the frame address.
using FrameRequestFacts = PageRequestFacts;

// A frame the host will read: one grey byte a pixel, rows top to bottom.
struct FrameAsk {
  int width = 0;
  int height = 0;
  [[nodiscard]] std::size_t bytes() const noexcept {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  friend bool operator==(const FrameAsk&, const FrameAsk&) = default;
};

using FrameRefusal = PageRefusal;

namespace frame_refusals {
using page_refusals::kForbidden;
using page_refusals::kNotPost;
inline constexpr FrameRefusal kBadSize{400, "Frame size missing or out of range"};
inline constexpr FrameRefusal kTooLarge{413, "Frame larger than its size"};
inline constexpr FrameRefusal kTooSmall{400, "Frame smaller than its size"};
}  // namespace frame_refusals

// Decides before a byte of the body is read: the caller first (the same rule as the bridge's
// auth commands: window `main`, its page on the asset origin), then POST, then the size in
// the address (width 1–1280, height 1–8192, each given once as digits) and a stated length
// that must equal width × height.
[[nodiscard]] std::variant<FrameAsk, FrameRefusal> checkFrameRequest(
    const FrameRequestFacts& facts);

// The body as read (at most ask.bytes() + 1 bytes, so that a longer one shows): a refusal
// unless it is exactly the frame.
[[nodiscard]] std::optional<FrameRefusal> checkFrameBody(const FrameAsk& ask, std::size_t read);

// Decodes a checked frame (inverted in place for the second look) and returns the reply's
// JSON text: the code's text as a JSON string, or null.
[[nodiscard]] std::string decodeFrame(std::span<std::uint8_t> grey, const FrameAsk& ask);

}  // namespace qiro::host
