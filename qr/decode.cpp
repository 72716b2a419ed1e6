#include "qr/decode.h"

#include <stdexcept>
#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "base/text.h"

namespace qiro {

FrameSize scaledFrameSize(int width, int height) noexcept {
  if (width <= 0 || height < 0) return {};
  const std::int64_t w = width < kMaxFrameWidth ? width : kMaxFrameWidth;
  // round(height * w / width), halves up, in integers so that no float rounding creeps in.
  const std::int64_t h = (2 * std::int64_t{height} * w + width) / (2 * std::int64_t{width});
  return {static_cast<int>(w), static_cast<int>(h)};
}

namespace {

std::optional<std::string> readLuminance(std::span<const std::uint8_t> lum, int width,
                                         int height) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  const ZXing::Result result =
      ZXing::ReadBarcode({lum.data(), width, height, ZXing::ImageFormat::Lum}, hints);
  if (!result.isValid()) return std::nullopt;
  // Setup codes carry UTF-8 without saying so; the decoder's character-set guess can take
  // such bytes for another set, so its raw bytes win when they are UTF-8 and no ECI
  // names a set.
  if (!result.hasECI()) {
    const auto& bytes = result.bytes();
    std::string raw(bytes.begin(), bytes.end());
    if (isStrictUtf8(raw)) return raw;
  }
  return result.text();
}

}  // namespace

std::optional<std::string> decodeQrGrey(std::span<std::uint8_t> grey, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (grey.size() < pixels) throw std::invalid_argument("decodeQrGrey: buffer smaller than image");
  if (auto text = readLuminance(grey, width, height)) return text;
  for (auto& v : grey.first(pixels)) v = static_cast<std::uint8_t>(255 - v);
  return readLuminance(grey, width, height);
}

std::optional<std::string> decodeQr(std::span<const std::uint8_t> rgba, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (rgba.size() / 4 < pixels) throw std::invalid_argument("decodeQr: buffer smaller than image");

  // One grey copy serves both passes: the decoder would make it anyway, and inverting it in
  // place costs far less than a second RGBA buffer.
  std::vector<std::uint8_t> lum(pixels);
  const std::uint8_t* p = rgba.data();
  for (std::size_t i = 0; i < pixels; ++i, p += 4) lum[i] = ZXing::RGBToLum(p[0], p[1], p[2]);
  return decodeQrGrey(lum, width, height);
}

}  // namespace qiro
