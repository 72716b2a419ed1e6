#include "qr/decode.h"

#include <algorithm>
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

ZXing::DecodeHints qrHints() {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  return hints;
}

std::string textOf(const ZXing::Result& result) {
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

ZXing::ImageView lumView(std::span<const std::uint8_t> lum, int width, int height) {
  return {lum.data(), width, height, ZXing::ImageFormat::Lum};
}

std::optional<std::string> readLuminance(std::span<const std::uint8_t> lum, int width, int height) {
  const ZXing::Result result = ZXing::ReadBarcode(lumView(lum, width, height), qrHints());
  if (!result.isValid()) return std::nullopt;
  return textOf(result);
}

struct Found {
  std::string text;
  int left, right, top, bottom;
};

// Rows top to bottom: a code belongs to the row of the code above it when its middle lies
// above that code's bottom edge, so codes set side by side a little out of line stay in
// one row. Each row reads left to right.
std::vector<std::string> inReadingOrder(std::vector<Found> found) {
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.top < b.top; });
  std::vector<std::string> texts;
  for (std::size_t first = 0; first < found.size();) {
    const int rowBottom = found[first].bottom;
    std::size_t end = first + 1;
    while (end < found.size() && (found[end].top + found[end].bottom) / 2 < rowBottom) ++end;
    const auto row = found.begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(row, found.begin() + static_cast<std::ptrdiff_t>(end),
              [](const Found& a, const Found& b) { return a.left + a.right < b.left + b.right; });
    for (std::size_t i = first; i < end; ++i) {
      if (std::find(texts.begin(), texts.end(), found[i].text) == texts.end())
        texts.push_back(std::move(found[i].text));
    }
    first = end;
  }
  return texts;
}

std::vector<std::string> readAllLuminance(std::span<const std::uint8_t> lum, int width, int height,
                                          bool downscaled) {
  std::vector<Found> found;
  const auto hints = qrHints().setTryDownscale(downscaled);
  for (const ZXing::Result& result : ZXing::ReadBarcodes(lumView(lum, width, height), hints)) {
    if (!result.isValid()) continue;
    const auto& corners = result.position();
    Found f{textOf(result), corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const auto& p : corners) {
      f.left = std::min(f.left, p.x), f.right = std::max(f.right, p.x);
      f.top = std::min(f.top, p.y), f.bottom = std::max(f.bottom, p.y);
    }
    found.push_back(std::move(f));
  }
  return inReadingOrder(std::move(found));
}

std::size_t pixelsOf(std::span<const std::uint8_t> grey, int width, int height, const char* who) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (grey.size() < pixels)
    throw std::invalid_argument(std::string(who) + ": buffer smaller than image");
  return pixels;
}

void invert(std::span<std::uint8_t> grey) {
  for (auto& v : grey) v = static_cast<std::uint8_t>(255 - v);
}

}  // namespace

std::vector<std::string> decodeQrCodesGrey(std::span<std::uint8_t> grey, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t pixels = pixelsOf(grey, width, height, "decodeQrCodesGrey");
  // Looking for several codes, the decoder goes on to the picture scaled down even after it
  // found some at full size (a third longer than one code's read); a screen's codes are
  // sharp, so the smaller picture is looked at only when the full one shows none.
  for (bool inverted : {false, true}) {
    if (inverted) invert(grey.first(pixels));
    for (bool downscaled : {false, true}) {
      auto texts = readAllLuminance(grey, width, height, downscaled);
      if (!texts.empty()) return texts;
    }
  }
  return {};
}

std::optional<std::string> decodeQrGrey(std::span<std::uint8_t> grey, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t pixels = pixelsOf(grey, width, height, "decodeQrGrey");
  if (auto text = readLuminance(grey, width, height)) return text;
  invert(grey.first(pixels));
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
