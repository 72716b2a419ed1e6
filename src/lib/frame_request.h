#pragma once
// A camera frame is the one command whose body is bytes, not JSON: the page POSTs a frame's
// grey pixels to norvo://localhost/invoke?cmd=auth_camera_frame&width=W&height=H and gets the
// decoded text back as JSON (a string, or null). A 1280 × 720 frame as JSON text was 1.6 MB of
// base64; as a request body it is its 0.9 MB of bytes.
// This is the display-free half: the frame's size in the address, and the decode itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "lib/page_request.h"

namespace qiro::host {

inline constexpr std::string_view kCameraFrameCommand = "auth_camera_frame";
inline constexpr int kMaxFrameHeight = 8192;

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

// A query of the command address: none when it does not name the camera frame command;
// otherwise the frame's size (`cmd`, `width` 1–1280 and `height` 1–8192, each once as digits,
// nothing else) checked against a stated length that must equal width × height.
[[nodiscard]] std::optional<std::variant<FrameAsk, FrameRefusal>> checkFrameQuery(
    std::string_view query, std::optional<std::uint64_t> content_length);

// The body as read (at most ask.bytes() + 1 bytes, so that a longer one shows): a refusal
// unless it is exactly the frame.
[[nodiscard]] std::optional<FrameRefusal> checkFrameBody(const FrameAsk& ask, std::size_t read);

// Decodes a checked frame (inverted in place for the second look) and returns the reply's
// JSON text: the code's text as a JSON string, or null.
[[nodiscard]] std::string decodeFrame(std::span<std::uint8_t> grey, const FrameAsk& ask);

}  // namespace qiro::host
