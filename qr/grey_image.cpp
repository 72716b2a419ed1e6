#include "qr/grey_image.h"

#include <ZXing/ImageView.h>

#include "base/user_error.h"
#include "qr/decode.h"

namespace qiro {

void imageUnreadable() { throw UserError(qr_messages::kUnreadable); }

void checkImageSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) imageUnreadable();
  // Either side alone past the limit also keeps the product from overflowing.
  if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
    throw UserError(qr_messages::kTooManyPixels);
}

GreyImage::GreyImage(std::uint64_t width, std::uint64_t height)
    : width_((checkImageSize(width, height), static_cast<int>(width))),
      height_(static_cast<int>(height)),
      grey_(static_cast<std::size_t>(width * height), 255) {}

std::uint8_t greyOnWhite(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) noexcept {
  if (a != 255) {
    const auto onWhite = [a](unsigned c) {
      return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
    };
    r = onWhite(r), g = onWhite(g), b = onWhite(b);
  }
  return ZXing::RGBToLum(r, g, b);
}

void GreyImage::putRgba(int x, int y, const std::uint8_t* rgba, int count) noexcept {
  std::uint8_t* out = row(y) + x;
  for (int i = 0; i < count; ++i, rgba += 4)
    out[i] = greyOnWhite(rgba[0], rgba[1], rgba[2], rgba[3]);
}

}  // namespace qiro
