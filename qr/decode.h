#pragma once
// Reading QR codes: from camera frames (RGBA pixels) and from image files. Only the text a
// code holds comes back; what it means is the caller's business.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qiro {

inline constexpr int kMaxFrameWidth = 1280;
inline constexpr std::size_t kMaxImageFileBytes = 15728640;
inline constexpr std::uint64_t kMaxImagePixels = 24000000;

namespace qr_messages {
inline constexpr const char* kFileTooLarge = "Image exceeds 15 MB";
inline constexpr const char* kTooManyPixels = "Image is too large";
inline constexpr const char* kUnreadable = "Cannot read image";
inline constexpr const char* kNoCode = "No readable QR code found";
}  // namespace qr_messages

struct FrameSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The size a camera frame is drawn at before decoding: at most kMaxFrameWidth wide, the
// height scaled with it and rounded to the nearest integer, halves up. {0, 0} for a frame
// without width (no picture yet).
[[nodiscard]] FrameSize scaledFrameSize(int width, int height) noexcept;

// The text of a QR code found in `rgba` (8 bits per channel, rows top to bottom, no
// padding between rows), looked for as given and then with light and dark swapped.
// Nothing when there is no readable code. A buffer smaller than width × height × 4 is a
// programming error (std::invalid_argument).
[[nodiscard]] std::optional<std::string> decodeQr(std::span<const std::uint8_t> rgba, int width,
                                                  int height);

// The same for a grey image (one byte a pixel); `grey` is inverted in place for the second
// look, so the caller gives up its contents.
[[nodiscard]] std::optional<std::string> decodeQrGrey(std::span<std::uint8_t> grey, int width,
                                                      int height);

// Every QR code in a grey image, in reading order: rows of codes from top to bottom, each row
// from left to right; a text found twice comes once. Looked for as given and, when that finds
// none, with light and dark swapped (`grey` is then inverted in place). Empty when none.
[[nodiscard]] std::vector<std::string> decodeQrCodesGrey(std::span<std::uint8_t> grey, int width,
                                                         int height);

// The text of the QR code in an image file (PNG, JPEG, WebP, GIF or BMP; of an animation,
// the first frame). Fails with a UserError carrying one of qr_messages. Both limits are
// checked before any pixel buffer is made.
[[nodiscard]] std::string readQrImage(std::span<const std::uint8_t> file);

// The same for every code in the file, in reading order (decodeQrCodesGrey); never empty.
[[nodiscard]] std::vector<std::string> readQrImageCodes(std::span<const std::uint8_t> file);

}  // namespace qiro
