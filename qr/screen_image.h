#pragma once
// QR codes on a screen capture handed over as the window system keeps its pixels (packed,
// one mask a colour), read without a copy in another colour format first.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qiro {

namespace qr_messages {
inline constexpr const char* kNoScreenCapture = "Screen capture is not available on this desktop.";
}  // namespace qr_messages

struct ScreenPixels {
  std::span<const std::uint8_t> data;
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  int bitsPerPixel = 32;   // 16, 24 or 32
  bool bigEndian = false;  // the byte order within a pixel
  std::uint32_t redMask = 0xff0000;
  std::uint32_t greenMask = 0x00ff00;
  std::uint32_t blueMask = 0x0000ff;
};

// Every QR code on the screen, in reading order, as decodeQrCodesGrey finds them; empty
// when none. A layout the data cannot hold is a programming error (std::invalid_argument).
// The grey copy made for the decoder is wiped: the picture of a setup code is a secret.
[[nodiscard]] std::vector<std::string> decodeScreenQr(const ScreenPixels& screen);

}  // namespace qiro
