#pragma once
// The QR image that moves one account to another device: its setup link at error
// correction M, a quiet zone of 2 modules, 280 × 280 pixels, black on white, as PNG.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qiro {

inline constexpr int kTransferImageSize = 280;
inline constexpr int kTransferQuietZone = 2;

namespace transfer_image_messages {
inline constexpr const char* kCannotCreate = "Could not create QR code";
}  // namespace transfer_image_messages

// The PNG bytes of the code for `link`. Fails with the UserError kCannotCreate when the link does
// not fit in a QR code (or is empty).
[[nodiscard]] std::vector<std::uint8_t> transferQrPng(std::string_view link);

// "data:image/png;base64,…" for an image element.
[[nodiscard]] std::string pngDataUrl(std::span<const std::uint8_t> png);

}  // namespace qiro
