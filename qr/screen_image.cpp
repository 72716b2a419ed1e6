#include "qr/screen_image.h"

#include <ZXing/ImageView.h>

#include <bit>
#include <stdexcept>

#include "base/secure.h"
#include "qr/decode.h"

namespace qiro {

namespace {

// One colour of a pixel, widened to 8 bits whatever its mask's width (5 or 6 bits at 16 bpp).
struct Channel {
  int shift;
  int bits;
  std::uint32_t mask;

  explicit Channel(std::uint32_t m)
      : shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)), mask(m) {}

  [[nodiscard]] unsigned of(std::uint32_t pixel) const noexcept {
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    const std::uint32_t top = (1u << bits) - 1;
    return (v * 255 + top / 2) / top;
  }
};

void toGrey(const ScreenPixels& s, std::span<std::uint8_t> grey) {
  const int bytes = s.bitsPerPixel / 8;
  const Channel red(s.redMask), green(s.greenMask), blue(s.blueMask);
  // The usual layout of a 24-bit screen: the bytes are blue, green, red, unused.
  const bool bgrx = bytes == 4 && !s.bigEndian && s.redMask == 0xff0000 &&
                    s.greenMask == 0x00ff00 && s.blueMask == 0x0000ff;
  std::uint8_t* out = grey.data();
  for (int y = 0; y < s.height; ++y) {
    const std::uint8_t* p =
        s.data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.bytesPerLine);
    if (bgrx) {
      for (int x = 0; x < s.width; ++x, p += 4) *out++ = ZXing::RGBToLum(p[2], p[1], p[0]);
      continue;
    }
    for (int x = 0; x < s.width; ++x, p += bytes) {
      std::uint32_t v = 0;
      for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t{p[s.bigEndian ? i : bytes - 1 - i]} << (8 * (bytes - 1 - i));
      *out++ = ZXing::RGBToLum(red.of(v), green.of(v), blue.of(v));
    }
  }
}

}  // namespace

std::vector<std::string> decodeScreenQr(const ScreenPixels& screen) {
  if (screen.width <= 0 || screen.height <= 0) return {};
  const int bpp = screen.bitsPerPixel;
  if (bpp != 16 && bpp != 24 && bpp != 32)
    throw std::invalid_argument("decodeScreenQr: unsupported pixel size");
  const auto rowBytes = static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(bpp / 8);
  if (screen.bytesPerLine < 0 || static_cast<std::size_t>(screen.bytesPerLine) < rowBytes ||
      screen.data.size() < static_cast<std::size_t>(screen.bytesPerLine) *
                                   static_cast<std::size_t>(screen.height - 1) +
                               rowBytes)
    throw std::invalid_argument("decodeScreenQr: buffer smaller than its layout");
  SecureBytes grey(static_cast<std::size_t>(screen.width) *
                   static_cast<std::size_t>(screen.height));
  toGrey(screen, grey);
  return decodeQrCodesGrey(grey, screen.width, screen.height);
}

}  // namespace qiro
