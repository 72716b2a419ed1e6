#include "qr/decode.h"

#include <stdexcept>
#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace qiro {

FrameSize scaledFrameSize(int width, int height) noexcept {
  if (width <= 0 || height < 0) return {};
  const std::int64_t w = width < kMaxFrameWidth ? width : kMaxFrameWidth;
  // round(height * w / width), halves up, in integers so that no float rounding creeps in.
  const std::int64_t h = (2 * std::int64_t{height} * w + width) / (2 * std::int64_t{width});
  return {static_cast<int>(w), static_cast<int>(h)};
}

namespace {

bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07u;
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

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
    if (validUtf8(raw)) return raw;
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
